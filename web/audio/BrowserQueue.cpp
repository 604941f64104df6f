#include "BrowserQueue.h"

#include <emscripten/emscripten.h>

#include <deque>
#include <utility>

namespace {

std::deque<std::function<void()>>& Posted() {
    static std::deque<std::function<void()>> posted;
    return posted;
}

bool& Scheduled() {
    static bool scheduled = false;
    return scheduled;
}

// clang-format off
// What ran is followed by the page's Module.afterRun, if it has one.
EM_JS(void, schedule_posted, (), {
    queueMicrotask(function() {
        Module["_morvane_run_posted"]();
        if (Module["afterRun"]) Module["afterRun"]();
    });
});
// clang-format on

} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void morvane_run_posted() {
    Scheduled() = false;
    // Only what was posted before this run; what these post runs in a microtask of its own.
    std::deque<std::function<void()>> due;
    due.swap(Posted());
    for (std::function<void()>& function : due)
        function();
}

PostToMainThread BrowserPoster() {
    return [](std::function<void()> function) {
        Posted().push_back(std::move(function));
        if (!Scheduled()) {
            Scheduled() = true;
            schedule_posted();
        }
    };
}
