#include "SimTool.h"
#include "StoryFixture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// A timed branch (key A plays a door sound that pauses the track; no key jumps to chapter
// 'two'), then a waiting branch whose key B ends the story.
const char* const kStory =
    "<story fileversion='1'>\n"
    "<options><event_startsound>s.wav</event_startsound><event_endsound>s.wav</event_endsound>"
    "<event_keypresssound>s.wav</event_keypresssound></options>\n"
    "<chapter name='one'><mediatrack><audiofile>a.wav</audiofile></mediatrack>\n"
    "<event name='ask'><timestart>2</timestart><timefinish>4</timefinish><type>branch</type>"
    "<choice><input>A</input><action type='play' mfile='door.wav'/><action type='resume'/>"
    "</choice><choice><input>TIMEOUT</input><action type='goto' chapternodename='two'/></choice>"
    "</event>\n"
    "<event name='wait'><timestart>6</timestart><timefinish>pause</timefinish><type>branch</type>"
    "<choice><input>B</input><action type='die'/></choice></event>\n"
    "</chapter>\n"
    "<chapter name='two'><mediatrack><audiofile>b.wav</audiofile></mediatrack>"
    "<event name='m'><timestart>1</timestart><type>marker</type></event></chapter>\n"
    "</story>\n";

class SimTest : public ::testing::Test {
protected:
    SimTest() {
        script = dir.Write("story.xml", kStory);
        dir.Sine("a.wav", 20);
        dir.Sine("b.wav", 3);
        dir.Sine("s.wav", 0.2);
        dir.Sine("door.wav", 1);
    }

    std::string Run(std::vector<std::string> arguments, int expectedStatus = 0) {
        arguments.insert(arguments.begin(), script);
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(RunSimTool(arguments, out, err), expectedStatus) << err.str();
        return out.str();
    }

    StoryFixture dir;
    std::string script;
};

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line + "\n";
    }
    return text;
}

TEST_F(SimTest, TimedBranchAuxPauseWaitingBranchAndDie) {
    // The end sound, shorter than the door, ends first and resumes the track (the channels
    // resume on any short sound's end), so story time runs 0.2 s behind wall time after it.
    // Key B comes at the time of a tick, and before it: that tick already closes the branch.
    EXPECT_EQ(
        Run({"--key", "3=a", "--key", "8=B"}),
        Lines({"    wall    story",
               "    0.00     0.00  Play " + script,
               "    0.00     0.00    StopPlayback()",
               "    0.00     0.00    OpenStartSound(s.wav) -> true",
               "    0.00     0.00    OpenEndSound(s.wav) -> true",
               "    0.00     0.00    OpenKeyPressSound(s.wav) -> true",
               "    0.00     0.00    OpenStoryTrack(a.wav) -> true",
               "    0.00     0.00    SeekStoryTrack(0)",
               "    0.00     0.00    PlayStoryTrack(true)",
               "    2.00     2.00  tick: event 'ask' opens until 4 s",
               "    2.00     2.00    ClearKeyDisplay()",
               "    2.00     2.00    PlayStartSound()",
               "    3.00     2.90  key A: accepted",
               "    3.00     2.90    PlayKeyPressSound()",
               "    4.00     4.00  tick: event 'ask' closes with key A; next: event 'wait' at 6 s",
               "    4.00     4.00    PlayEndSound()",
               "    4.00     4.00    PlayAuxSound(door.wav, true) -> true",
               "    4.00     4.00    ClearKeyDisplay()",
               "    4.20     4.00  a sound ended: the main track resumes",
               "    6.20     6.00  tick: event 'wait' opens and waits for a key",
               "    6.20     6.00    ClearKeyDisplay()",
               "    6.20     6.00    PlayStartSound()",
               "    6.20     6.00    PlayStoryTrack(false)",
               "    8.00     6.00  key B: accepted",
               "    8.00     6.00    PlayStoryTrack(true)",
               "    8.00     6.00    PlayKeyPressSound()",
               "    8.00     6.00  tick: event 'wait' closes with key B; no event left",
               "    8.00     6.00    PlayEndSound()",
               "    8.00     6.00    StopPlayback()",
               "    8.00     6.00    the story has ended: back to idle",
               "    8.00     6.00    ClearKeyDisplay()",
               "    8.00          stopped: the story stopped itself (die) at event 'wait'"}));
}

