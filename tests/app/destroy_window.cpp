// Destroys, as another X client may, every mapped top-level window of the process PID (known by
// its _NET_WM_PID), asking neither it nor a window manager. Prints how many it destroyed.
// Usage: destroy_window PID. Exit 0 when it destroyed one or more, 1 when it found none, 2 when
// it could not ask.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

bool Mapped(xcb_connection_t* connection, xcb_window_t window) {
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr);
    const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return mapped;
}

bool OfProcess(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t pidAtom,
               unsigned long pid) {
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    const bool ours = property && xcb_get_property_value_length(property) == 4 &&
                      *static_cast<const std::uint32_t*>(xcb_get_property_value(property)) == pid;
    std::free(property);
    return ours;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: destroy_window PID\n");
        return 2;
    }
    const unsigned long pid = std::strtoul(argv[1], nullptr, 10);
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "destroy_window: cannot reach the X server\n");
        return 2;
    }
    const xcb_atom_t pidAtom = Atom(connection, "_NET_WM_PID");
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr);
    int destroyed = 0;
    if (tree && pidAtom != XCB_ATOM_NONE) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            if (Mapped(connection, children[i]) &&
                OfProcess(connection, children[i], pidAtom, pid)) {
                xcb_destroy_window(connection, children[i]);
                ++destroyed;
            }
        }
    }
    std::free(tree);
    // A round trip: the server has done the destruction before this client goes.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
    std::printf("%d\n", destroyed);
    return destroyed > 0 ? 0 : 1;
}
