#pragma once

#include "SimulatedTime.h"
#include "SoundFiles.h"
#include "StoryPlayer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Everything the player told its view, as it was told.
class RecordingView : public PlayerView {
public:
    struct Message {
        std::string text;
        std::string detail;
    };

    void ShowPlaying(bool on) override { playing = on; }
    void ShowKey(const std::string& keyText) override { key = keyText; }
    void ShowTime(float seconds) override { time = seconds; }
    void ShowPaused(bool on) override { pausedShown.push_back(on); }
    void ShowMessage(const std::string& text, const std::string& detail) override {
        messages.push_back({text, detail});
    }
    void Bell() override { ++bells; }
    void CuePlayed(PlayerCue cue, int volumePercent) override {
        cues.push_back(cue);
        cueVolumes.push_back(volumePercent);
    }
    void Say(const std::string& words) override { said.push_back(words); }

    int Count(PlayerCue cue) const;
    // What ShowPaused said last; false when it was never called.
    bool Paused() const { return !pausedShown.empty() && pausedShown.back(); }
    void Clear() { *this = RecordingView(); }

    bool playing = false;
    std::string key;
    float time = -1;
    std::vector<bool> pausedShown;
    std::vector<Message> messages;
    int bells = 0;
    std::vector<PlayerCue> cues;
    std::vector<int> cueVolumes;
    std::vector<std::string> said;
};

// A program folder in a temporary directory and a player on simulated time over it, ticked
// every 100 ms: time moves only when the test calls Play.
class PlayerFixture : public ::testing::Test {
protected:
    PlayerFixture() : PlayerFixture(SimulatedTime::Settings{false, {}}) {}
    // `time.asTheWindow`: the clock also ticks when the player asks for an extra tick.
    explicit PlayerFixture(SimulatedTime::Settings time);
    ~PlayerFixture() override;

    // A file below the program folder; returns its full path.
    std::string WriteFile(const std::string& relativePath, const std::string& content);
    // A file that the simulated device decodes and plays for `milliseconds`.
    std::string AddSound(const std::string& relativePath, int milliseconds);
    // Cues/*.wav (300 ms each) and Help.mp3 (4 s).
    void AddCues();
    // Stories/<name>/story.xml with `chapters` as its body; its start, end and key-press
    // sounds (start.mp3, end.mp3, key.mp3 in the story's folder) last 1 s each.
    std::string AddStory(const std::string& name, const std::string& chapters);

    struct Options {
        std::string settingsPath = {};
        std::string stateFolder = {}; // where places are kept; "" keeps none
        bool cueChannel = true;
        std::string listenerStories = {}; // the listener's own stories; "" none
        std::optional<int> speed = {}; // fixed for the run, in hundredths
        std::optional<int> moreTime = {};
    };
    // (Re)builds the player on new channels; a player built before is gone first.
    void Open(Options options);
    void Open() { Open(Options{}); }
    // Play as the window's button does, with what it posted delivered.
    void Start(const std::string& script);
    // Clock steps of 100 ms: the device moves on, its reports arrive, the clock ticks.
    void Play(int milliseconds);
    // How often the player has armed its clock's extra tick.
    int Arms() { return simulated.Clock().Arms(); }
    void Control(PlayerControl control);
    bool Key(const std::string& typed);

    std::string appFolder; // with a trailing "/"
    SimulatedTime simulated;
    ManualEventQueue& queue = simulated.Queue();
    SimulatedAudio& audio = simulated.Audio();
    RecordingView view;
    std::unique_ptr<StoryPlayer> player;
    SimulatedChannel* track = nullptr;
    SimulatedChannel* aux = nullptr;
    SimulatedChannel* startSound = nullptr;
    SimulatedChannel* endSound = nullptr;
    SimulatedChannel* keySound = nullptr;
    SimulatedChannel* cue = nullptr; // null when built without one

private:
    SoundFiles files{audio};
};
