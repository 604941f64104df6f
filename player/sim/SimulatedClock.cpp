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

std::optional<long long> SimulatedClock::NextDue() const {
    if (!periodicDue)
        return std::nullopt;
    if (extraTicks && extraDue)
        return std::min(*periodicDue, *extraDue);
    return periodicDue;
}

bool SimulatedClock::FireDue(const std::function<void(const std::function<void()>&)>& around) {
    const std::optional<long long> due = NextDue();
    if (!due || *due > now)
        return false;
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
