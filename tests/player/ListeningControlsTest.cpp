// Pause, Back and Forward, the spoken help and the refusal beep, on simulated time.
#include "PlayerFixture.h"

#include <filesystem>
#include <functional>

namespace {

// Chapter one (30 s): a marker at 1 s; a timed branch 10..14 s where Y goes to chapter two; a
// waiting branch at 20 s where P plays a 0.5 s sound that holds the story and N dies; a marker
// at 29 s. Chapter two (10 s) has only a marker past its end.
constexpr const char* kWalk = R"(
  <chapter name="one">
    <mediatrack><audiofile>one.mp3</audiofile></mediatrack>
    <event name="m"><timestart>1</timestart><type>marker</type></event>
    <event name="t">
      <timestart>10</timestart><timefinish>14</timefinish><type>branch</type>
      <choice><input>Y</input><action type="goto" chapternodename="two"/></choice>
    </event>
    <event name="w">
      <timestart>20</timestart><timefinish>pause</timefinish><type>branch</type>
      <choice><input>P</input><action type="play" mfile="bell.mp3"/></choice>
      <choice><input>N</input><action type="die"/></choice>
    </event>
    <event name="after"><timestart>29</timestart><type>marker</type></event>
  </chapter>
  <chapter name="two">
    <mediatrack><audiofile>two.mp3</audiofile></mediatrack>
    <event name="late"><timestart>30</timestart><type>marker</type></event>
  </chapter>
)";

// A waiting branch at 8 s whose R goes back to the branch itself.
constexpr const char* kLoop = R"(
  <chapter name="one">
    <mediatrack><audiofile>one.mp3</audiofile></mediatrack>
    <event name="m"><timestart>1</timestart><type>marker</type></event>
    <event name="ask">
      <timestart>8</timestart><timefinish>pause</timefinish><type>branch</type>
      <choice><input>R</input><action type="goto" eventnodename="ask"/></choice>
    </event>
  </chapter>
)";

class ListeningControls : public PlayerFixture {
protected:
    void SetUp() override {
        AddCues();
        walk = AddStory("Walk", kWalk);
        AddSound("Stories/Walk/one.mp3", 30000);
        AddSound("Stories/Walk/two.mp3", 10000);
        AddSound("Stories/Walk/bell.mp3", 500);
        loop = AddStory("Loop", kLoop);
        AddSound("Stories/Loop/one.mp3", 30000);
        Open();
    }

    // The five channels the story plays on.
    std::vector<SimulatedChannel*> StorySounds() const {
        return {track, aux, startSound, endSound, keySound};
    }
    bool CuePlaying(const std::string& file) const {
        return cue->Mode() == ChannelMode::Playing && cue->Path().ends_with(file);
    }

    std::string walk;
    std::string loop;
};

// ---------------------------------------------------------------------------------------------
// Pause and resume

