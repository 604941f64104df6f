#pragma once

#include "PlayerClock.h"

#include <functional>
#include <optional>

// A clock whose time moves only when its owner says so (SimulatedTime), for the simulator and
// the tests: the player's ticks come when the owner fires them, nothing waits.
class SimulatedClock : public PlayerClock {
public:
    // `extraTicks` false: the armed extra tick is noted but never fires, and the clock ticks on
    // its period only (tests that pin what each 100 ms tick does).
    explicit SimulatedClock(bool withExtraTicks = true) : extraTicks(withExtraTicks) {}

    void Start(int periodMs, std::function<void()> tick) override;
    void ArmExtraTick(std::optional<int> inMs) override;
    void NeedPeriod(bool needed) override;
    long long NowMs() const override { return now; }

    // As the window's clock: the period's ticks do not come while the player says it needs
    // none, and come again on the same grid. Off (as made): they come all the same.
    void SkipUnneededPeriod(bool skip) { skipsPeriod = skip; }
    // What the player said last; true before it said anything.
    bool PeriodNeeded() const { return periodNeeded; }

    // The next moment a tick is due; nullopt before Start.
    std::optional<long long> NextDue() const;
    // The extra tick's moment as last armed; nullopt when disarmed.
    std::optional<long long> ExtraDue() const { return extraDue; }
    void MoveTo(long long ms) { now = ms; }
    // How often the player has armed (or disarmed) the extra tick.
    int Arms() const { return arms; }
    // Fires the tick due now, through `around` when set (both clocks due at once make one
    // tick). False when none was due.
    bool FireDue(const std::function<void(const std::function<void()>&)>& around = {});

private:
    bool extraTicks;
    bool skipsPeriod = false;
    bool periodNeeded = true;
    long long now = 0;
    int period = 0;
    std::function<void()> tick;
    std::optional<long long> periodicDue;
    std::optional<long long> extraDue;
    int arms = 0;
};
