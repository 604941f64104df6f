#pragma once

#include <string>
#include <vector>

// What the player's own story object says about a script: whether it loads, and whether each
// chapter can start, with the story object's own `lastError` texts. A media file counts as
// openable when the player's channels would find it on disk and not refuse it unread; for one
// they refuse, the text ends with why, in brackets.
struct EngineVerdict {
    bool loaded = false;
    std::string loadError; // set when !loaded
    // One entry per `chapter` element, in document order: "" when the chapter starts, otherwise
    // why not. Empty when the script did not load.
    std::vector<std::string> chapterErrors;
    std::string noChapterError; // set when the script loaded but has no chapter at all
};

EngineVerdict AskEngine(const std::string& scriptPath);