// The timed window of 2 s closes after 2 s of wall time at 2x, held silent at its finish, and
// after 4 s with more time to answer twice.
TEST_F(SimTest, SpeedAndMoreTimeShowTheWindowsInWallTime) {
    struct Row {
        std::vector<std::string> options;
        std::vector<std::string> lines;
    };
    const std::vector<Row> rows = {
        {{"--speed", "2"},
         {"    1.00     2.00  tick: event 'ask' opens until 4 s",
          "    2.00     4.00  tick: the track holds at 4 s: the time to answer has not yet passed",
          "    3.00     4.00  tick: event 'ask' closes with no key; now in chapter 'two'",
          "    3.50     1.00  tick: event 'm' (marker) passes"}},
        {{"--more-time", "2"},
         {"    2.00     2.00  tick: event 'ask' opens until 4 s",
          "    4.00     4.00  tick: the track holds at 4 s: the time to answer has not yet passed",
          "    6.00     4.00  tick: event 'ask' closes with no key; now in chapter 'two'"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.options[0]);
        std::vector<std::string> arguments = row.options;
        arguments.insert(arguments.end(), {"--until", "12"});
        const std::string timeline = Run(arguments);
        std::size_t at = 0;
        for (const std::string& line : row.lines) {
            at = timeline.find(line, at);
            EXPECT_NE(at, std::string::npos) << line << "\n" << timeline;
        }
    }
}

TEST_F(SimTest, NoKeyTakesTheTimeoutGotoToTheLastChapterAndItsEnd) {
    const std::string timeline = Run({});
    EXPECT_NE(timeline.find("    4.00     4.00  tick: event 'ask' closes with no key; now in "
                            "chapter 'two'; next: event 'm' at 1 s\n"
                            "    4.00     4.00    PlayEndSound()\n"
                            "    4.00     4.00    OpenStoryTrack(b.wav) -> true\n"
                            "    4.00     4.00    SeekStoryTrack(0)\n"
                            "    4.00     4.00    PlayStoryTrack(true)\n"
                            "    4.00     4.00    ClearKeyDisplay()\n"
                            "    5.00     1.00  tick: event 'm' (marker) passes; no event left\n"
                            "    7.00     2.90  the main track ends at 3 s\n"
                            "    7.00     2.90  the story has ended: back to idle\n"
                            "    7.00          ended: the end of the last chapter\n"),
              std::string::npos)
        << timeline;
}

TEST_F(SimTest, RefusedKeysAbortAndUntil) {
    const std::string timeline = Run({"--key", "1=Sp", "--until", "1.5"});
    EXPECT_NE(timeline.find("    1.00     0.90  key Sp: refused\n"
                            "    1.00     0.90    beep\n"
                            "    1.50          stopped at --until: 1.50 s\n"),
              std::string::npos)
        << timeline;
    // After Esc the window is idle: the key for the open branch no longer reaches the story.
    const std::string aborted = Run({"--key", "2.5=Esc", "--key", "3=A"});
    EXPECT_NE(aborted.find("    2.50     2.40  key Esc: abort\n"
                           "    3.00     2.40  key A: refused\n"
                           "    3.00     2.40    beep\n"
                           "    3.00          stopped: aborted with Esc\n"),
              std::string::npos)
        << aborted;
}

// The player's channels refuse a file that is empty, shorter than any sound or unreadable, so
// the track does not open even with a length given; a readable file of unknown kind plays for
// the default length.
TEST_F(SimTest, TrackLengthsFromOptionsRefusedFilesAndUnknownKinds) {
    const std::string script2 = dir.Write(
        "two.xml", "<story fileversion='1'><options/><chapter name='c'><mediatrack><audiofile>"
                   "t.wav</audiofile></mediatrack></chapter></story>");
    const std::string refused = "    0.00     0.00    OpenStoryTrack(t.wav) -> false\n";
    const std::string stands = "    0.00          stands still: chapter 'c' cannot start: Failed "
                               "to load media file '" +
                               dir.Path("t.wav") + "'.\n";
    const struct {
        const char* what;
        std::string bytes;
        bool locked;
        std::vector<std::string> options;
        std::string shows;
    } cases[] = {
        {"unknown kind",
         "not a sound the length reader knows",
         false,
         {},
         "   60.00    59.90  the main track ends at 60 s\n"},
        {"unknown kind, length given",
         "not a sound the length reader knows",
         false,
         {"--length", "t.wav=2.5"},
         "    2.50     2.40  the main track ends at 2.5 s\n"},
        {"empty", "", false, {}, refused},
        {"empty, length given", "", false, {"--length", "t.wav=2.5"}, stands},
        {"eleven bytes", std::string(11, 'x'), false, {}, stands},
        {"unreadable",
         StoryFixture::Read(dir.Path("a.wav")),
         true,
         {"--length", "t.wav=2.5"},
         stands},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string track = dir.Write("t.wav", c.bytes);
        if (c.locked) {
            std::filesystem::permissions(track, std::filesystem::perms::none);
            if (::access(track.c_str(), R_OK) == 0) {
                continue; // run with the right to read everything
            }
        }
        std::vector<std::string> arguments{script2};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        std::ostringstream out;
        std::ostringstream err;
        ASSERT_EQ(RunSimTool(arguments, out, err), 0);
        EXPECT_NE(out.str().find(c.shows), std::string::npos) << out.str();
        std::filesystem::remove(track);
    }
}

TEST_F(SimTest, AStoryThatCannotStartStandsStill) {
    struct Case {
        const char* script;
        std::string end;
    };
    const Case cases[] = {
        {"<story fileversion='1'><options/></story>",
         "stands still: the story cannot start: chapter node not found in xml file"},
        {"<story fileversion='1'><options/><chapter name='c'><mediatrack><audiofile>gone.wav"
         "</audiofile></mediatrack></chapter></story>",
         "stands still: chapter 'c' cannot start: Failed to load media file '" + dir.Dir() +
             "/gone.wav'."},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(RunSimTool({dir.Write("start.xml", c.script)}, out, err), 0);
        EXPECT_NE(out.str().find("    0.00          " + c.end + "\n"), std::string::npos)
            << out.str();
    }
}

// A key text the window never sends is refused before the run, with the text it sends for
// that key; the texts it sends reach the player as they are written.
TEST_F(SimTest, KeyTextsTheWindowSendsOrAHint) {
    const struct {
        const char* key;
        const char* meant; // "" for a key the window sends; null for one refused without a hint
    } cases[] = {
        {"Space", "Sp"},
        {"space", "Sp"},
        {"sp", "Sp"},
        {"Enter", "Cr"},
        {"Return", "Cr"},
        {"Escape", "Esc"},
        {"ctrl-alt-n", "Ctrl+Alt+N"},
        {"Page Up", "PageUp"},
        {"f5", "F5"},
        {"AB", nullptr},
        {"Shift+A", nullptr},
        {"Sp", ""},
        {"Cr", ""},
        {"a", ""},
        {"?", ""},
        {"\xC3\xA9", ""},
        {"Esc", ""},
        {"Ctrl+Alt+P", ""},
        {"F1", ""},
        {"F5", ""},
        {"Left", ""},
        {"Right", ""},
        {"PageUp", ""},
        {"PageDown", ""},
        {"Ctrl+Up", ""},
        {"ctrl up", "Ctrl+Up"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        std::ostringstream out;
        std::ostringstream err;
        const int status =
            RunSimTool({script, "--key", std::string("3=") + c.key, "--until", "3.5"}, out, err);
        if (c.meant != nullptr && *c.meant == '\0') {
            EXPECT_EQ(status, 0) << err.str();
            EXPECT_NE(out.str().find("    3.00     2.90  key "), std::string::npos) << out.str();
            continue;
        }
        EXPECT_EQ(status, 2);
        EXPECT_EQ(out.str(), "");
        const std::string hint =
            c.meant != nullptr ? std::string(" (did you mean '") + c.meant + "'?)" : "";
        EXPECT_EQ(err.str().rfind("morvane-sim: --key 3=" + std::string(c.key) +
                                      ": the window sends no key '" + c.key + "'" + hint +
                                      "; a key is one character (A, 1, ?, ...) or one of Sp, Cr, "
                                      "Esc, Ctrl+Alt+N, Ctrl+Alt+P, F1, F5, Left, Right, PageUp, "
                                      "PageDown, Ctrl+Up, Ctrl+Down, F2, F3\n",
                                  0),
                  0u)
            << err.str();
    }
}

TEST_F(SimTest, LoadFailureAndBadArguments) {
    const std::string broken = dir.Write("broken.xml", "<story/>");
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunSimTool({broken}, out, err), 1);
    EXPECT_NE(out.str().find("load failed: options node not found in xml file"), std::string::npos);
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{},
                                               {script, "--key", "A"},
                                               {script, "--key", "x=A"},
                                               {script, "--until", "-1"},
                                               {script, "--random", "3"},
                                               {script, "--explore", "--key", "1=A"},
                                               {script, "--frobnicate"}}) {
        EXPECT_EQ(RunSimTool(arguments, out, err), 2) << arguments.size();
    }
}

} // namespace