TEST_F(ListeningControls, PauseHoldsEverySoundingChannelAndTheClockThenResumesEachWhereItStood) {
    struct Case {
        const char* name;
        std::function<void()> reach;
        int sounding; // story channels playing when the pause comes
    };
    const std::vector<Case> cases = {
        {"timed branch open, start and key-press sounds playing",
         [&] {
             Play(10000);
             Key("y");
             Play(300);
         },
         3},
        {"end sound after a branch", [&] { Play(14300); }, 2},
        {"aux sound holding the story, with the three event sounds",
         [&] {
             Play(20000);
             Key("p");
             Play(300);
         },
         4},
        {"waiting branch with its start sound", [&] { Play(20300); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(walk);
        c.reach();
        view.Clear();
        struct Before {
            ChannelMode mode;
            int position;
        };
        std::vector<Before> before;
        int sounding = 0;
        for (SimulatedChannel* channel : StorySounds()) {
            before.push_back({channel->Mode(), channel->Position()});
            sounding += channel->Mode() == ChannelMode::Playing ? 1 : 0;
        }
        ASSERT_EQ(sounding, c.sounding);
        const auto* event = player->Story().Event();
        const bool branchOpen = player->Story().BranchOpen();

        Control(PlayerControl::PauseResume);
        EXPECT_TRUE(player->Paused());
        EXPECT_EQ(view.pausedShown, std::vector<bool>{true});
        EXPECT_TRUE(CuePlaying("Cues/Pause.wav"));
        Play(5000); // longer than any sound left or window still open
        for (std::size_t i = 0; i < before.size(); ++i) {
            SCOPED_TRACE(i);
            const ChannelMode held =
                before[i].mode == ChannelMode::Playing ? ChannelMode::Paused : before[i].mode;
            EXPECT_EQ(StorySounds()[i]->Mode(), held);
            EXPECT_EQ(StorySounds()[i]->Position(), before[i].position);
        }
        EXPECT_EQ(player->Story().Event(), event);
        EXPECT_EQ(player->Story().BranchOpen(), branchOpen);
        EXPECT_EQ(view.time, -1) << "the clock ran while paused";
        EXPECT_TRUE(player->Playing());

        Control(PlayerControl::PauseResume);
        EXPECT_FALSE(player->Paused());
        EXPECT_EQ(view.pausedShown, (std::vector<bool>{true, false}));
        EXPECT_TRUE(CuePlaying("Cues/Resume.wav"));
        for (std::size_t i = 0; i < before.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(StorySounds()[i]->Mode(), before[i].mode);
            EXPECT_EQ(StorySounds()[i]->Position(), before[i].position);
        }
        Play(100);
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (before[i].mode == ChannelMode::Playing) {
                EXPECT_EQ(StorySounds()[i]->Position(), before[i].position + 100) << i;
            }
        }
        EXPECT_TRUE(view.messages.empty());
    }
}

TEST_F(ListeningControls, PauseWhileIdleDoesNothing) {
    Control(PlayerControl::PauseResume);
    Start(walk);
    Play(1000);
    player->Abort();
    view.Clear();
    Control(PlayerControl::PauseResume);
    EXPECT_FALSE(player->Paused());
    EXPECT_TRUE(view.pausedShown.empty());
    EXPECT_TRUE(view.cues.empty());
    EXPECT_EQ(track->Mode(), ChannelMode::Stopped);
}

TEST_F(ListeningControls, StoryKeyWhilePausedResumesAndIsAnswered) {
    Start(walk);
    Play(20000); // the waiting branch
    Control(PlayerControl::PauseResume);
    ASSERT_TRUE(player->Paused());
    EXPECT_TRUE(Key("x"));
    EXPECT_FALSE(player->Paused());
    EXPECT_FALSE(view.Paused());
    EXPECT_EQ(view.key, "X");
    EXPECT_EQ(track->Mode(), ChannelMode::Playing);
    Play(100);
    EXPECT_FALSE(player->Story().BranchOpen());
    EXPECT_EQ(player->Story().EventStart(), 29.0f) << "the branch was answered and passed";
}

TEST_F(ListeningControls, AbortWhilePausedStopsAsUsual) {
    Start(walk);
    Play(3000);
    Control(PlayerControl::PauseResume);
    player->Abort();
    queue.DeliverAll();
    EXPECT_FALSE(player->Playing());
    EXPECT_FALSE(player->Paused());
    EXPECT_FALSE(view.playing);
    EXPECT_FALSE(view.Paused());
    for (SimulatedChannel* channel : StorySounds())
        EXPECT_NE(channel->Mode(), ChannelMode::Paused);
    Play(1000);
    EXPECT_EQ(track->Mode(), ChannelMode::Stopped);
    EXPECT_EQ(track->Position(), 3000);
}

// A sound that ended just before the pause must not resume the track behind the listener.
TEST_F(ListeningControls, AuxEndReportWhilePausedWaitsForTheResume) {
    Start(walk);
    Play(20000);
    Key("p");
    Play(100);
    ASSERT_EQ(aux->Mode(), ChannelMode::Playing);
    ASSERT_EQ(track->Mode(), ChannelMode::Paused);
    audio.Advance(500); // the 0.5 s sound ends; its report is on its way
    Control(PlayerControl::PauseResume);
    queue.DeliverAll();
    Play(2000);
    EXPECT_EQ(track->Mode(), ChannelMode::Paused);
    EXPECT_EQ(track->Position(), 20100);

    Control(PlayerControl::PauseResume);
    EXPECT_EQ(track->Mode(), ChannelMode::Playing);
    Play(100);
    EXPECT_EQ(track->Position(), 20200);
}

// ---------------------------------------------------------------------------------------------
// Back and Forward

constexpr int kBeep = -1;    // no move, the refusal beep
constexpr int kNothing = -2; // no move, no sound

TEST_F(ListeningControls, BackAndForwardStayWithinThePassageAndBeforeTheNextEvent) {
    struct Case {
        const char* name;
        std::function<void()> reach;
        int back;    // the track position after Back (ms), or kBeep / kNothing
        int forward; // after Forward
    };
    const auto afterGoto = [&] {
        Start(walk);
        Play(11000);
        Key("y");
        Play(3000); // the window closes at 14 s and Y goes to chapter two
    };
    const std::vector<Case> cases = {
        {"early in a passage",
         [&] {
             Start(walk);
             Play(4000);
         },
         1000, 9000},
        {"mid passage",
         [&] {
             Start(walk);
             Play(7000);
         },
         2000, 10000},
        {"timed branch open",
         [&] {
             Start(walk);
             Play(11000);
         },
         6000, 14000},
        {"waiting branch",
         [&] {
             Start(walk);
             Play(21000);
         },
         15000, kBeep},
        {"aux sound holding the story",
         [&] {
             Start(walk);
             Play(20000);
             Key("p");
             Play(100);
         },
         kBeep, kBeep},
        {"idle",
         [&] {
             Start(walk);
             Play(4000);
             player->Abort();
         },
         kNothing, kNothing},
        {"just after a goto into another chapter", afterGoto, kBeep, 5000},
        {"2 s after a goto into another chapter",
         [&] {
             afterGoto();
             Play(2000);
         },
         0, 7000},
        {"near the track's end",
         [&] {
             afterGoto();
             Play(8000);
         },
         3000, 10000},
        {"a branch a goto led back to",
         [&] {
             Start(loop);
             Play(8000);
             Key("r");
             Play(200);
         },
         8000, kBeep},
    };
    for (const Case& c : cases) {
        for (const PlayerControl control : {PlayerControl::Back, PlayerControl::Forward}) {
            const bool back = control == PlayerControl::Back;
            SCOPED_TRACE(std::string(c.name) + (back ? ", Back" : ", Forward"));
            const int expected = back ? c.back : c.forward;
            c.reach();
            queue.DeliverAll();
            const int position = track->Position();
            const std::string path = track->Path();
            const auto* event = player->Story().Event();
            const bool branchOpen = player->Story().BranchOpen();
            const bool awaiting = player->Story().AwaitingInput();
            view.Clear();

            Control(control);
            EXPECT_EQ(track->Path(), path);
            EXPECT_EQ(player->Story().Event(), event);
            EXPECT_EQ(player->Story().BranchOpen(), branchOpen);
            EXPECT_EQ(player->Story().AwaitingInput(), awaiting);
            EXPECT_EQ(view.bells, 0);
            if (expected < 0) {
                EXPECT_EQ(track->Position(), position);
                EXPECT_EQ(view.cues, expected == kBeep ? std::vector<PlayerCue>{PlayerCue::Beep}
                                                       : std::vector<PlayerCue>{});
                continue;
            }
            EXPECT_EQ(track->Position(), expected);
            EXPECT_TRUE(view.cues.empty());
            EXPECT_FLOAT_EQ(view.time, expected / 1000.0f);
            // From there the track goes on, or stands at its end; it never starts over.
            Play(100);
            EXPECT_GE(track->Position(), expected);
            EXPECT_LE(track->Position(), expected + 100);
        }
    }

    // Forward onto the track's end: the story runs out there, as it would have on its own.
    afterGoto();
    Play(8000);
    view.Clear();
    Control(PlayerControl::Forward);
    Play(100);
    EXPECT_FALSE(player->Playing());
    EXPECT_EQ(view.cues, std::vector<PlayerCue>{PlayerCue::Ended});
    EXPECT_TRUE(view.messages.empty());
}

// Back at a waiting branch replays what leads up to it; the track then stands there again
// with the branch still open, and Forward moves only within that replay.
TEST_F(ListeningControls, BackAtAWaitingBranchReplaysUpToItAndWaitsAgain) {
    Start(walk);
    Play(21000);
    ASSERT_TRUE(player->Story().AwaitingInput());
    ASSERT_EQ(track->Position(), 20000);

    Control(PlayerControl::Back);
    EXPECT_EQ(track->Position(), 15000);
    EXPECT_EQ(track->Mode(), ChannelMode::Playing);
    Play(1000);
    Control(PlayerControl::Back); // not before the passage began when the timed branch closed
    EXPECT_EQ(track->Position(), 14000);
    Control(PlayerControl::Forward);
    EXPECT_EQ(track->Position(), 19000);
    Control(PlayerControl::Forward);
    EXPECT_EQ(track->Position(), 20000);
    EXPECT_NE(track->Mode(), ChannelMode::Playing);
    view.Clear();
    Control(PlayerControl::Forward);
    EXPECT_EQ(track->Position(), 20000);
    EXPECT_EQ(view.Count(PlayerCue::Beep), 1);

    Control(PlayerControl::Back);
    Play(6000); // the replay ends where the branch stood, and the track waits there
    EXPECT_EQ(track->Position(), 20000);
    EXPECT_EQ(track->Mode(), ChannelMode::Paused);
    EXPECT_TRUE(player->Story().AwaitingInput());
    EXPECT_TRUE(player->Playing());
    EXPECT_TRUE(view.messages.empty());

    // A key during a replay answers the branch; the track goes on from where the replay stood.
    Control(PlayerControl::Back);
    Play(1000);
    EXPECT_TRUE(Key("x"));
    EXPECT_EQ(track->Mode(), ChannelMode::Playing);
    Play(100);
    EXPECT_EQ(track->Position(), 16100);
    EXPECT_FALSE(player->Story().BranchOpen());
    Play(5000);
    EXPECT_EQ(track->Mode(), ChannelMode::Playing) << "the old replay must not pause it";
}

// ---------------------------------------------------------------------------------------------
// The spoken help

TEST_F(ListeningControls, HelpHoldsThePlayingStoryUntilItEndsOrIsStopped) {
    struct Case {
        const char* name;
        std::function<void()> stop;
    };
    const std::vector<Case> cases = {
        {"runs out", [&] { Play(3000); }},
        {"a key",
         [&] {
             EXPECT_TRUE(
                 player->Press({"X", false, false, false, "x"}, KeyFocus::StoryList).consumed);
         }},
        {"F1 again", [&] { Control(PlayerControl::Help); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(walk);
        Play(5000);
        Control(PlayerControl::Help);
        EXPECT_TRUE(player->HelpPlaying());
        EXPECT_TRUE(CuePlaying("Help.mp3"));
        Play(1000);
        EXPECT_EQ(track->Mode(), ChannelMode::Paused);
        EXPECT_EQ(track->Position(), 5000);

        c.stop();
        EXPECT_FALSE(player->HelpPlaying());
        EXPECT_NE(cue->Mode(), ChannelMode::Playing);
        EXPECT_EQ(track->Mode(), ChannelMode::Playing);
        EXPECT_EQ(track->Position(), 5000);
        EXPECT_EQ(player->State(), PlayerState::Playing);
    }

    // While idle it plays alone, and F1 stops it.
    player->Abort();
    Control(PlayerControl::Help);
    EXPECT_TRUE(CuePlaying("Help.mp3"));
    Control(PlayerControl::Help);
    EXPECT_NE(cue->Mode(), ChannelMode::Playing);
    EXPECT_FALSE(player->HelpPlaying());
    EXPECT_EQ(track->Mode(), ChannelMode::Stopped);
}

// ---------------------------------------------------------------------------------------------
// The refusal beep

TEST_F(ListeningControls, RefusalBeepPlaysItsCueOrRingsTheBell) {
    struct Case {
        const char* name;
        bool cueChannel;
        bool cueFile;
        bool bell;
    };
    const std::vector<Case> cases = {
        {"no cue channel", false, true, true},
        {"no cue file", true, false, true},
        {"cue channel and file", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(appFolder + "Cues");
        if (c.cueFile)
            AddCues();
        Open({.settingsPath = "", .cueChannel = c.cueChannel});
        view.Clear();
        EXPECT_FALSE(Key("y")); // refused while idle
        EXPECT_EQ(view.bells, c.bell ? 1 : 0);
        EXPECT_EQ(view.cues, std::vector<PlayerCue>{PlayerCue::Beep});
        if (c.cueChannel) {
            EXPECT_EQ(CuePlaying("Cues/Beep.wav"), !c.bell);
        }
    }
}

} // namespace
