// The page's entry points into the module: plain C functions the page's script calls with
// ccall. Each hands one browser event to the player; what the player shows comes back through
// PageView. Strings handed back stay valid until the next call that returns one.
#include "BrowserQueue.h"
#include "PageClock.h"
#include "PageView.h"
#include "StoryPlayer.h"
#include "WebAudioChannel.h"

#include <emscripten/emscripten.h>

#include <memory>
#include <string>

namespace {

struct Page {
    PageView view;
    PageClock clock;
    std::unique_ptr<StoryPlayer> player;
};

Page& ThePage() {
    static Page page;
    return page;
}

StoryPlayer& Player() {
    return *ThePage().player;
}

const char* Handed(std::string text) {
    static std::string held;
    held = std::move(text);
    return held.c_str();
}

std::unique_ptr<MediaChannel> NewChannel() {
    return std::make_unique<WebAudioChannel>(BrowserPoster());
}

} // namespace

extern "C" {

// Makes the player over the program folder `appFolder` and the listener's stories
// `listenerStories` (each with a trailing "/") in the module's file system, with its settings
// kept in the file `settingsPath` there and the stories' places in the folder `stateFolder`,
// lists the stories and plays the welcome. Places are written as they are kept (the module has
// no threads), so the page finds them in the file system after each call.
EMSCRIPTEN_KEEPALIVE void morvane_start(const char* appFolder, const char* listenerStories,
                                        const char* settingsPath, const char* stateFolder) {
    Page& page = ThePage();
    PlayerSetup setup;
    setup.channels.mediaPlayer = NewChannel();
    setup.channels.mediaPlayerAux = NewChannel();
    setup.channels.mediaPlayerStartEvent = NewChannel();
    setup.channels.mediaPlayerEndEvent = NewChannel();
    setup.channels.mediaPlayerKeyPress = NewChannel();
    setup.cueChannel = NewChannel();
    setup.clock = &page.clock;
    setup.appFolder = appFolder;
    setup.listenerStories = listenerStories;
    setup.settingsPath = settingsPath;
    setup.stateFolder = stateFolder;
    page.player = std::make_unique<StoryPlayer>(std::move(setup), page.view);
    page.player->ScanStories();
    page.player->PlayWelcomeSound();
}

EMSCRIPTEN_KEEPALIVE int morvane_story_count() {
    return static_cast<int>(Player().StoryNames().size());
}

EMSCRIPTEN_KEEPALIVE const char* morvane_story_name(int index) {
    if (index < 0 || index >= morvane_story_count())
        return "";
    return Handed(Player().StoryName(static_cast<std::size_t>(index)));
}

// The script of the list's line `index`, as the player found it; "" for no such line.
EMSCRIPTEN_KEEPALIVE const char* morvane_story_path(int index) {
    const auto& entries = Player().Library().entries;
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size())
        return "";
    return Handed(entries[static_cast<std::size_t>(index)]->path);
}

// Lists the stories again, after the page has added a folder the listener opened.
EMSCRIPTEN_KEEPALIVE void morvane_rescan() {
    Player().ScanStories();
}

EMSCRIPTEN_KEEPALIVE void morvane_choose(int index, int byListener) {
    Player().Choose(index, byListener != 0);
}

EMSCRIPTEN_KEEPALIVE void morvane_play() {
    Player().Play();
}

EMSCRIPTEN_KEEPALIVE void morvane_abort() {
    Player().Abort();
}

// The page is being left: the story's place is kept, as when the desktop's window closes.
EMSCRIPTEN_KEEPALIVE void morvane_quit() {
    Player().Quit();
}

// The browser's storage refused the player's files (full, or turned off): `why` is its reason.
EMSCRIPTEN_KEEPALIVE void morvane_places_not_copied(const char* why) {
    Player().PlacesNotCopied(why);
}

// One key by the player's name for it; `focus` 0 is the story list, 1 a control that takes no
// typing. Bit 0 of the result: the page must not act on the key itself; bit 1: a quit, which a
// page has nothing to do with.
EMSCRIPTEN_KEEPALIVE int morvane_press(const char* name, int ctrl, int alt, int meta,
                                       const char* typed, int focus) {
    const PlayerKey key{name, ctrl != 0, alt != 0, meta != 0, typed};
    const KeyResult result =
        Player().Press(key, focus == 0 ? KeyFocus::StoryList : KeyFocus::NoTyping);
    return (result.consumed ? 1 : 0) | (result.quit ? 2 : 0);
}
}
