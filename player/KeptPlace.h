#pragma once

#include <iosfwd>
#include <optional>
#include <string>

// Where a listener left a story: the start of the passage they were in. Chapter and event are
// kept by name and by position among their siblings, so that a script edited since still finds
// the place when it can.
struct KeptPlace {
    std::string chapterName;
    int chapterIndex = 0;
    std::string eventName;
    int eventIndex = -1; // -1: no event was current (the chapter's events were all past)
    int trackMs = 0;     // where the passage began on the chapter's track
};

// The file's text: a header line with the format's version, then one "key=value" line each.
// Names are escaped so that any bytes survive a line-based file.
std::string FormatKeptPlace(const KeptPlace& place);
// Reads what FormatKeptPlace wrote; nullopt, with the reason in `why`, for anything else.
std::optional<KeptPlace> ParseKeptPlace(const std::string& text, std::string& why);

// The name of a story's place file in the state folder, made from the story's key (its
// script's path below the Stories folder it was found in): safe as one file name, distinct for
// distinct keys.
std::string KeptPlaceFileName(const std::string& storyKey);

// The key of the story at `scriptPath`: its path relative to the first of `roots` (folders,
// with a trailing "/") that holds it; else relative to the nearest folder named "Stories" above
// it; else its whole path. Equal for the player and the simulator whenever both see the same
// story below a Stories folder.
std::string StoryKey(const std::string& scriptPath, const std::string* roots, int rootCount);

// Keys of the listener's own stories begin with this, so that one named as a program's story
// keeps a place of its own; the program's stories keep the keys their files have today.
constexpr const char* kListenerStoryKeyPrefix = "~listener/";

// $XDG_STATE_HOME/morvane, or ~/.local/state/morvane; "" when neither is set.
std::string DefaultStateFolder();
