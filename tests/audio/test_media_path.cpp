/*
 * Tests FindMediaFile against files in a temporary story folder. A script's path may use
 * backslashes or another case and still resolve to the file on disk. An exact name beats a
 * case-insensitive match. The search adds no extension and never returns a folder, and an empty
 * path finds nothing.
 */
#include "MediaPath.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

namespace {

struct PathCase {
    const char* asked;    // below the story folder
    const char* expected; // below the story folder, or nullptr for not found
};

TEST(FindMediaFile, FindsWhatAScriptWrittenElsewhereMeansAndGuessesNothingElse) {
    TempFolder story;
    // Two names that differ only in case. Of these, "Intro.mp3" is the bytewise first, and that is
    // the one expected for a case-insensitive request.
    story.Write("Sounds/Intro.mp3");
    story.Write("Sounds/intro.MP3");
    story.Write("Chapter 1/Voice.mp3");
    story.Write("plain.mp3");
    // A folder whose name looks like a media file; only the file inside it may be found.
    story.Write("Folder.mp3/inside.mp3");
    const PathCase cases[] = {
        {"plain.mp3", "plain.mp3"},
        {"Sounds/Intro.mp3", "Sounds/Intro.mp3"},
        {"Sounds\\Intro.mp3", "Sounds/Intro.mp3"},
        {"chapter 1\\VOICE.MP3", "Chapter 1/Voice.mp3"},
        {"CHAPTER 1/voice.mp3", "Chapter 1/Voice.mp3"},
        {"SOUNDS\\intro.mp3", "Sounds/Intro.mp3"}, // two names match: the first in order
        {"Sounds/intro.MP3", "Sounds/intro.MP3"},  // the exact name wins
        {"Sounds//Intro.mp3", "Sounds//Intro.mp3"},
        {"Plain.wav", nullptr},
        {"Sounds/Intro", nullptr},
        {"Other\\plain.mp3", nullptr},
        {"Folder.mp3", nullptr},
        {"folder.MP3", nullptr},
        {"Folder.mp3\\INSIDE.mp3", "Folder.mp3/inside.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        // The request is joined below the temporary folder, so expectations compare full paths.
        const auto found = FindMediaFile(story / c.asked);
        // In the else branch, the message dereferences found only when the expectation fails, that
        // is, when it does hold a value.
        if (c.expected)
            EXPECT_EQ(found.value_or("<none>"), story / c.expected);
        else
            EXPECT_FALSE(found.has_value()) << *found;
    }
    // An empty path finds nothing.
    EXPECT_FALSE(FindMediaFile("").has_value());
}

} // namespace
