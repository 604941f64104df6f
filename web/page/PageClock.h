#pragma once

#include "PlayerClock.h"

// The player's clock on the page's timers: an interval for the regular tick, a timeout for the
// extra one, and the page's monotonic clock. The timers fire as tasks of their own, never
// inside one of the player's calls.
class PageClock : public PlayerClock {
public:
    PageClock();
    ~PageClock() override;
    PageClock(const PageClock&) = delete;
    PageClock& operator=(const PageClock&) = delete;

    void Start(int periodMs, std::function<void()> tick) override;
    void ArmExtraTick(std::optional<int> inMs) override;
    long long NowMs() const override;

    void Tick(); // from the page's timers

private:
    std::function<void()> tick;
};
