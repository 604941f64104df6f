// The page's entry points into the module: plain C functions the page's script calls with
// ccall. Strings handed back stay valid until the next call that returns one.
#include "AudioClassStory.h"
#include "VyConfigManager.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <string>

namespace {

VyConfigManager& Library() {
    static VyConfigManager library;
    return library;
}

const char* Handed(std::string text) {
    static std::string held;
    held = std::move(text);
    return held.c_str();
}

} // namespace

extern "C" {

// Appends a story script of the site's catalogue to the library, in catalogue order.
EMSCRIPTEN_KEEPALIVE void morvane_add_story(const char* scriptPath) {
    Library().AddEntry(scriptPath);
}

EMSCRIPTEN_KEEPALIVE int morvane_story_count() {
    return static_cast<int>(Library().entries.size());
}

// The name the list shows: the story's folder. Until the player's own naming is linked here.
EMSCRIPTEN_KEEPALIVE const char* morvane_story_name(int index) {
    if (index < 0 || index >= morvane_story_count())
        return "";
    std::string folder = Library().entries[static_cast<std::size_t>(index)]->path;
    folder.erase(std::min(folder.rfind('/'), folder.size()));
    const std::size_t slash = folder.rfind('/');
    return Handed(slash == std::string::npos ? folder : folder.substr(slash + 1));
}

// Loads a script from the module's file system into the engine: "" when it loads, else why not.
EMSCRIPTEN_KEEPALIVE const char* morvane_check_story(const char* scriptPath) {
    AudioClassStoryT story;
    if (story.Load(scriptPath))
        return "";
    return Handed(story.LastError().empty() ? "the story does not load" : story.LastError());
}
}
