/*
 * Tests Load and StartFirstChapter on scripts written to a temporary folder. They check the exact
 * LastError text of each refusal, the output operations each call makes and their order, and which
 * fields of the recording story are left set or cleared. Load checks for a root story element, its
 * options and a non-empty fileversion. StartFirstChapter reads the first mediatrack and first
 * audiofile of the first chapter.
 */
#include "RecordingStory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

struct LoadCase {
    const char* what;
    const char* script;
    const char* lastError;
};

// The story element must be the document's root. On any refusal the story node and the story
// folder stay empty.
TEST(Load, RefusesAScriptThatFailsItsCheckWithTheExactReason) {
    const LoadCase cases[] = {
        {"no story element", "<tale fileversion='1'><options/></tale>",
         "story node not found in xml file"},
        {"story nested in another element",
         "<root><story fileversion='1'><options/></story></root>",
         "story node not found in xml file"},
        {"no options", "<story fileversion='1'><chapter/></story>",
         "options node not found in xml file"},
        {"no fileversion", "<story><options/></story>",
         "fileversion attribute not found in xml file"},
        {"empty fileversion", "<story fileversion=''><options/></story>",
         "fileversion attribute not found in xml file"},
    };
    for (const auto& c : cases) {
        StoryFolder dir;
        RecordingStory story;
        EXPECT_FALSE(story.Load(dir.Write("story.xml", c.script))) << c.what;
        EXPECT_EQ(story.LastError(), c.lastError) << c.what;
        EXPECT_EQ(story.storyNode, nullptr) << c.what;
        EXPECT_EQ(story.storyFolder, "") << c.what;
    }
}

// A single space passes, so the version is not trimmed before the emptiness test, and it is kept
// exactly as written.
TEST(Load, AcceptsAnyNonEmptyFileVersion) {
    for (const char* version : {"1", " ", "banana"}) {
        StoryFolder dir;
        RecordingStory story;
        EXPECT_TRUE(story.Load(dir.Write("story.xml", std::string("<story fileversion='") +
                                                          version + "'><options/></story>")));
        EXPECT_EQ(story.fileVersion, version);
    }
}

TEST(Load, NamesTheReadersOwnErrorForAFileItCannotOpenOrParse) {
    StoryFolder dir;
    RecordingStory story;
    const std::string missing = dir.Dir() + "/missing.xml";
    EXPECT_FALSE(story.Load(missing));
    EXPECT_EQ(story.LastError(), LoadFailure(missing, "Failed to open file"));

    const std::string broken = dir.Write("broken.xml", "<story fileversion='1'><options>");
    EXPECT_FALSE(story.Load(broken));
    // rfind from position 0 is a prefix test. The message must begin with the quoted path and an
    // opening parenthesis, and the reader's own error text must appear in it.
    EXPECT_EQ(story.LastError().rfind("failed to create xml doc from file '" + broken + "' (", 0),
              0u);
    EXPECT_NE(story.LastError().find("Error"), std::string::npos) << story.LastError();
}

TEST(Load, AFolderOrAFifoIsAFileThatCannotBeOpened) {
    StoryFolder dir;
    const std::string fifo = dir.Dir() + "/fifo.xml";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A folder, the same folder with a trailing slash, and a fifo are each refused with the same
    // message as a missing file.
    for (const std::string& path : {dir.Dir(), dir.Dir() + "/", fifo}) {
        RecordingStory story;
        EXPECT_FALSE(story.Load(path));
        EXPECT_EQ(story.LastError(), LoadFailure(path, "Failed to open file"));
    }
}

// The options' sounds are opened even though the missing fileversion then refuses the load. The
// end sound, which is left out, is opened as the bare folder, and the key-press name is trimmed.
// Playback is stopped both first and last.
TEST(Load, OpensTheEventSoundsBeforeTheVersionTest) {
    StoryFolder dir;
    RecordingStory story;
    story.folder = dir.Dir();
    EXPECT_FALSE(story.Load(dir.Write(
        "story.xml", "<story><options><event_startsound>s.mp3</event_startsound>"
                     "<event_keypresssound> k.mp3 </event_keypresssound></options></story>")));
    EXPECT_EQ(story.TakeCalls(),
              (Calls{"StopPlayback()", "OpenStartSound(dir/s.mp3)", "OpenEndSound(dir/)",
                     "OpenKeyPressSound(dir/k.mp3)", "StopPlayback()"}));
}

TEST(Load, ASecondLoadStopsPlaybackAndKeepsTheEarlierError) {
    StoryFolder dir;
    RecordingStory story;
    EXPECT_FALSE(story.Load(dir.Dir() + "/missing.xml"));
    const std::string firstError = story.LastError();
    ASSERT_TRUE(LoadAndStart(story, dir, OneChapter("")));
    // A successful load and start do not clear LastError, so the earlier failure's message is
    // still there.
    EXPECT_EQ(story.LastError(), firstError);
    EXPECT_TRUE(story.Load(dir.Write("other.xml", OneChapter(""))));
    EXPECT_EQ(story.calls.front(), "StopPlayback()");
    EXPECT_EQ(story.chapterNode, nullptr);
}

