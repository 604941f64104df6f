/*
 * Runs a player in simulated time: RunUntil takes turns between device steps, scheduled actions
 * and clock ticks. After each one it delivers the queued end reports, so the player sees them
 * before anything else happens. Step moves the audio and the clock together, and as the window
 * runs it moves in 10 ms slices while a short sound plays.
 */
#include "SimulatedTime.h"

#include <algorithm>

SimulatedTime::SimulatedTime(Settings chosen)
    : settings(std::move(chosen)), audio(queue.Poster()), clock(settings.asTheWindow) {}

SimulatedChannels SimulatedTime::NewChannels(bool withCue) {
    SimulatedChannels made;
    auto make = [this](SimulatedChannel*& seen) {
        auto channel = audio.NewChannel();
        seen = channel.get();
        return channel;
    };
    made.set.mediaPlayer = make(made.track);
    made.set.mediaPlayerAux = make(made.aux);
    made.set.mediaPlayerStartEvent = make(made.startSound);
    made.set.mediaPlayerEndEvent = make(made.endSound);
    made.set.mediaPlayerKeyPress = make(made.keySound);
    if (withCue)
        made.cue = make(made.cueChannel);
    return made;
}

void SimulatedTime::At(long long atMs, std::function<void()> action) {
    actions.emplace(atMs, std::move(action));
}

void SimulatedTime::Deliver() {
    if (aroundDelivery)
        aroundDelivery([this] { queue.DeliverAll(); });
    else
        queue.DeliverAll();
}

void SimulatedTime::RunUntil(long long untilMs, const std::function<bool()>& stop) {
    Deliver();
    while (true) {
        if (stop && stop())
            return;
        const long long now = NowMs();
        // The run ends only once the target is reached and no action is due now, so actions set
        // for exactly untilMs still run.
        if (now >= untilMs && (actions.empty() || actions.begin()->first > now))
            return;
        long long next = untilMs;
        if (const std::optional<long long> due = clock.NextDue())
            next = std::min(next, std::max(now, *due));
        if (!actions.empty())
            next = std::min(next, std::max(now, actions.begin()->first));
        Step(next);
        while (!actions.empty() && actions.begin()->first <= NowMs()) {
            const std::function<void()> action = std::move(actions.begin()->second);
            actions.erase(actions.begin());
            action();
            Deliver();
        }
        if (clock.FireDue(aroundTick))
            Deliver();
    }
}

// The device plays on to `to`, or until an end report moved the extra tick before it.
void SimulatedTime::Step(long long to) {
    while (NowMs() < to) {
        const bool fine =
            settings.asTheWindow && settings.shortSoundPlaying && settings.shortSoundPlaying();
        // For example, a 100 ms step while a short sound plays becomes ten 10 ms moves, with a
        // delivery after each, so the sound's end is seen within 10 ms.
        const long long step = fine ? std::min<long long>(kFineStepMs, to - NowMs()) : to - NowMs();
        const auto advance = [this, step] {
            audio.Advance(static_cast<int>(step));
            clock.MoveTo(NowMs() + step);
        };
        if (aroundStep)
            aroundStep(advance);
        else
            advance();
        Deliver();
        if (const std::optional<long long> due = clock.NextDue(); due && *due < to)
            return;
    }
}
