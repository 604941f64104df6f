/*
 * Tests how a branch event's choices are searched and run when it closes, and how the play, die
 * and goto actions behave. Most cases use CloseBranch, which starts a one-chapter story, may type
 * a key inside the branch's window and returns only what the close did. The goto cases build a
 * story of several chapters and step it with timed ticks instead. Each expectation is an exact
 * ordered list of recorded operations, so a change in either order or count fails the test.
 */
#include "RecordingStory.h"

#include <gtest/gtest.h>

namespace {

// Plays a branch 1..2 holding `choices`, with `key` typed in its window ("" for none), and
// returns the output operations of its close, less the end sound and display blanking.
Calls CloseBranch(const std::string& choices, const std::string& key,
                  const std::string& moreEvents = "") {
    StoryFolder dir;
    RecordingStory story;
    if (!LoadAndStart(story, dir,
                      OneChapter(Event("b", "branch", "1", "2", choices) + moreEvents))) {
        // A one-element list that no expected list equals, so a story that fails to load shows up
        // in the mismatch message.
        return {"story did not start"};
    }
    // With the folder set, the recorded calls write media paths under it as dir/, and the expected
    // lists rely on that.
    story.folder = dir.Dir();
    // Tick 1 is the branch's start, so a key typed next falls inside its window. Tick 2 is its
    // finish, where the choices are searched.
    story.TickAt(1);
    if (!key.empty()) {
        story.TakeInput(key);
    }
    // Drops the operations of the start so that only those of the close remain.
    story.calls.clear();
    story.TickAt(2);
    Calls actions;
    for (const auto& call : story.calls) {
        if (call != "PlayEndSound()" && call != "ClearKeyDisplay()") {
            actions.push_back(call);
        }
    }
    return actions;
}

struct SearchCase {
    const char* key; // "" for no key
    Calls played;
};

// Matching is by exact text. The inputs 'a' and 'timeout' never match the key A or the absence of
// a key, while ' B ' matches the key B. With no key typed, TIMEOUT matches.
TEST(ChoiceSearch, RunsEveryMatchingChoiceInOrderUntilAnActionEndsTheSearch) {
    // Play actions never end the search, so every choice that matches is heard.
    const std::string choices =
        "<choice><input>A</input>" + Play("A.mp3") + "</choice>" +
        "<choice><input>TIMEOUT</input>" + Play("timeout.mp3") + "</choice>" +
        "<choice><input>a</input>" + Play("lower.mp3") + "</choice>" +
        "<choice><input>timeout</input>" + Play("lowertimeout.mp3") + "</choice>" +
        "<choice><input> B </input>" + Play("B.mp3") + "</choice>" + "<choice><input>*</input>" +
        Play("star.mp3") + "</choice>" + "<choice><input/>" + Play("empty.mp3") + "</choice>" +
        "<choice><input><!--c-->Q</input>" + Play("comment.mp3") + "</choice>" + "<choice>" +
        Play("noinput.mp3") + "</choice>";
    // These are heard for every key, in document order: the star, an empty input, an input holding
    // a comment before its text, and a choice with no input. The key Z shows that they run even
    // when nothing specific matches.
    const auto any =
        Calls{"PlayAuxSound(dir/star.mp3, true)", "PlayAuxSound(dir/empty.mp3, true)",
              "PlayAuxSound(dir/comment.mp3, true)", "PlayAuxSound(dir/noinput.mp3, true)"};
    // The one specific match comes first because its choice stands earlier in the document than
    // the four that match anything.
    auto with = [&](const std::string& first) {
        Calls calls{first};
        calls.insert(calls.end(), any.begin(), any.end());
        return calls;
    };
    const SearchCase cases[] = {
        {"A", with("PlayAuxSound(dir/A.mp3, true)")},
        {"", with("PlayAuxSound(dir/timeout.mp3, true)")},
        {"B", with("PlayAuxSound(dir/B.mp3, true)")},
        {"Z", any},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CloseBranch(choices, c.key), c.played) << "key '" << c.key << "'";
    }
}

// Both inputs of the first choice match the key 1, so x.mp3 plays twice. The resume in the next
// choice then ends the search, so never.mp3 is not heard.
TEST(ChoiceSearch, EachMatchingInputRunsTheActionsAgain) {
    const std::string choices = "<choice><input>1</input><input>*</input>" + Play("x.mp3") +
                                "</choice><choice><input>*</input>" + resume + "</choice>" +
                                "<choice><input>*</input>" + Play("never.mp3") + "</choice>";
    EXPECT_EQ(CloseBranch(choices, "1"),
              (Calls{"PlayAuxSound(dir/x.mp3, true)", "PlayAuxSound(dir/x.mp3, true)"}));
}

// A choice with no input matches any key, and its resume ends the search before the A choice is
// reached.
TEST(ChoiceSearch, AChoiceWithoutInputsAlwaysRunsAndCanShadowTheRest) {
    const std::string choices = "<choice>" + Play("first.mp3") + resume + "</choice>" +
                                "<choice><input>A</input>" + Play("A.mp3") + "</choice>";
    EXPECT_EQ(CloseBranch(choices, "A"), (Calls{"PlayAuxSound(dir/first.mp3, true)"}));
}

