/*
 * Keeps a periodic due time on a fixed grid and an optional extra due time, in simulated
 * milliseconds. NextDue merges the two by the skip and extra-tick settings. FireDue runs one tick
 * after the owner has moved time.
 */
#include "SimulatedClock.h"

#include <algorithm>

void SimulatedClock::Start(int periodMs, std::function<void()> onTick) {
    period = std::max(1, periodMs);
    tick = std::move(onTick);
    periodicDue = now + period;
}

void SimulatedClock::ArmExtraTick(std::optional<int> inMs) {
    ++arms;
    extraDue.reset();
    if (inMs)
        extraDue = now + std::max(0, *inMs);
}

void SimulatedClock::NeedPeriod(bool needed) {
    // Come again on the grid, at the first step still ahead.
    if (needed && !periodNeeded && periodicDue)
        while (*periodicDue <= now)
            *periodicDue += period;
    periodNeeded = needed;
}

std::optional<long long> SimulatedClock::NextDue() const {
    if (!periodicDue)
        return std::nullopt;
    std::optional<long long> due;
    if (periodNeeded || !skipsPeriod)
        due = periodicDue;
    if (extraTicks && extraDue)
        due = due ? std::min(*due, *extraDue) : *extraDue;
    return due;
}

bool SimulatedClock::FireDue(const std::function<void(const std::function<void()>&)>& around) {
    const std::optional<long long> due = NextDue();
    if (!due || *due > now)
        return false;
    // Every grid step that has passed is skipped, so a late fire makes one tick, not a burst: with
    // due at 100 and now at 350, due moves to 400. The loop ends because period is at least 1.
    while (*periodicDue <= now)
        *periodicDue += period;
    if (extraDue && *extraDue <= now)
        extraDue.reset();
    if (around)
        around(tick);
    else
        tick();
    return true;
}
