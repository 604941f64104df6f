// The extra tick: due when the current event's start, or an open timed branch's finish, arrives
// on the track, besides the 100 ms clock. Everything here runs on simulated time.
#include "PlayerFixture.h"
#include "StoryTime.h"

#include <tinyxml.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

// Chapter one (20 s): a marker at 0.834 s; a timed branch 1.5..2.2 s; two markers sharing
// 2.9 s; a branch at 3.6 s that waits for a key; a marker far ahead at 19 s. Chapter two
// (10 s): a marker at 0.75 s. Times off the 100 ms grid, so that only the extra tick meets
// them, and each less than the cap after the one before.
constexpr const char* kTimes = R"(
  <chapter name="one">
    <mediatrack><audiofile>one.mp3</audiofile></mediatrack>
    <event name="m"><timestart>0.834</timestart><type>marker</type></event>
    <event name="t"><timestart>1.5</timestart><timefinish>2.2</timefinish><type>branch</type></event>
    <event name="a"><timestart>2.9</timestart><type>marker</type></event>
    <event name="b"><timestart>2.9</timestart><type>marker</type></event>
    <event name="w">
      <timestart>3.6</timestart><timefinish>pause</timefinish><type>branch</type>
      <choice><input>Y</input><action type="resume"/></choice>
    </event>
    <event name="far"><timestart>19</timestart><type>marker</type></event>
  </chapter>
  <chapter name="two">
    <mediatrack><audiofile>two.mp3</audiofile></mediatrack>
    <event name="late"><timestart>0.75</timestart><type>marker</type></event>
  </chapter>
)";

// A waiting branch at 0.5 s whose P plays a sound that holds the track.
constexpr const char* kHold = R"(
  <chapter name="hold">
    <mediatrack><audiofile>one.mp3</audiofile></mediatrack>
    <event name="ask">
      <timestart>0.5</timestart><timefinish>pause</timefinish><type>branch</type>
      <choice><input>P</input><action type="play" mfile="bell.mp3"/></choice>
    </event>
    <event name="later"><timestart>5</timestart><type>marker</type></event>
  </chapter>
)";

class NextTick : public PlayerFixture {
protected:
    void SetUp() override {
        AddCues();
        times = AddStory("Times", kTimes);
        AddSound("Stories/Times/one.mp3", 20000);
        AddSound("Stories/Times/two.mp3", 10000);
        hold = AddStory("Hold", kHold);
        AddSound("Stories/Hold/one.mp3", 20000);
        AddSound("Stories/Hold/bell.mp3", 500);
        Open();
    }

    // The simulated clock moves on to the extra tick the player asks for, which then comes;
    // false when none is due.
    bool ExtraTick() {
        const std::optional<int> due = player->NextTickDueMs();
        if (!due)
            return false;
        audio.Advance(*due);
        queue.DeliverAll();
        player->ClockTick();
        queue.DeliverAll();
        return true;
    }
    // Extra ticks only, until `name` is the current event.
    void ExtraTicksUntil(const std::string& name) {
        for (int i = 0; i < 20 && EventName() != name; ++i)
            ASSERT_TRUE(ExtraTick()) << "no tick due before event " << name;
        ASSERT_EQ(EventName(), name);
    }
    std::string EventName() const {
        const TiXmlElement* event = player->Story().Event();
        const char* name = event != nullptr ? event->Attribute("name") : nullptr;
        return name != nullptr ? name : "";
    }

    std::string times;
    std::string hold;
};