// Type names are case-sensitive. 'Play', a missing type and 'DIE' are each skipped without ending
// the choice, and only the helper's play action sounds.
TEST(Actions, UnknownTypesAreSkippedAndTheNextActionRuns) {
    const std::string choices = "<choice><input>*</input><action type='Play' mfile='x.mp3'/>"
                                "<action mfile='y.mp3'/><action type='DIE'/>" +
                                Play("z.mp3") + "</choice>";
    EXPECT_EQ(CloseBranch(choices, ""), (Calls{"PlayAuxSound(dir/z.mp3, true)"}));
}

TEST(Actions, PlayWithoutAFileNamesTheStoryFolder) {
    EXPECT_EQ(CloseBranch("<choice><action type='play'/></choice>", ""),
              (Calls{"PlayAuxSound(dir/, true)"}));
}

TEST(Actions, DieStopsTheStoryAndNothingMovesOnAfterIt) {
    // The branch is its chapter's last event: moving on would start the next chapter's track
    // after the story was stopped.
    StoryFolder dir;
    RecordingStory story;
    ASSERT_TRUE(LoadAndStart(
        story, dir,
        "<story fileversion='1'><options/><chapter><mediatrack><audiofile>a.mp3</audiofile>"
        "</mediatrack>" +
            Event("b", "branch", "1", "2", "<choice>" + Play("bye.mp3") + die + "</choice>") +
            "</chapter><chapter><mediatrack><audiofile>b.mp3</audiofile></mediatrack>" +
            Event("next", "marker", "0") + "</chapter></story>"));
    story.folder = dir.Dir();
    // After StopPlayback the close still clears the key display, and the tick at 3 makes no call,
    // so the next chapter's track is never opened.
    EXPECT_EQ(
        Steps(story, {"@1", "@2", "@3"}),
        (Calls{"@1", "ClearKeyDisplay()", "PlayStartSound()", "@2", "PlayEndSound()",
               "PlayAuxSound(dir/bye.mp3, true)", "StopPlayback()", "ClearKeyDisplay()", "@3"}));
    EXPECT_EQ(story.EventName(), "-");

    // Not the last event: the next event does not become current either.
    EXPECT_EQ(CloseBranch("<choice>" + die + "</choice>", "", Event("m", "marker", "3")),
              (Calls{"StopPlayback()"}));
}

// A story of three chapters for the goto table: "one" holds the branch.
std::string GotoStory(const std::string& action) {
    // Chapter one has an unnamed marker at 0.7 between intro and the branch. 'silent' has a track
    // but no events, 'notrack' has an event but no track, and 'broken' names a file the tests make
    // fail to open.
    return "<story fileversion='1'><options/>"
           "<chapter name='one'><mediatrack><audiofile>one.mp3</audiofile></mediatrack>" +
           Event("intro", "marker", "0.5") +
           "<event><timestart>0.7</timestart><type>marker</type>"
           "</event>" +
           Event("b", "branch", "1", "2", "<choice>" + action + "</choice>") +
           Event("after", "marker", "3") + "</chapter>" +
           "<chapter name='two'><mediatrack><audiofile>two.mp3</audiofile></mediatrack>" +
           Event("t1", "marker", "4") + Event("t2", "marker", "6.5") + "</chapter>" +
           "<chapter name='named'><mediatrack><audiofile>n.mp3</audiofile></mediatrack>" +
           Event("n1", "marker", "1") + "</chapter>" +
           "<chapter name='silent'><mediatrack><audiofile>s.mp3</audiofile></mediatrack>"
           "</chapter>"
           "<chapter name='notrack'>" +
           Event("x", "marker", "1") + "</chapter>" +
           "<chapter name='broken'><mediatrack><audiofile>missing.mp3</audiofile></mediatrack>" +
           Event("y", "marker", "1") + "</chapter>" + "</story>";
}

// A single goto target: the chapter and event it names, and where the story stands afterwards.
struct GotoCase {
    const char* chapter;
    const char* event;
    Calls calls; // after the end sound
    const char* chapterAfter;
    const char* eventAfter; // "" is the unnamed event
};