namespace {

// The listening controls reach the player as the window sends them: a pause holds the story
// clock, Left goes back no further than the chapter's start, and a key typed while paused
// resumes before the story hears it.
TEST_F(SimTest, ListeningControlsHoldAndMoveTheTrack) {
    const std::string timeline = Run({"--key", "1=F5", "--key", "4=F5", "--key", "4.5=Left",
                                      "--key", "7.5=F5", "--key", "8=a", "--until", "9"});
    for (const char* expected : {
             "    1.00     0.90  key F5: pause or resume\n"
             "    1.00     0.90    paused\n",
             "    4.00     0.90  key F5: pause or resume\n"
             "    4.00     0.90    resumed\n",
             "    4.50     1.40  key Left: back 5 s, the track to 0 s\n",
             "    6.50     2.00  tick: event 'ask' opens until 4 s\n",
             "    7.50     2.90    paused\n",
             "    8.00     2.90  key A: accepted\n"
             "    8.00     2.90    resumed\n"
             "    8.00     2.90    PlayKeyPressSound()\n",
             "    9.00     4.00  tick: event 'ask' closes with key A",
         }) {
        EXPECT_NE(timeline.find(expected), std::string::npos) << expected << "\n" << timeline;
    }
}

} // namespace

namespace {

// A run keeps its place as the player does, and the next one continues from it.
TEST_F(SimTest, StateKeepsThePlaceAndContinueStartsThere) {
    const std::string state = dir.Path("state");
    // Key A at 3 s: the door sound at 4 s, then the waiting branch at 6 s; the run ends there.
    Run({"--state", state, "--key", "3=a", "--until", "9"});
    const std::string continued = Run({"--state", state, "--continue", "--until", "1"});
    EXPECT_NE(continued.find("  Continue " + script + "\n"), std::string::npos) << continued;
    EXPECT_NE(continued.find("    SeekStoryTrack(4"), std::string::npos) << continued;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunSimTool({script, "--continue"}, out, err), 2);
    EXPECT_NE(err.str().find("--continue needs --state"), std::string::npos) << err.str();
}

} // namespace