TEST_F(NextTick, IsDueWhenTheEventOrTheBranchFinishArrivesOnTheTrack) {
    struct Case {
        const char* name;
        std::function<void()> reach;
        std::optional<int> due;
    };
    const std::vector<Case> cases = {
        {"an event's start, from the chapter's start", [] {}, 834},
        {"an event's start, between clock ticks",
         [&] {
             Play(600);
             audio.Advance(37);
         },
         834 - 637},
        {"a timed branch's finish",
         [&] {
             ExtraTicksUntil("t");
             ExtraTick();
         },
         700},
        // The marker passed at the tick of 0.9 s: Back goes no further.
        {"after Back",
         [&] {
             Play(1400);
             Control(PlayerControl::Back);
         },
         1500 - 900},
        // Forward stops at the marker's start, truncated to 833 ms: the marker's moment is there.
        {"after Forward, up to the next event",
         [&] {
             Play(500);
             Control(PlayerControl::Forward);
         },
         StoryPlayer::kTickFloorMs},
        {"paused",
         [&] {
             Play(1000);
             Control(PlayerControl::PauseResume);
         },
         std::nullopt},
        {"resumed",
         [&] {
             Play(1000);
             Control(PlayerControl::PauseResume);
             Play(700);
             Control(PlayerControl::PauseResume);
         },
         500},
        {"the second of two events sharing a start, right after the first",
         [&] {
             ExtraTicksUntil("a");
             ExtraTick();
         },
         StoryPlayer::kTickFloorMs},
        {"a branch waiting for a key",
         [&] {
             ExtraTicksUntil("w");
             ExtraTick();
         },
         std::nullopt},
        // The passage began at 2.905 s, where b acted a floor's wait after a.
        {"a Back at the waiting branch: where the replay reaches it again",
         [&] {
             ExtraTicksUntil("w");
             ExtraTick();
             Control(PlayerControl::Back);
         },
         3600 - 2905},
        {"the waiting branch answered: it closes at once",
         [&] {
             ExtraTicksUntil("w");
             ExtraTick();
             Key("y");
         },
         StoryPlayer::kTickFloorMs},
        {"an event far ahead: no later than the cap",
         [&] {
             ExtraTicksUntil("w");
             ExtraTick();
             Key("y");
             ExtraTick();
         },
         StoryPlayer::kTickCapMs},
        {"a chapter change: the new track's first event",
         [&] {
             ExtraTicksUntil("w");
             ExtraTick();
             Key("y");
             ExtraTicksUntil("far");
             ExtraTicksUntil("late");
         },
         750},
        {"idle after Abort",
         [&] {
             Play(500);
             player->Abort();
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(times);
        c.reach();
        EXPECT_EQ(player->NextTickDueMs(), c.due);
    }
}

// The 100 ms clock is needed only while a story plays: idle or paused, the clock is told so and
// its ticks stop (the time shown stands), and they come again as the story goes on.
TEST_F(NextTick, ThePeriodIsNeededOnlyWhileAStoryPlays) {
    SimulatedClock& clock = simulated.Clock();
    clock.SkipUnneededPeriod(true);
    int ticks = 0;
    simulated.aroundTick = [&](const std::function<void()>& tick) {
        ++ticks;
        tick();
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        bool needed;
        bool timeMoves; // over the second after it
    };
    const std::vector<Step> steps = {
        {"idle, as the window opens", [&] { player->Quit(); }, false, false},
        {"playing", [&] { Start(times); }, true, true},
        {"paused", [&] { Control(PlayerControl::PauseResume); }, false, false},
        {"going on", [&] { Control(PlayerControl::PauseResume); }, true, true},
        {"the spoken help", [&] { Control(PlayerControl::Help); }, false, false},
        {"after the help", [&] { Play(4000); }, true, true},
        {"at a branch waiting for a key", [&] { Play(1000); }, true, false},
        {"stopped", [&] { player->Abort(); }, false, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(clock.PeriodNeeded(), step.needed);
        ticks = 0;
        const float shown = view.time;
        Play(1000);
        EXPECT_EQ(ticks, step.needed ? 10 : 0);
        if (step.timeMoves)
            EXPECT_NEAR(view.time - std::max(shown, 0.0f), 1.0f, 0.001f); // -1 before any
        else
            EXPECT_EQ(view.time, shown);
    }
}

// Extra ticks alone walk the whole story, each event acting at its very start on the track and
// the timed branch closing at its very finish: one event per tick, as on the 100 ms clock.
TEST_F(NextTick, ExtraTicksAloneActEachEventOnTime) {
    struct Step {
        const char* event; // current after the tick
        int trackMs;       // where the tick came
        bool branchOpen;
    };
    const std::vector<Step> steps = {
        {"t", 834, false},
        {"t", 1500, true},
        {"a", 2200, false},
        {"b", 2900, false},
        {"w", 2900 + StoryPlayer::kTickFloorMs, false},
        {"w", 3600, true},
    };
    Start(times);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.trackMs);
        ASSERT_TRUE(ExtraTick());
        EXPECT_EQ(track->Position(), step.trackMs);
        EXPECT_EQ(player->Story().storyTime, StoryTimeOf(step.trackMs));
        EXPECT_EQ(EventName(), step.event);
        EXPECT_EQ(player->Story().BranchOpen(), step.branchOpen);
    }
    EXPECT_EQ(startSound->Starts(), 2);
    EXPECT_EQ(endSound->Starts(), 1);
    EXPECT_FALSE(ExtraTick()) << "the waiting branch needs a key";
    ASSERT_TRUE(Key("y"));
    ASSERT_TRUE(ExtraTick());
    EXPECT_FALSE(player->Story().BranchOpen()) << "answered, the branch closes with no wait";
    EXPECT_EQ(endSound->Starts(), 2);
}

// The player re-arms its clock's extra tick whenever it may have moved: after every call that
// can move the track or the story, and after a sound's end that resumes it.
TEST_F(NextTick, TheClockIsArmedAnewAtEveryChangeOfTheDueTick) {
    int armsBefore = 0;
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const std::vector<Case> cases = {
        {"a clock tick", [&] { player->ClockTick(); }},
        {"a key", [&] { player->KeyPress("x"); }},
        {"a skip", [&] { player->SkipEvent(); }},
        {"a seek", [&] { player->Control(PlayerControl::Back); }},
        {"a pause", [&] { player->Control(PlayerControl::PauseResume); }},
        {"Play", [&] { player->Play(times); }},
        {"Abort", [&] { player->Abort(); }},
        {"the end of the spoken help, which resumes the story",
         [&] {
             player->Control(PlayerControl::Help);
             armsBefore = Arms();
             audio.Advance(4000);
             queue.DeliverAll();
         }},
        {"the end of a sound that held the track",
         [&] {
             Start(hold);
             Play(600);
             Key("p");
             Play(100);
             ASSERT_EQ(track->Mode(), ChannelMode::Paused);
             armsBefore = Arms();
             audio.Advance(500);
             queue.DeliverAll();
             ASSERT_EQ(track->Mode(), ChannelMode::Playing);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(times);
        Play(2000);
        armsBefore = Arms();
        c.call();
        EXPECT_GT(Arms(), armsBefore);
    }
}

} // namespace