// An empty chapter name means the current chapter, and an empty event name means the unnamed event
// if the chapter has one. Otherwise, as for an unknown event, the track is sought to 0 and the
// first event becomes current. Chapter names are case-sensitive, and naming the current chapter
// seeks without reopening its track.
TEST(Goto, JumpsToTheNamedChapterAndEvent) {
    const GotoCase cases[] = {
        {"", "", {"SeekStoryTrack(0.7)", "PlayStoryTrack(true)"}, "one", ""},
        {"", "intro", {"SeekStoryTrack(0.5)", "PlayStoryTrack(true)"}, "one", "intro"},
        {"", "b", {"SeekStoryTrack(1)", "PlayStoryTrack(true)"}, "one", "b"},
        {"", "nosuch", {"SeekStoryTrack(0)", "PlayStoryTrack(true)"}, "one", "intro"},
        {"two",
         "t2",
         {"OpenStoryTrack(dir/two.mp3)", "SeekStoryTrack(6.5)", "PlayStoryTrack(true)"},
         "two",
         "t2"},
        {"named",
         "",
         {"OpenStoryTrack(dir/n.mp3)", "SeekStoryTrack(0)", "PlayStoryTrack(true)"},
         "named",
         "n1"},
        {"one", "after", {"SeekStoryTrack(3)", "PlayStoryTrack(true)"}, "one", "after"},
        // No such chapter: no jump, the story moves on after the branch.
        {"Two", "t1", {}, "one", "after"},
        // The target chapter exists but holds nothing to play from: the story stays there.
        {"silent",
         "",
         {"OpenStoryTrack(dir/s.mp3)", "SeekStoryTrack(0)", "PlayStoryTrack(true)"},
         "silent",
         "-"},
        {"notrack", "x", {}, "notrack", "-"},
        {"broken", "y", {"OpenStoryTrack(dir/missing.mp3)"}, "broken", "-"},
    };
    for (const auto& c : cases) {
        StoryFolder dir;
        RecordingStory story;
        story.failingTracks = {"dir/missing.mp3"};
        ASSERT_TRUE(LoadAndStart(story, dir, GotoStory(Goto(c.chapter, c.event))));
        story.folder = dir.Dir();
        // Ticks through intro and the unnamed marker so that the branch is current before it
        // closes at 2.
        Steps(story, {"@0.5", "@0.7", "@1"});
        ASSERT_EQ(story.EventName(), "b");
        Calls expected{"@2", "PlayEndSound()"};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        expected.push_back("ClearKeyDisplay()");
        EXPECT_EQ(Steps(story, {"@2"}), expected) << c.chapter << "/" << c.event;
        EXPECT_EQ(story.ChapterName(), c.chapterAfter) << c.chapter << "/" << c.event;
        EXPECT_EQ(story.EventName(), c.eventAfter) << c.chapter << "/" << c.event;
    }
}

// With no key, the second choice jumps back to q: the track is sought to 1 and the start sound
// plays again at the next @1. Answering Y then lets the story go on to 'after'.
TEST(Goto, BackToItsOwnBranchAsksTheQuestionAgain) {
    StoryFolder dir;
    RecordingStory story;
    ASSERT_TRUE(
        LoadAndStart(story, dir,
                     OneChapter(Event("q", "branch", "1", "2",
                                      "<choice><input>Y</input>" + resume + "</choice><choice>" +
                                          Goto("", "q") + "</choice>") +
                                Event("after", "marker", "3"))));
    EXPECT_EQ(Steps(story, {"@1", "@2", "@1", "key Y", "@2"}),
              (Calls{"@1", "ClearKeyDisplay()", "PlayStartSound()", "@2", "PlayEndSound()",
                     "SeekStoryTrack(1)", "PlayStoryTrack(true)", "ClearKeyDisplay()", "@1",
                     "ClearKeyDisplay()", "PlayStartSound()", "key Y: accepted", "@2",
                     "PlayEndSound()", "ClearKeyDisplay()"}));
    EXPECT_EQ(story.EventName(), "after");
}

// The aux sound starts before the new chapter's track is opened. The jump lands on t1, the first
// event of chapter two.
TEST(Goto, APlayBeforeAJumpSoundsOnWhileTheTrackResumes) {
    StoryFolder dir;
    RecordingStory story;
    ASSERT_TRUE(LoadAndStart(story, dir, GotoStory(Play("sfx/door.mp3") + Goto("two", ""))));
    story.folder = dir.Dir();
    Steps(story, {"@0.5", "@0.7", "@1"});
    EXPECT_EQ(Steps(story, {"@2"}),
              (Calls{"@2", "PlayEndSound()", "PlayAuxSound(dir/sfx/door.mp3, true)",
                     "OpenStoryTrack(dir/two.mp3)", "SeekStoryTrack(0)", "PlayStoryTrack(true)",
                     "ClearKeyDisplay()"}));
    EXPECT_EQ(story.EventName(), "t1");
}

TEST(TakeInput, KeepsBytesAsTheyCome) {
    // A key beyond ASCII arrives as its UTF-8 bytes and matches only the same bytes.
    EXPECT_EQ(
        CloseBranch("<choice><input>\xC3\x84</input>" + Play("ae.mp3") + "</choice>", "\xC3\x84"),
        (Calls{"PlayAuxSound(dir/ae.mp3, true)"}));
    // The input and the key differ in one byte and nothing is played, so bytes are compared
    // exactly as they came.
    EXPECT_EQ(
        CloseBranch("<choice><input>\xC3\xA4</input>" + Play("ae.mp3") + "</choice>", "\xC3\x84"),
        (Calls{}));
}

} // namespace