namespace {

// Besides the 100 ms clock, a tick comes at the moment the current event starts or an open
// branch's window ends, as in the player: events off the clock's grid act on time.
TEST_F(SimTest, TicksComeWhenAnEventIsDueOffTheClocksGrid) {
    const std::string offGrid = dir.Write(
        "offgrid.xml",
        "<story fileversion='1'><options><event_startsound>s.wav</event_startsound>"
        "<event_endsound>s.wav</event_endsound><event_keypresssound>s.wav</event_keypresssound>"
        "</options>\n"
        "<chapter name='one'><mediatrack><audiofile>a.wav</audiofile></mediatrack>\n"
        "<event name='m'><timestart>1.23</timestart><type>marker</type></event>\n"
        "<event name='b'><timestart>2.37</timestart><timefinish>2.58</timefinish>"
        "<type>branch</type></event>\n"
        "</chapter></story>\n");
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(RunSimTool({offGrid, "--until", "3"}, out, err), 0) << err.str();
    EXPECT_NE(out.str().find(Lines({
                  "    1.23     1.23  tick: event 'm' (marker) passes; next: event 'b' at 2.37 s",
                  "    2.37     2.37  tick: event 'b' opens until 2.58 s",
                  "    2.37     2.37    ClearKeyDisplay()",
                  "    2.37     2.37    PlayStartSound()",
                  "    2.58     2.58  tick: event 'b' closes with no key; no event left",
              })),
              std::string::npos)
        << out.str();
}

} // namespace
