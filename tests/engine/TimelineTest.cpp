/*
 * Drives RecordingStory with clock ticks, keys and skip commands, and compares the logged output
 * calls with expected lists. The tests cover timeline firing, branch windows, unknown event types,
 * chapter changes, save points and the skip keys. Each test writes its script into a fresh
 * StoryFolder with OneChapter and Event and starts it with LoadAndStart, which empties the log.
 * With the folder set, media paths are logged as "dir/...".
 */
#include "RecordingStory.h"

#include <gtest/gtest.h>

namespace {

// At 0.9 s m1 is current but not due. At 1.0 m1 acts and m2 becomes current; it is also due but
// waits for the next tick. At 1.1 m2 acts and m3 at 5 s is current.
TEST(Timeline, EventsSharingAStartTimeActOnePerTick) {
    StoryFolder dir;
    RecordingStory story;
    ASSERT_TRUE(LoadAndStart(story, dir,
                             OneChapter(Event("m1", "marker", "1") + Event("m2", "marker", "1") +
                                        Event("m3", "marker", "5"))));
    story.TickAt(0.9f);
    EXPECT_EQ(story.EventName(), "m1");
    story.TickAt(1.0f);
    EXPECT_EQ(story.EventName(), "m2");
    story.TickAt(1.1f);
    EXPECT_EQ(story.EventName(), "m3");
    EXPECT_EQ(story.eventStart, 5.0f);
    EXPECT_TRUE(story.calls.empty()); // markers make no sound
}

// A key before the window is refused. At 2 s the window opens, clearing the display and playing
// the start sound. A and then B are both accepted. At 4 s the window closes and only B's choice
// runs, so the last key wins. Its sound plays with the story paused, and the current event moves
// on to "after".
TEST(Timeline, ATimedBranchTakesTheLastKeyOfItsWindow) {
    StoryFolder dir;
    RecordingStory story;
    ASSERT_TRUE(LoadAndStart(story, dir,
                             OneChapter(Event("b", "branch", "2", "4",
                                              Choice("A", Play("a.mp3") + resume) +
                                                  Choice("B", Play("b.mp3") + resume)) +
                                        Event("after", "marker", "9"))));
    story.folder = dir.Dir();
    EXPECT_EQ(Steps(story, {"key A", "@2", "key A", "key B", "@3.9", "@4"}),
              (Calls{"key A: refused", "@2", "ClearKeyDisplay()", "PlayStartSound()",
                     "key A: accepted", "key B: accepted", "@3.9", "@4", "PlayEndSound()",
                     "PlayAuxSound(dir/b.mp3, true)", "ClearKeyDisplay()"}));
    EXPECT_EQ(story.EventName(), "after");
    EXPECT_EQ(story.inputText, "");
    EXPECT_FALSE(story.branchOpen);
}

// Finish 5 already lies behind start 10, so the window closes on the tick that opens it. With no
// key pressed, the TIMEOUT choice plays t.mp3.
TEST(Timeline, AReversedWindowOpensAndClosesInOneTickWithNoKey) {
    StoryFolder dir;
    RecordingStory story;
    ASSERT_TRUE(LoadAndStart(
        story, dir,
        OneChapter(Event("b", "branch", "10", "5",
                         Choice("A", Play("a.mp3")) + Choice("TIMEOUT", Play("t.mp3"))))));
    story.folder = dir.Dir();
    EXPECT_EQ(Steps(story, {"@10"}),
              (Calls{"@10", "ClearKeyDisplay()", "PlayStartSound()", "PlayEndSound()",
                     "PlayAuxSound(dir/t.mp3, true)", "ClearKeyDisplay()"}));
}

// Each of these finishes reads as at most 0.001: words, blanks and a leading comment give 0, and
// "-2" is negative. The branch therefore opens with the track paused. "Cr" is accepted and resumes
// the track. After "C" is accepted, the next tick closes the branch and plays c.mp3.
TEST(Timeline, ABranchWithoutAFinishAbove1msWaitsForAKeyWithTheTrackPaused) {
    for (const std::string finish : {"pause", "Pause", "0", "-2", "word", " ", "<!--x-->"}) {
        StoryFolder dir;
        RecordingStory story;
        ASSERT_TRUE(LoadAndStart(
            story, dir, OneChapter(Event("b", "branch", "1", finish, Choice("C", Play("c.mp3"))))));
        story.folder = dir.Dir();
        EXPECT_EQ(
            Steps(story, {"@1", "@1.1", "key Cr", "key C", "@1.1"}),
            (Calls{"@1", "ClearKeyDisplay()", "PlayStartSound()", "PlayStoryTrack(false)", "@1.1",
                   "key Cr: accepted", "PlayStoryTrack(true)", "key C: accepted", "@1.1",
                   "PlayEndSound()", "PlayAuxSound(dir/c.mp3, true)", "ClearKeyDisplay()"}))
            << "timefinish '" << finish << "'";
    }
    // No timefinish element at all waits too.
    StoryFolder dir;
    RecordingStory story;
    ASSERT_TRUE(LoadAndStart(story, dir, OneChapter(Event("b", "branch", "1"))));
    story.TickAt(1);
    EXPECT_TRUE(story.awaitingInput);
}

// "0.001" parses just above 1 ms, so this is a timed window that closes at 0.001 s. With no
// choices, only the end sound and display clear follow.
TEST(Timeline, AFinishWrittenAsOneMillisecondDoesNotPause) {
    StoryFolder dir;
    RecordingStory story;
    ASSERT_TRUE(LoadAndStart(story, dir, OneChapter(Event("b", "branch", "0", "0.001"))));
    EXPECT_EQ(Steps(story, {"@0", "@0.001"}),
              (Calls{"@0", "ClearKeyDisplay()", "PlayStartSound()", "@0.001", "PlayEndSound()",
                     "ClearKeyDisplay()"}));
}

// A type that is not recognised, case included, neither acts nor advances. The event stays
// current, the marker at 2 s is never reached, and keys are refused.
TEST(Timeline, AnUnknownEventTypeHoldsTheStoryForGood) {
    for (const std::string type : {"Branch", "", "brnch", "mark er"}) {
        StoryFolder dir;
        RecordingStory story;
        ASSERT_TRUE(LoadAndStart(story, dir,
                                 OneChapter(Event("x", type, "1") + Event("m", "marker", "2"))));
        EXPECT_EQ(Steps(story, {"@1", "@2", "@60", "key A"}),
                  (Calls{"@1", "@2", "@60", "key A: refused"}))
            << "type '" << type << "'";
        EXPECT_EQ(story.EventName(), "x");
    }
    // Condensing trims the type's text, so spaces around a word are harmless.
    StoryFolder dir;
    RecordingStory story;
    // " marker " is trimmed to a known type. It acts at 1 s, and with no events left the current
    // event is "-".
    ASSERT_TRUE(LoadAndStart(story, dir, OneChapter(Event("x", " marker ", "1"))));
    story.TickAt(1);
    EXPECT_EQ(story.EventName(), "-");
}

// Passing s, chapter one's only event, opens chapter two's track at 0 and plays it in the same
// tick. After m at 3 and last at 4, no event follows the newest save point, so its saved event is
// null and RestoreSavepoint fails.
TEST(Timeline, PassingTheLastEventStartsTheNextChapterAtOnce) {
    StoryFolder dir;
    RecordingStory story;
    ASSERT_TRUE(LoadAndStart(
        story, dir,
        "<story fileversion='1'><options/>"
        "<chapter name='one'><mediatrack><audiofile>a.mp3</audiofile></mediatrack>" +
            Event("s", "savepoint", "1") +
            "</chapter><chapter name='two'><mediatrack><audiofile>b.mp3</audiofile></mediatrack>" +
            Event("m", "marker", "3") + Event("last", "savepoint", "4") + "</chapter></story>"));
    story.folder = dir.Dir();
    EXPECT_EQ(Steps(story, {"@1"}), (Calls{"@1", "OpenStoryTrack(dir/b.mp3)", "SeekStoryTrack(0)",
                                           "PlayStoryTrack(true)"}));
    // The save point records where the story went: the new chapter and its first event.
    EXPECT_EQ(RecordingStory::NameOf(story.savedChapterNode), "two");
    EXPECT_EQ(RecordingStory::NameOf(story.savedEventNode), "m");

    EXPECT_EQ(Steps(story, {"@3", "@4", "@5"}), (Calls{"@3", "@4", "@5"}));
    EXPECT_EQ(story.EventName(), "-");
    EXPECT_EQ(story.eventStart, 0);
    EXPECT_EQ(story.eventFinish, 0);
    EXPECT_EQ(RecordingStory::NameOf(story.savedChapterNode), "two");
    EXPECT_EQ(story.savedEventNode, nullptr);
    EXPECT_FALSE(story.RestoreSavepoint());
}

// Before any save point, restore returns false. Once s has passed at 1 s and m at 3 s, restore
// seeks to m's start of 2.5 s, plays, and makes m current again.
TEST(Timeline, RestoreSavepointJumpsToTheEventAfterTheSavePoint) {
    StoryFolder dir;
    RecordingStory story;
    ASSERT_TRUE(LoadAndStart(story, dir,
                             OneChapter(Event("s", "savepoint", "1") + Event("m", "marker", "2.5") +
                                        Event("end", "marker", "8"))));
    EXPECT_EQ(Steps(story, {"restore", "@1", "@3", "restore"}),
              (Calls{"restore: false", "@1", "@3", "restore: true", "SeekStoryTrack(2.5)",
                     "PlayStoryTrack(true)"}));
    EXPECT_EQ(story.EventName(), "m");
}

struct FailedChapterCase {
    const char* what;
    const char* secondChapter;
    const char* eventAfter;
};

// The story still moves to chapter two but never starts playback. Without a mediatrack no event
// becomes current, whereas with a track that fails to open, e2 does.
TEST(Timeline, AFailedStartOfTheNextChapterLeavesTheStoryStandingThere) {
    const FailedChapterCase cases[] = {
        {"no mediatrack", "<chapter name='two'><event name='e2'/></chapter>", "-"},
        {"missing track",
         "<chapter name='two'><mediatrack><audiofile>missing.mp3</audiofile></mediatrack>"
         "<event name='e2'/></chapter>",
         "e2"},
    };
    for (const auto& c : cases) {
        StoryFolder dir;
        RecordingStory story;
        story.failingTracks = {"dir/missing.mp3"};
        ASSERT_TRUE(LoadAndStart(
            story, dir,
            "<story fileversion='1'><options/><chapter name='one'><mediatrack><audiofile>a.mp3"
            "</audiofile></mediatrack>" +
                Event("m", "marker", "1") + "</chapter>" + c.secondChapter + "</story>"));
        story.TickAt(1);
        EXPECT_EQ(story.ChapterName(), "two") << c.what;
        EXPECT_EQ(story.EventName(), c.eventAfter) << c.what;
        for (const auto& call : story.calls) {
            EXPECT_EQ(call.find("PlayStoryTrack"), std::string::npos) << c.what;
        }
    }
}

// Without a loaded story both skip commands report true and call nothing.
TEST(SkipKeys, DoNothingBeforeAStoryStarts) {
    RecordingStory story;
    EXPECT_TRUE(story.SkipEvent());
    EXPECT_TRUE(story.SkipToEventFinish());
    EXPECT_TRUE(story.calls.empty());
}

// Skip seeks to the branch's 5 s start and plays. It then passes the branch as if it had closed:
// end sound and cleared display, but no choice runs.
TEST(SkipKeys, SkipEventGoesToTheEventsStartAndPassesOverItWithoutItsChoices) {
    StoryFolder dir;
    RecordingStory story;
    ASSERT_TRUE(LoadAndStart(story, dir,
                             OneChapter(Event("b", "branch", "5", "8", Choice("*", Play("x.mp3"))) +
                                        Event("next", "marker", "9"))));
    EXPECT_EQ(Steps(story, {"skip"}), (Calls{"skip", "SeekStoryTrack(5)", "PlayStoryTrack(true)",
                                             "PlayEndSound()", "ClearKeyDisplay()"}));
    EXPECT_EQ(story.EventName(), "next");
}

// With no events left, skip restarts the chapter at 0 and passes its first event, so "second" is
// current. In a chapter without events it only seeks and plays.
TEST(SkipKeys, SkipEventWithNoEventsLeftRestartsTheChapterAndPassesItsFirstEvent) {
    StoryFolder dir;
    RecordingStory story;
    ASSERT_TRUE(LoadAndStart(
        story, dir, OneChapter(Event("first", "marker", "1") + Event("second", "marker", "2"))));
    Steps(story, {"@1", "@2"});
    ASSERT_EQ(story.EventName(), "-");
    EXPECT_EQ(Steps(story, {"skip"}), (Calls{"skip", "SeekStoryTrack(0)", "PlayStoryTrack(true)",
                                             "PlayEndSound()", "ClearKeyDisplay()"}));
    EXPECT_EQ(story.EventName(), "second");

    StoryFolder emptyDir;
    RecordingStory empty;
    ASSERT_TRUE(LoadAndStart(empty, emptyDir, OneChapter("")));
    EXPECT_EQ(Steps(empty, {"skip"}), (Calls{"skip", "SeekStoryTrack(0)", "PlayStoryTrack(true)"}));
}

// Finish seeks to 8 s and plays. At the 8 s tick the window opens again and closes in the same
// tick, taking the TIMEOUT choice.
TEST(SkipKeys, SkipToEventFinishReplaysABranchThatClosesAtOnceWithNoKey) {
    StoryFolder dir;
    RecordingStory story;
    ASSERT_TRUE(LoadAndStart(
        story, dir, OneChapter(Event("b", "branch", "5", "8", Choice("TIMEOUT", Play("t.mp3"))))));
    story.folder = dir.Dir();
    EXPECT_EQ(Steps(story, {"@5", "key A", "finish", "@8"}),
              (Calls{"@5", "ClearKeyDisplay()", "PlayStartSound()", "key A: accepted", "finish",
                     "SeekStoryTrack(8)", "PlayStoryTrack(true)", "@8", "ClearKeyDisplay()",
                     "PlayStartSound()", "PlayEndSound()", "PlayAuxSound(dir/t.mp3, true)",
                     "ClearKeyDisplay()"}));
}

} // namespace
