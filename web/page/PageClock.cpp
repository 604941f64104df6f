/*
 * Implements PlayerClock on browser timers through EM_JS: one repeating interval and one optional
 * single timeout, both calling the exported morvane_clock_tick. That function forwards to the
 * single live PageClock. The constructor registers itself as that clock, and the destructor clears
 * both timers and the registration, so a tick arriving afterwards does nothing. Start stores the
 * callback before it arms the interval.
 */
#include "PageClock.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>

namespace {

PageClock* running = nullptr; // the page has one player, so one clock

// Each tick is followed by the page's Module.afterRun, which keeps what the player wrote.
// clang-format off
EM_JS(void, page_clock_start, (int periodMs), {
    clearInterval(Module["clockInterval"]);
    Module["clockInterval"] = setInterval(function() {
        Module["_morvane_clock_tick"]();
        if (Module["afterRun"]) Module["afterRun"]();
    }, periodMs);
});
EM_JS(void, page_clock_arm, (int inMs), {
    clearTimeout(Module["clockExtra"]);
    Module["clockExtra"] = inMs < 0 ? undefined
        : setTimeout(function() {
            Module["_morvane_clock_tick"]();
            if (Module["afterRun"]) Module["afterRun"]();
        }, inMs);
});
EM_JS(void, page_clock_stop, (), {
    clearInterval(Module["clockInterval"]);
    clearTimeout(Module["clockExtra"]);
});
EM_JS(double, page_clock_now, (), { return performance.now(); });
// clang-format on

} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void morvane_clock_tick() {
    if (running)
        running->Tick();
}

PageClock::PageClock() {
    running = this;
}

PageClock::~PageClock() {
    page_clock_stop();
    running = nullptr;
}

void PageClock::Start(int periodMs, std::function<void()> onTick) {
    tick = std::move(onTick);
    page_clock_start(periodMs);
}

void PageClock::ArmExtraTick(std::optional<int> inMs) {
    page_clock_arm(inMs ? std::max(0, *inMs) : -1);
}

long long PageClock::NowMs() const {
    // performance.now() gives fractional milliseconds, which are rounded to the nearest whole one.
    return std::llround(page_clock_now());
}

void PageClock::Tick() {
    if (tick)
        tick();
}
