#pragma once

#include "ManualEventQueue.h"
#include "SimulatedChannel.h"
#include "SimulatedClock.h"
#include "StoryChannels.h"

#include <functional>
#include <map>
#include <memory>

// The story's five channels and the cue channel on a simulated device, each also seen as what
// it is, for a test to read.
struct SimulatedChannels {
    StoryChannels::Set set;
    std::unique_ptr<MediaChannel> cue; // null when made without
    SimulatedChannel* track = nullptr;
    SimulatedChannel* aux = nullptr;
    SimulatedChannel* startSound = nullptr;
    SimulatedChannel* endSound = nullptr;
    SimulatedChannel* keySound = nullptr;
    SimulatedChannel* cueChannel = nullptr;
};

// Simulated time for a player: a silent device (SimulatedAudio), the queue its end reports
// come through, and the clock that ticks the player. Time moves only in RunUntil, and nothing
// waits: a run of many minutes takes milliseconds. The simulator, the player's tests, the
// window's tests and the sample play-throughs all run the player on it.
class SimulatedTime {
public:
    struct Settings {
        // As the window runs: the clock also ticks when the player asks for an extra tick,
        // and while a short sound plays the device moves in 10 ms steps so that its end is
        // heard in time. Off: 100 ms ticks only, each after the device has moved 100 ms (tests
        // that pin what each tick does).
        bool asTheWindow = true;
        // Whether a short sound plays now; only read as the window runs.
        std::function<bool()> shortSoundPlaying;
    };

    explicit SimulatedTime(Settings settings);
    SimulatedTime() : SimulatedTime(Settings{}) {}

    SimulatedChannels NewChannels(bool withCue);

    SimulatedAudio& Audio() { return audio; }
    ManualEventQueue& Queue() { return queue; }
    SimulatedClock& Clock() { return clock; }
    long long NowMs() const { return clock.NowMs(); }
    void SetShortSoundPlaying(std::function<bool()> playing) {
        settings.shortSoundPlaying = std::move(playing);
    }

    // `action` at `atMs`, before a tick due at the same moment; actions at one moment run in
    // the order given.
    void At(long long atMs, std::function<void()> action);
    bool ActionsPending() const { return !actions.empty(); }
    // Moves time on to `untilMs`: the device plays, its end reports are delivered, actions run
    // and the clock ticks as each falls due. `stop`, when given, is asked before each step and
    // ends the run early.
    void RunUntil(long long untilMs, const std::function<bool()>& stop = {});
    void Advance(int milliseconds) { RunUntil(NowMs() + milliseconds); }
    // Run each tick, each step of the device, and each delivery of end reports, so that the
    // caller can watch them.
    using Around = std::function<void(const std::function<void()>& what)>;
    Around aroundTick;
    Around aroundStep;
    Around aroundDelivery;

    static constexpr int kFineStepMs = 10;

private:
    void Step(long long to);
    void Deliver();

    Settings settings;
    ManualEventQueue queue;
    SimulatedAudio audio;
    SimulatedClock clock;
    std::multimap<long long, std::function<void()>> actions;
};
