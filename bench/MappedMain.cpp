// morvane-bench-mapped [--runs N] [--warmup N] -- PROGRAM ARGS...
//
// Start-up to the window mapped. Runs PROGRAM several times on the X display of $DISPLAY and
// prints the medians as name=value lines:
//   mapped_ms      from just before the process is spawned to the moment the X server reports
//                  its first top-level window mapped: a MapNotify on the root window, whose
//                  window carries the process's _NET_WM_PID, received as an event
//   mapped_min_ms, mapped_max_ms, runs
// Each run is then ended with SIGTERM (SIGKILL after 10 s). Warm-up runs are not counted. The
// program's standard output and input are /dev/null.

#include "BenchTiming.h"
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "morvane-bench-mapped: %s\n", what.c_str());
    std::exit(1);
}

class Display {
public:
    Display() {
        int screenNumber = 0;
        connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection))
            Fail("cannot connect to the X display in $DISPLAY");
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&screens);
        root = screens.data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        pidAtom = Atom("_NET_WM_PID");
        // A round trip: the server has taken the event mask before any program starts.
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    ~Display() { xcb_disconnect(connection); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // When the first top-level window of `pid` was reported mapped; 0 when none was within
    // `limitMs`.
    long long WaitForMap(pid_t pid, int limitMs) {
        const long long until = MonotonicNs() + static_cast<long long>(limitMs) * 1000000;
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                const long long at = MonotonicNs();
                const bool map = (event->response_type & ~0x80) == XCB_MAP_NOTIFY;
                const auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
                const bool ours = map && !mapped->override_redirect && PidOf(mapped->window) == pid;
                free(event);
                if (ours)
                    return at;
            }
            if (xcb_connection_has_error(connection))
                Fail("the X connection broke");
            const long long left = until - MonotonicNs();
            if (left <= 0)
                return 0;
            pollfd wait{xcb_get_file_descriptor(connection), POLLIN, 0};
            poll(&wait, 1, static_cast<int>(left / 1000000) + 1);
        }
    }

    // Drops what the last run left in the queue.
    void Drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
            free(event);
    }

private:
    xcb_atom_t Atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        if (!reply)
            Fail(std::string("no atom ") + name);
        const xcb_atom_t atom = reply->atom;
        free(reply);
        return atom;
    }

    pid_t PidOf(xcb_window_t window) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1),
            nullptr);
        pid_t pid = 0;
        if (reply && xcb_get_property_value_length(reply) == 4)
            pid = static_cast<pid_t>(*static_cast<uint32_t*>(xcb_get_property_value(reply)));
        free(reply);
        return pid;
    }

    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t pidAtom = 0;
};

void End(pid_t child) {
    kill(child, SIGTERM);
    for (int waited = 0; waited < 1000; ++waited) {
        if (waitpid(child, nullptr, WNOHANG) == child)
            return;
        usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

double RunOnce(Display& display, char** command) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    display.Drain();
    const long long start = MonotonicNs();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, command[0], &actions, nullptr, command, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        Fail(std::string("cannot start ") + command[0] + ": " + std::strerror(spawned));
    const long long mapped = display.WaitForMap(child, 30000);
    End(child);
    if (mapped == 0)
        Fail(std::string(command[0]) + " mapped no window within 30 s");
    return (mapped - start) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 9;
    int warmup = 1;
    int at = 1;
    for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at) {
        if (std::strcmp(argv[at], "--runs") == 0 && at + 1 < argc)
            runs = std::atoi(argv[++at]);
        else if (std::strcmp(argv[at], "--warmup") == 0 && at + 1 < argc)
            warmup = std::atoi(argv[++at]);
        else
            Fail(std::string("unknown option ") + argv[at]);
    }
    if (at + 1 >= argc || runs < 1)
        Fail("usage: morvane-bench-mapped [--runs N] [--warmup N] -- PROGRAM ARGS...");
    char** command = argv + at + 1;
    Display display;
    for (int i = 0; i < warmup; ++i)
        RunOnce(display, command);
    std::vector<double> mapped;
    for (int i = 0; i < runs; ++i)
        mapped.push_back(RunOnce(display, command));
    std::printf("mapped_ms=%.3f\nmapped_min_ms=%.3f\nmapped_max_ms=%.3f\nruns=%d\n", Median(mapped),
                *std::min_element(mapped.begin(), mapped.end()),
                *std::max_element(mapped.begin(), mapped.end()), runs);
    return 0;
}
