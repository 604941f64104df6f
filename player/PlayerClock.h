#pragma once

#include <functional>
#include <optional>

// The player's time, given by whoever runs it: the window's timers, the simulator's simulated
// clock, a page's timers. The player reads no clock of its own.
class PlayerClock {
public:
    virtual ~PlayerClock() = default;
    // From now on, `tick` every `periodMs`, and once more whenever ArmExtraTick asks. Each
    // call comes on the player's thread, never inside one of the player's own calls.
    virtual void Start(int periodMs, std::function<void()> tick) = 0;
    // One extra call of the tick `inMs` from now, replacing one armed before; nullopt disarms
    // it.
    virtual void ArmExtraTick(std::optional<int> inMs) = 0;
    // Whether the player needs the tick every `periodMs` from now on; while it does not, only
    // the extra tick need come. Told after every call that may change it, before the extra tick
    // is armed. A clock may tick on regardless: a tick that is not needed does nothing.
    virtual void NeedPeriod(bool /*needed*/) {}
    // Milliseconds on a steady clock, from any origin.
    virtual long long NowMs() const = 0;
};
