// morvane-bench-firstkey PROGRAM_FOLDER OWN_STORIES
// morvane-bench-firstkey --make FOLDER
//
// The window shown to the first key answered. The player's window on the real channels, built
// as `main` builds it with PROGRAM_FOLDER as its program folder and OWN_STORIES as the
// listener's own stories, on the X display of $DISPLAY. A thread of its own, on a connection of
// its own, waits for the X server to report the window mapped and at once sends it a Down, as
// a listener's first key; the figure is the time from the map to the list's move to its second
// line, which is the player's answer (its preview starts and its name is said in the same
// call). Prints `answered_ms=X`, or `lost=1` when the Down moved nothing within 10 s. One run a
// process, so that each is a start-up: bench/first_key.sh runs it several times.
//
// With --make, makes the fixtures below FOLDER: `program` (its Stories hold two stories, as the
// program's own samples do), `one` (one story of the listener's own) and `many` (20,000).

#include "BenchTiming.h"
#include "MainFormUnit.h"
#include "MorvaneApplication.h"
#include "QtPoster.h"
#include "SdlAudio.h"

#include <QComboBox>
#include <QTimer>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "morvane-bench-firstkey: %s\n", what.c_str());
    std::exit(1);
}

void MakeStory(const fs::path& folder) {
    fs::create_directories(folder);
    std::ofstream(folder / "story.xml") << "<story fileversion=\"1.0\"><options/></story>\n";
}

void Make(const fs::path& folder) {
    for (const char* name : {"Alder", "Birch"})
        MakeStory(folder / "program" / "Stories" / name);
    MakeStory(folder / "one" / "Stories" / "Mine");
    char name[32];
    for (int i = 0; i < 20000; ++i) {
        std::snprintf(name, sizeof name, "Story %05d", i);
        MakeStory(folder / "many" / "Stories" / name);
    }
}

// The X server's side: a connection of its own that hears the root window's children mapped
// and sends keys as a keyboard would, to the window that has the keyboard.
class Keyboard {
public:
    Keyboard() {
        int screenNumber = 0;
        connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection))
            Fail("cannot connect to the X display in $DISPLAY");
        const xcb_setup_t* setup = xcb_get_setup(connection);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&screens);
        root = screens.data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        down = KeycodeOf(setup, 0xff54); // XK_Down
        // A round trip: the server has taken the event mask before the window is shown.
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    ~Keyboard() { xcb_disconnect(connection); }
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // When `window` was reported mapped (0 when not within 30 s); a Down sent to it at once.
    long long DownAtMap(xcb_window_t window) {
        const long long until = MonotonicNs() + 30'000'000'000LL;
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                const long long at = MonotonicNs();
                const bool mapped =
                    (event->response_type & ~0x80) == XCB_MAP_NOTIFY &&
                    reinterpret_cast<xcb_map_notify_event_t*>(event)->window == window;
                free(event);
                if (!mapped)
                    continue;
                // Where no window manager gives it the keyboard, the program is given it here.
                xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window,
                                    XCB_CURRENT_TIME);
                Send(window, XCB_KEY_PRESS);
                Send(window, XCB_KEY_RELEASE);
                xcb_flush(connection);
                return at;
            }
            const long long left = until - MonotonicNs();
            if (left <= 0 || xcb_connection_has_error(connection))
                return 0;
            pollfd wait{xcb_get_file_descriptor(connection), POLLIN, 0};
            poll(&wait, 1, static_cast<int>(left / 1000000) + 1);
        }
    }

private:
    xcb_keycode_t KeycodeOf(const xcb_setup_t* setup, xcb_keysym_t keysym);

    void Send(xcb_window_t window, uint8_t type) {
        xcb_key_press_event_t key{};
        key.response_type = type;
        key.detail = down;
        key.time = XCB_CURRENT_TIME;
        key.root = root;
        key.event = window;
        key.same_screen = 1;
        xcb_send_event(connection, 0, window,
                       type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS
                                             : XCB_EVENT_MASK_KEY_RELEASE,
                       reinterpret_cast<const char*>(&key));
    }

    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_keycode_t down = 0;
};

xcb_keycode_t Keyboard::KeycodeOf(const xcb_setup_t* setup, xcb_keysym_t keysym) {
    const uint8_t first = setup->min_keycode;
    const uint8_t count = static_cast<uint8_t>(setup->max_keycode - first + 1);
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, first, count), nullptr);
    xcb_keycode_t found = 0;
    if (reply) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        const int per = reply->keysyms_per_keycode;
        for (int code = 0; code < count && found == 0; ++code) {
            for (int i = 0; i < per; ++i) {
                if (syms[code * per + i] == keysym) {
                    found = static_cast<xcb_keycode_t>(first + code);
                    break;
                }
            }
        }
        free(reply);
    }
    if (found == 0)
        Fail("the keyboard has no Down key");
    return found;
}

std::string Folder(std::string path) {
    return path.empty() || path.back() == '/' ? path : path + "/";
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--make") == 0) {
        Make(argv[2]);
        return 0;
    }
    if (argc != 3)
        Fail("usage: morvane-bench-firstkey PROGRAM_FOLDER OWN_STORIES | --make FOLDER");
    const std::string programFolder = Folder(argv[1]);
    const std::string ownStories = Folder(argv[2]);
    Keyboard keyboard;

    MorvaneApplication application(argc, argv);
    application.setApplicationName("Morvane");
    // As main builds it; the device outlives the window.
    std::optional<SdlAudio> audio;
    audio.emplace(QtPoster(&application));
    MainFormSetup setup;
    setup.makeChannels = [&audio] { return audio->NewChannelSet(); };
    setup.makeCueChannel = [&audio] { return audio->NewCueChannel(); };
    setup.appFolder = programFolder;
    setup.listenerStories = ownStories;
    auto window = std::make_unique<TMainForm>(std::move(setup));
    const auto id = static_cast<xcb_window_t>(window->winId());

    std::atomic<long long> mappedAt{0};
    std::thread watcher([&] { mappedAt.store(keyboard.DownAtMap(id)); });
    long long answeredAt = 0;
    QObject::connect(window->ComboBoxStories, &QComboBox::currentIndexChanged, [&](int line) {
        if (line == 1 && answeredAt == 0) {
            answeredAt = MonotonicNs();
            application.quit();
        }
    });
    QTimer::singleShot(10000, &application, [&] { application.quit(); });
    window->show();
    application.exec();
    watcher.join();
    if (mappedAt.load() == 0)
        Fail("the window was never reported mapped");
    if (answeredAt == 0)
        std::printf("lost=1\n");
    else
        std::printf("answered_ms=%.3f\n", (answeredAt - mappedAt.load()) / 1e6);
    return 0;
}
