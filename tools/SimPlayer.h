#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TiXmlElement;

// One line of the simulated timeline: simulated wall time since Play, the story time the
// story object last saw, and what happened.
struct TimelineLine {
    int wallMs = 0;
    float storyTime = 0;
    std::string text;
};

// Why a simulated run stopped.
struct SimEnd {
    enum class Kind {
        Ended,     // no current event in the last chapter and its track has stopped
        Stopped,   // the story stopped itself (die)
        Stall,     // the story stands still for good
        Waiting,   // a branch waits for a key that is not coming
        Until,     // the time limit came first
        Cut,       // the caller cut the run short
        LoadFailed // the story did not load
    };
    Kind kind = Kind::Until;
    std::string description;
};

// What a branch that has just opened offers.
struct BranchOpened {
    int wallMs = 0;
    const TiXmlElement* event = nullptr;
    bool waiting = false; // the main track is paused until a key comes
    float finish = 0;     // seconds of story time, for a timed window
    float storyTime = 0;
    std::vector<std::string> keys; // the key texts its inputs name, in document order, once each
};

// The player on a simulated clock: the player's own layer (the real story object, the real
// channel functions, the listening controls) on simulated channels, a clock that ticks every
// 100 ms of simulated time, and keys typed at given times, as the window would type them.
// Nothing waits: a run of many minutes takes milliseconds.
class SimPlayer {
public:
    struct Settings {
        // Track lengths by file name as the script writes it (or by path), in seconds; other
        // files are measured, and those whose length cannot be read count as `unknownSeconds`.
        // A file the player's channels refuse unread (missing, unreadable, shorter than 12
        // bytes) does not open, with or without a length here.
        std::map<std::string, double> lengths;
        double unknownSeconds = 60;
        bool keepTimeline = true;
        // Where the player's cues and spoken help are found (with a trailing "/"); "" for none.
        std::string appFolder;
        // Where the stories' places are kept, as the player keeps them; "" keeps none.
        std::string stateFolder;
        // The speed and more time to answer, in hundredths, for the whole run; unset: 1x, off.
        std::optional<int> speed;
        std::optional<int> moreTime;
    };

    explicit SimPlayer(Settings settings);
    ~SimPlayer();
    SimPlayer(const SimPlayer&) = delete;
    SimPlayer& operator=(const SimPlayer&) = delete;

    // The window's Play: every channel stops, the script loads and its first chapter starts.
    // False when the script did not load (its reason is in the timeline and LoadError).
    bool Play(const std::string& scriptPath);
    // As Play, but from the story's kept place (Ctrl+Enter in the window).
    bool Continue(const std::string& scriptPath);
    // A key typed at `wallMs`, named as SimKeyOf (PlayerKeys.h) takes it: one character, "Sp",
    // "Cr", or one of the player's key names ("Esc", "F5", "Ctrl+Alt+N", ...). Keys at the time
    // of a clock tick come before it.
    void ScheduleKey(int wallMs, std::string text);
    // Runs until the story rests for good (and no key is left to type), or `limitMs` of wall
    // time have passed.
    SimEnd Run(int limitMs);
    // Makes Run return Cut at its next step; for callbacks.
    void Cut(std::string why);

    // Called after a clock tick that opened a branch whose window is still open.
    std::function<void(const BranchOpened&)> onBranchOpened;
    // Called whenever another event (or none) becomes current, and after each tick.
    std::function<void()> onEventChanged;

    const std::vector<TimelineLine>& Timeline() const { return timeline; }
    std::string LoadError() const;
    int WallMs() const;
    // The current chapter and event of the story object (null for none); valid until the next
    // Play.
    const TiXmlElement* CurrentChapter() const;
    const TiXmlElement* CurrentEvent() const;
    // Everything that decides what the story does next without a key; equal states replay
    // equally.
    std::string StateKey() const;

private:
    class Story;
    class View;
    struct Rig;
    friend class Story;
    friend class View;

    bool Start(const std::string& scriptPath, bool continuing);
    void Log(std::string text);
    // Inserts a line before those logged since `at`: what caused them is known only after.
    void LogAt(std::size_t at, std::string text);
    void WatchTime();
    void TypeKey(const std::string& text);
    // Watches one tick of the player's clock.
    void ClockTick(const std::function<void()>& tick);
    std::optional<SimEnd> Rested() const;

    Settings settings;
    std::unique_ptr<Rig> rig;
    std::vector<TimelineLine> timeline;
    std::string indent; // operations are shown under what caused them
    std::optional<std::string> cutReason;
    bool storyStoppedItself = false;         // StopPlayback from a die since the track last played
    bool aborted = false;                    // Esc since the track last played
    const TiXmlElement* tickEvent = nullptr; // the event current when the running tick began
};