TEST(Load, WithoutAFolderInThePathMediaNamesPassUnchanged) {
    StoryFolder dir;
    dir.Write("story.xml", OneChapter(""));
    const auto previous = std::filesystem::current_path();
    // The script is loaded by a bare file name from the working folder, so the story has no folder
    // and the track name is passed without a prefix. The old working folder is restored before the
    // checks.
    std::filesystem::current_path(dir.Dir());
    RecordingStory story;
    EXPECT_TRUE(story.Load("story.xml"));
    EXPECT_TRUE(story.StartFirstChapter());
    std::filesystem::current_path(previous);
    EXPECT_EQ(story.storyFolder, "");
    EXPECT_NE(std::find(story.calls.begin(), story.calls.end(), "OpenStoryTrack(a.mp3)"),
              story.calls.end());
}

TEST(Construction, CallsNoOutputOperationAndHoldsNothing) {
    RecordingStory fresh;
    EXPECT_TRUE(fresh.calls.empty());
    EXPECT_EQ(fresh.eventStart, -1);
    EXPECT_EQ(fresh.eventFinish, -1);
    EXPECT_EQ(fresh.LastError(), "");
    EXPECT_FALSE(fresh.StartFirstChapter()); // nothing loaded: no chapter, and it says so
    EXPECT_EQ(fresh.LastError(), "chapter node not found in xml file");
}

TEST(StartFirstChapter, OpensTheTrackAtZeroPlaysItAndReadsTheFirstEvent) {
    StoryFolder dir;
    RecordingStory story;
    story.folder = dir.Dir();
    ASSERT_TRUE(story.Load(dir.Write("story.xml", OneChapter(Event("e1", "marker", "2.5", "4")))));
    story.calls.clear();
    EXPECT_TRUE(story.StartFirstChapter());
    EXPECT_EQ(story.TakeCalls(),
              (Calls{"OpenStoryTrack(dir/a.mp3)", "SeekStoryTrack(0)", "PlayStoryTrack(true)"}));
    EXPECT_EQ(story.EventName(), "e1");
    EXPECT_EQ(story.eventStart, 2.5f);
    EXPECT_EQ(story.eventFinish, 4.0f);
    EXPECT_EQ(story.eventType, "marker");
}

struct StartCase {
    const char* what;
    const char* body; // inside <story fileversion='1'><options/>...</story>
    const char* lastError;
    const char* eventAfter; // name of the current event afterwards
};

// Element names are case-sensitive, so <Chapter/> counts as no chapter. Once a mediatrack is
// found, the first event is read even when the track later fails. No failure makes any call
// containing Play.
TEST(StartFirstChapter, FailsWithTheExactReason) {
    const StartCase cases[] = {
        {"no chapter", "<Chapter/>", "chapter node not found in xml file", "-"},
        {"no mediatrack", "<chapter><event name='e'/></chapter>",
         "mediatrack node not found in xml file under chapter node", "-"},
        {"audiofile as an attribute",
         "<chapter><mediatrack audiofile='a.mp3'/><event name='e'/></chapter>",
         "Mp3 media file is not specifued", "e"},
        {"empty audiofile",
         "<chapter><mediatrack><audiofile> </audiofile></mediatrack><event name='e'/></chapter>",
         "Mp3 media file is not specifued", "e"},
        {"track fails to open",
         "<chapter><mediatrack><audiofile>missing.mp3</audiofile></mediatrack>"
         "<event name='e'/></chapter>",
         "Failed to load media file 'dir/missing.mp3'.", "e"},
    };
    for (const auto& c : cases) {
        StoryFolder dir;
        RecordingStory story;
        story.folder = dir.Dir();
        story.failingTracks = {"dir/missing.mp3"};
        ASSERT_TRUE(story.Load(dir.Write(
            "story.xml", std::string("<story fileversion='1'><options/>") + c.body + "</story>")))
            << c.what;
        story.calls.clear();
        EXPECT_FALSE(story.StartFirstChapter()) << c.what;
        std::string expected = c.lastError;
        // Error messages carry the real folder, while the table writes dir/. The three letters
        // after the quote are replaced, so 'dir/missing.mp3' becomes the folder's path followed by
        // /missing.mp3.
        if (const auto at = expected.find("'dir/"); at != std::string::npos) {
            expected.replace(at + 1, 3, dir.Dir());
        }
        EXPECT_EQ(story.LastError(), expected) << c.what;
        EXPECT_EQ(story.EventName(), c.eventAfter) << c.what;
        for (const auto& call : story.calls) {
            EXPECT_EQ(call.find("Play"), std::string::npos) << c.what << ": " << call;
        }
    }
}

TEST(StartFirstChapter, UsesOnlyTheFirstMediaTrackAndAudioFile) {
    StoryFolder dir;
    RecordingStory story;
    story.folder = dir.Dir();
    ASSERT_TRUE(story.Load(dir.Write(
        "story.xml",
        "<story fileversion='1'><options/><chapter><mediatrack><audiofile>a.mp3</audiofile>"
        "<audiofile>b.mp3</audiofile></mediatrack><mediatrack><audiofile>c.mp3</audiofile>"
        "</mediatrack></chapter></story>")));
    story.calls.clear();
    EXPECT_TRUE(story.StartFirstChapter());
    EXPECT_EQ(story.calls.front(), "OpenStoryTrack(dir/a.mp3)");
}

} // namespace
