#pragma once

#include <iosfwd>
#include <optional>
#include <string>

// How fast a story plays and how long the listener has to answer, in hundredths: 150 is 1.5x.
namespace pace {

constexpr int kNormal = 100;
constexpr int kSlowest = 50;
constexpr int kFastest = 300;

// One step of the speed keys: 0.1 up to 2x, 0.25 above; the same value at either end.
int Faster(int speed);
int Slower(int speed);
// "1", "1.5", "2.25": as a listener hears it said.
std::string Words(int hundredths);
// A speed as written ("1.5", "2.25", "1"): on a step of the keys' scale. nullopt otherwise.
std::optional<int> ParseSpeed(const std::string& text);
// More time to answer: off (100), then 150, 200, 300, then off again.
int NextMoreTime(int moreTime);
// "1.5", "2", "3" as written; "1" is off. nullopt for anything else.
std::optional<int> ParseMoreTime(const std::string& text);

} // namespace pace

// The listener's pace settings, kept between runs in the settings file beside the volume: the
// speed last chosen (for a story played for the first time) and more time to answer. Anything
// missing gives the default silently; a garbled value gives it with one line on stderr.
class ListenerPace {
public:
    // "" keeps them for this run only.
    explicit ListenerPace(std::string settingsPath);

    int LastSpeed() const { return lastSpeed; }
    int MoreTime() const { return moreTime; }
    // Each keeps the settings at once; `volume` is written beside them, so that the file always
    // holds the volume it is read for.
    void SetLastSpeed(int speed, int volume);
    void SetMoreTime(int hundredths, int volume);

private:
    void Save(int volume) const;

    std::string path;
    int lastSpeed = pace::kNormal;
    int moreTime = pace::kNormal;
};
