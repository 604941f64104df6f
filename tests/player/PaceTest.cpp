// The listener's pace: events stay at their places on the track at any speed; a timed window
// is never shorter in wall time than at 1x, and more time to answer stretches it; the speed and
// the setting are kept, and a garbled one is ignored with one line.
#include "PlayerFixture.h"
#include "ScriptValues.h"

#include <tinyxml.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A 20 s track: a save point, a marker, a timed branch from 4.5 to 5.25 s, another marker.
constexpr const char* kEvents = R"(
  <chapter name="one">
    <mediatrack><audiofile>one.mp3</audiofile></mediatrack>
    <event name="a"><timestart>1.3</timestart><type>savepoint</type></event>
    <event name="b"><timestart>2.71</timestart><type>marker</type></event>
    <event name="c"><timestart>4.5</timestart><timefinish>5.25</timefinish><type>branch</type>
      <choice><action type="resume"/></choice>
    </event>
    <event name="d"><timestart>7.04</timestart><type>marker</type></event>
  </chapter>
)";

// A branch from 2 to 6 s, timed, or waiting for a key.
std::string Window(bool waiting) {
    // The finish is spliced in, so one builder serves both forms: "6" closes the branch at 6 s on
    // the track, and "pause" leaves it open until a key. Y is the only named answer, and the
    // second choice has no input.
    return std::string(R"(
  <chapter name="one">
    <mediatrack><audiofile>one.mp3</audiofile></mediatrack>
    <event name="ask"><timestart>2</timestart><timefinish>)") +
           (waiting ? "pause" : "6") + R"(</timefinish><type>branch</type>
      <choice><input>Y</input><action type="resume"/></choice>
      <choice><action type="resume"/></choice>
    </event>
  </chapter>
)";
}

// As the window runs the player: the clock also ticks when the player asks.
class Pace : public PlayerFixture {
protected:
    // The true sets the fixture's window-like clock, so the extra ticks the player arms also run,
    // as the hold after a finish needs.
    Pace() : PlayerFixture(SimulatedTime::Settings{true, {}}) {}
    // Every test here needs the cue sounds on disk before a story is opened.
    void SetUp() override { AddCues(); }

    // Each chapter in these tests names one.mp3, so one sound of `trackMs` under the story's
    // folder covers the track; the return is the script's full path, as Start takes it.
    std::string Story(const std::string& name, const std::string& chapters, int trackMs) {
        const std::string script = AddStory(name, chapters);
        AddSound("Stories/" + name + "/one.mp3", trackMs);
        return script;
    }
};

TEST_F(Pace, EventsActAtTheirPlacesOnTheTrackAtEverySpeed) {
    const std::string script = Story("Events", kEvents, 20000);
    const std::vector<std::pair<std::string, int>> expected = {{"a passes", 1300},
                                                               {"b passes", 2710},
                                                               {"c opens", 4500},
                                                               {"c closes", 5250},
                                                               {"d passes", 7040}};
    // A fresh player per speed, so no event state carries over from the last one.
    for (const int speed : {50, 100, 200, 300}) {
        SCOPED_TRACE("speed " + std::to_string(speed));
        Open({.speed = speed});
        std::vector<std::pair<std::string, int>> acted;
        // The event and the open branch are taken before the tick and compared after. A changed
        // event while a branch was open is its close, any other change is a pass, and a branch
        // newly open is an open; each is stamped with the track position in ms.
        simulated.aroundTick = [&](const std::function<void()>& tick) {
            const TiXmlElement* event = player->Story().Event();
            const bool open = player->Story().BranchOpen();
            const std::string name = event ? AttributeText(event, "name") : "";
            tick();
            if (player->Story().Event() != event)
                acted.emplace_back(name + (open ? " closes" : " passes"), track->Position());
            else if (player->Story().BranchOpen() && !open)
                acted.emplace_back(name + " opens", track->Position());
        };
        Start(script);
        // The speed is given in hundredths and read back as a factor: 200 gives 2.0.
        EXPECT_EQ(track->Speed(), speed / 100.0);
        // 20 s of wall time covers the last event even at half speed, where it is 10 s of track,
        // past d at 7.04 s.
        simulated.Advance(20000);
        ASSERT_EQ(acted.size(), expected.size());
        for (std::size_t i = 0; i < acted.size(); ++i) {
            EXPECT_EQ(acted[i].first, expected[i].first);
            // At most the clock's shortest wait late, in track time at this speed.
            EXPECT_GE(acted[i].second, expected[i].second) << acted[i].first;
            // One shortest clock wait of wall time is that wait times the speed of track time: at
            // 300 it is three times the floor, with one ms of slack.
            EXPECT_LE(acted[i].second,
                      expected[i].second + StoryPlayer::kTickFloorMs * speed / 100 + 1)
                << acted[i].first;
        }
        // The hook holds a reference to this iteration's `acted`, so it is dropped before that
        // goes out of scope.
        simulated.aroundTick = nullptr;
    }
}

TEST_F(Pace, ATimedWindowLastsInWallTimeAtLeastAsAt1xTimesMoreTime) {
    struct Row {
        const char* what;
        int speed;
        int moreTime;
        bool waiting;
        // After the window opened: a key ("y"), or F5 to pause and F5 again 3 s later.
        int keyAfterMs = -1;
        int pauseAfterMs = -1;
        // Wall time from the start sound to the end sound; a key acts at the next tick, at most
        // the clock's shortest wait later.
        int windowMs = 0;
        bool held = false;
    };
    // The window is 4 s of track, and its wall time is the longer of that at the speed and 4 s
    // times moreTime/100. At 2x the track gives 2 s, so 2 s are held; at half speed the track
    // gives 8 s, which beats 4 s; half speed three times gives max(8, 12) = 12 s. A key before the
    // finish ends the window at the finish with no hold. A pause in the hold adds its 3 s: 4 + 3 =
    // 7 s.
    const std::vector<Row> rows = {
        {"1x, off: as it always was", 100, 100, false, -1, -1, 4000, false},
        {"half speed: longer by itself", 50, 100, false, -1, -1, 8000, false},
        {"2x: held for the other half", 200, 100, false, -1, -1, 4000, true},
        {"3x", 300, 100, false, -1, -1, 4000, true},
        {"1x, 1.5 times", 100, 150, false, -1, -1, 6000, true},
        {"1x, twice", 100, 200, false, -1, -1, 8000, true},
        {"1x, three times", 100, 300, false, -1, -1, 12000, true},
        {"3x, three times", 300, 300, false, -1, -1, 12000, true},
        {"half speed, three times", 50, 300, false, -1, -1, 12000, true},
        {"a key in the hold closes it at once", 200, 200, false, 2500, -1, 2500, true},
        {"a key before the finish: no hold", 200, 100, false, 500, -1, 2000, false},
        {"a pause in the hold is not time to answer", 200, 100, false, -1, 2500, 7000, true},
        {"a waiting branch waits as ever", 300, 300, true, 1500, -1, 1500, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string script =
            Story(row.waiting ? "Waiting" : "Timed", Window(row.waiting), 60000);
        Open({.speed = row.speed, .moreTime = row.moreTime});
        // The branch starts at 2 s of track; in wall ms that is 2000·100/speed rounded up. At 300:
        // (200000 + 299) / 300 = 667 ms, at 50: 4000 ms.
        const long long openAt = simulated.NowMs() + (2000LL * 100 + row.speed - 1) / row.speed;
        long long opened = -1;
        long long closed = -1;
        bool held = false;
        // The start and end sounds mark the window. A rise in either sound's count during a tick
        // stamps that tick's wall time, and the hold is latched once seen.
        simulated.aroundTick = [&](const std::function<void()>& tick) {
            const int starts = startSound->Starts();
            const int ends = endSound->Starts();
            tick();
            held = held || player->AnswerHeld();
            if (startSound->Starts() != starts)
                opened = simulated.NowMs();
            if (endSound->Starts() != ends)
                closed = simulated.NowMs();
        };
        // Keys and pauses are set relative to the computed opening, so the rows read as times
        // inside the window.
        if (row.keyAfterMs >= 0)
            simulated.At(openAt + row.keyAfterMs, [&] { player->KeyPress("y"); });
        if (row.pauseAfterMs >= 0) {
            simulated.At(openAt + row.pauseAfterMs,
                         [&] { player->Control(PlayerControl::PauseResume); });
            simulated.At(openAt + row.pauseAfterMs + 3000,
                         [&] { player->Control(PlayerControl::PauseResume); });
        }
        Start(script);
        simulated.Advance(20000);
        EXPECT_EQ(opened, openAt);
        // The close is observed on a tick, so it may land up to one shortest wait off.
        EXPECT_NEAR(closed - opened, row.windowMs, StoryPlayer::kTickFloorMs);
        EXPECT_EQ(held, row.held);
        // Every row ends back in play with no hold left, the waiting branch included.
        EXPECT_EQ(player->State(), PlayerState::Playing);
        EXPECT_FALSE(player->AnswerHeld());
        simulated.aroundTick = nullptr;
    }
}

// Keys move the hold: Right ends it at once, Left hears 5 s again and is owed them again.
TEST_F(Pace, RightEndsTheHoldAndLeftHearsTheWindowAgain) {
    const std::string script = Story("Timed", Window(false), 20000);
    Open({.speed = 200});
    Start(script);
    simulated.Advance(3100); // opened at 1 s, at the finish at 3 s: held until 5 s
    ASSERT_TRUE(player->AnswerHeld());
    // Forward during the hold ends the window, and the end sound plays within the next 100 ms.
    Control(PlayerControl::Forward);
    simulated.Advance(100);
    EXPECT_FALSE(player->AnswerHeld());
    EXPECT_EQ(endSound->Starts(), 1) << "closed by the Right key";

    Open({.speed = 200});
    Start(script);
    simulated.Advance(3100);
    ASSERT_TRUE(player->AnswerHeld());
    Control(PlayerControl::Back); // from the finish at 6 s to 1 s on the track
    EXPECT_FALSE(player->AnswerHeld());
    EXPECT_EQ(track->Mode(), ChannelMode::Playing);
    // The finish again 2.5 s later; the 5 s of track heard again are owed as at 1x: held
    // until 1 + 4 + 5 s after the start.
    simulated.Advance(2600);
    EXPECT_TRUE(player->AnswerHeld());
    // 3100 + 2600 + 4200 = 9900 ms, just short of the 10 s owed; the next 200 ms pass it.
    simulated.Advance(4200);
    EXPECT_EQ(endSound->Starts(), 0);
    simulated.Advance(200);
    EXPECT_EQ(endSound->Starts(), 1);
}

class PaceKept : public Pace {
protected:
    // Both paths sit under the temporary program folder, so they are removed with it at teardown.
    std::string settings() const { return appFolder + "config/settings"; }
    std::string state() const { return appFolder + "state"; }
    // The places are flushed first so that the new player reads what the old one kept. No speed or
    // moreTime is fixed here, so both come from the files.
    void Reopen() {
        if (player)
            player->FlushPlaces();
        Open({.settingsPath = settings(), .stateFolder = state()});
    }
    // The key is sent with the story list focused and the queue drained, so its cues and words are
    // in the view on return.
    void Press(const char* name, bool ctrl = false) {
        PlayerKey key{name, ctrl, false, false, ""};
        player->Press(key, KeyFocus::StoryList);
        queue.DeliverAll();
    }
};

TEST_F(PaceKept, SpeedStepsAreSaidAndKeptPerStoryAndTheLastChosenStartsANewOne) {
    const std::string a = Story("A", Window(true), 20000);
    const std::string b = Story("B", Window(true), 20000);
    testing::internal::CaptureStderr();
    Reopen();
    // Ctrl+Up with nothing playing only beeps.
    Press("Up", true);
    EXPECT_EQ(view.cues, std::vector<PlayerCue>{PlayerCue::Beep}) << "no story plays";

    Start(a);
    struct Step {
        bool faster;
        int presses;
        const char* said; // after the last
        double speed;
    };
    // The steps bear out 0.1 below 2 and 0.25 from 2 to 3. Five up give 1.5; six more give 2.0 and
    // then 2.25; three more give 2.5, 2.75 and 3.0. Five down from 3 give 2.75, 2.5, 2.25, 2.0 and
    // 1.9. From 1.9, 14 presses of 0.1 reach 0.5, and the other 6 beep.
    const std::vector<Step> steps = {
        {true, 5, "Speed 1.5", 1.5},  {true, 6, "Speed 2.25", 2.25}, {true, 3, "Speed 3", 3.0},
        {false, 5, "Speed 1.9", 1.9}, {false, 20, "Speed 0.5", 0.5}, {true, 1, "Speed 0.6", 0.6},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.said);
        for (int i = 0; i < step.presses; ++i)
            Press(step.faster ? "Up" : "Down", true);
        EXPECT_EQ(track->Speed(), step.speed);
        EXPECT_EQ(aux->Speed(), step.speed) << "the story's play sounds follow it";
        // The window's own sounds and the cues stay at their recorded speed.
        EXPECT_EQ(startSound->Speed(), 1.0);
        EXPECT_EQ(cue->Speed(), 1.0);
    }
    // The ends beep: 0.5 was reached by the fourteenth of 20 presses down.
    EXPECT_EQ(view.Count(PlayerCue::Speed), 5 + 6 + 3 + 5 + 14 + 1);
    // One beep from the idle press and six for the presses down past 0.5.
    EXPECT_EQ(view.Count(PlayerCue::Beep), 1 + 6);
    EXPECT_EQ(view.said.back(), "Speed 0.6");
    Press("Up", true); // 0.7 for A
    player->Abort();
    EXPECT_EQ(aux->Speed(), 1.0) << "previews play as recorded";

    Start(b); // played for the first time: the speed last chosen
    EXPECT_EQ(track->Speed(), 0.7);
    Press("Up", true);
    Press("Up", true); // 0.9 for B

    // Each story gets back its own speed after a rebuild: A its 0.7, B its 0.9.
    Reopen();
    Start(a);
    EXPECT_EQ(track->Speed(), 0.7);
    Start(b);
    EXPECT_EQ(track->Speed(), 0.9);
    // Nothing in the run may be reported as garbled.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(PaceKept, MoreTimeToAnswerCyclesIsSaidAndKept) {
    testing::internal::CaptureStderr();
    Reopen();
    // With nothing kept, more time to answer is off, which is 100 in hundredths.
    EXPECT_EQ(player->MoreTime(), 100);
    const std::vector<std::pair<int, std::string>> cycle = {{150, "More time to answer 1.5 times"},
                                                            {200, "More time to answer 2 times"},
                                                            {300, "More time to answer 3 times"},
                                                            {100, "More time to answer off"},
                                                            {150, "More time to answer 1.5 times"}};
    // Each press of F2 is said, cued and written at once, since the rebuild reads it back.
    for (const auto& [value, words] : cycle) {
        Press("F2"); // while idle too: it is the listener's
        EXPECT_EQ(player->MoreTime(), value);
        EXPECT_EQ(view.said.back(), words);
        EXPECT_EQ(view.cues.back(), PlayerCue::MoreTime);
        Reopen();
        EXPECT_EQ(player->MoreTime(), value);
    }
    player->Control(PlayerControl::VolumeDown); // the volume keeps the other settings' lines
    // The volume, once written, must leave more-time at 150, and lower reads back as 90.
    Reopen();
    EXPECT_EQ(player->MoreTime(), 150);
    EXPECT_EQ(player->Volume(), 90);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(PaceKept, AGarbledSpeedOrSettingIsIgnoredWithOneLine) {
    const std::string script = Story("A", Window(true), 20000);
    struct Case {
        const char* name;
        const char* settingsFile; // nullptr: none
        const char* speedFile;    // beside A's place; nullptr: none
        double speed;             // A starts at
        int moreTime;
        int lines; // on stderr
    };
    // The settings file holds key=value lines, with more-time in whole times ("2" reads as 200). A
    // story's own speed file is read before the last chosen. 1.55 is off the 0.1 steps, 4 is past
    // 3, and 2.5 is not one of the offered values; each of these is dropped with one stderr line
    // and leaves the default. A garbled story file falls back to the settings' speed.
    const std::vector<Case> cases = {
        {"nothing kept", nullptr, nullptr, 1.0, 100, 0},
        {"the last chosen", "volume=100\nspeed=1.5\nmore-time=2\n", nullptr, 1.5, 200, 0},
        {"the story's own wins", "speed=1.5\nvolume=100\n", "speed=2.75\n", 2.75, 100, 0},
        {"off a step", "volume=100\nspeed=1.55\n", nullptr, 1.0, 100, 1},
        {"too fast", "volume=100\nspeed=4\n", nullptr, 1.0, 100, 1},
        {"not a number", "volume=100\nmore-time=lots\n", nullptr, 1.0, 100, 1},
        {"more time not offered", "volume=100\nmore-time=2.5\n", nullptr, 1.0, 100, 1},
        {"the story's garbled: the last chosen", "volume=100\nspeed=1.2\n", "speed=0.45\n", 1.2,
         100, 1},
        {"the story's empty", nullptr, "", 1.0, 100, 1},
        {"the story's binary", nullptr, "\x01\xff speed", 1.0, 100, 1},
    };
    // The last six characters of A's kept-place file name are replaced with ".speed", so the speed
    // file sits beside A's place.
    const std::string speedFile = [&] {
        std::string name = KeptPlaceFileName("A/story.xml");
        return state() + "/" + name.substr(0, name.size() - 6) + ".speed";
    }();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player.reset(); // its places written before the folders go
        // Both folders are rebuilt empty so that no case sees another's files.
        fs::remove_all(appFolder + "config");
        fs::remove_all(state());
        fs::create_directories(appFolder + "config");
        fs::create_directories(state());
        if (c.settingsFile)
            std::ofstream(settings(), std::ios::binary) << c.settingsFile;
        if (c.speedFile)
            std::ofstream(speedFile, std::ios::binary) << c.speedFile;
        // Only the rebuild and the start are captured, so the count is the lines they reported.
        testing::internal::CaptureStderr();
        Reopen();
        Start(script);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(track->Speed(), c.speed);
        EXPECT_EQ(player->MoreTime(), c.moreTime);
        // Each reported line ends in a newline, so the newlines are counted.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), c.lines) << said;
    }
}

} // namespace

namespace {

// Two chapters: the first moves on to the second at 10 min; the second plays an hour.
constexpr const char* kChapters = R"(
  <chapter name="one">
    <mediatrack><audiofile>one.mp3</audiofile></mediatrack>
    <event name="on"><timestart>600</timestart><type>marker</type></event>
  </chapter>
  <chapter name="two">
    <mediatrack><audiofile>two.mp3</audiofile></mediatrack>
    <event name="late"><timestart>3500</timestart><type>marker</type></event>
  </chapter>
)";

class Sleep : public PlayerFixture {
protected:
    void SetUp() override {
        AddCues();
        // The sleep cue is added beside the common cues.
        AddSound("Cues/Sleep.wav", 300);
        script = AddStory("Night", kChapters);
        // Chapter one's 20 min outlast its 10 min marker, and two's hour outlasts the 70 min a
        // never-asleep row runs.
        AddSound("Stories/Night/one.mp3", 20 * 60000);
        AddSound("Stories/Night/two.mp3", 60 * 60000);
        shortStory = AddStory("Short", R"(
  <chapter name="one"><mediatrack><audiofile>one.mp3</audiofile></mediatrack></chapter>)");
        AddSound("Stories/Short/one.mp3", 5 * 60000);
    }
    std::string script;
    std::string shortStory;
};

TEST_F(Sleep, TheTimerRunsOutFadesAndPausesWithThePlaceKept) {
    constexpr long long kMinute = 60000;
    struct Row {
        const char* what;
        int presses; // of F3
        const char* said;
        long long asleepAt; // wall ms since Play, when the story is paused; -1: never
        long long pauseFrom = -1, pauseTo = -1; // the listener's own pause
        bool shortStory = false;
    };
    // The presses cycle 15 min, …, 60 min at the fourth, the end of the chapter at the fifth, and
    // off at the sixth. A timed sleep comes after its minutes plus the fade. The end of the
    // chapter comes at the 10 min marker, with no fade. Time paused does not count: 15 + (25 − 5)
    // = 35 min. The short story ends at 5 min, before 15, and never sleeps.
    const std::vector<Row> rows = {
        {"15 minutes", 1, "Sleep timer 15 minutes", 15 * kMinute + StoryPlayer::kSleepFadeMs},
        {"60 minutes", 4, "Sleep timer 60 minutes", 60 * kMinute + StoryPlayer::kSleepFadeMs},
        {"the end of this chapter", 5, "Sleep timer at the end of this chapter", 10 * kMinute},
        {"cancelled", 6, "Sleep timer off", -1},
        {"paused while it runs", 1, "Sleep timer 15 minutes",
         35 * kMinute + StoryPlayer::kSleepFadeMs, 5 * kMinute, 25 * kMinute},
        {"the story ends first", 1, "Sleep timer 15 minutes", -1, -1, -1, true},
    };
    const std::string state = appFolder + "state";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Open({.stateFolder = state});
        // The timer cannot be set with no story playing.
        player->Control(PlayerControl::SleepTimer);
        EXPECT_EQ(view.cues.back(), PlayerCue::Beep) << "not while idle";
        Start(row.shortStory ? shortStory : script);
        const long long start = simulated.NowMs();
        // The view is cleared so the said words and the counts cover only the presses that follow.
        view.Clear();
        for (int i = 0; i < row.presses; ++i)
            Control(PlayerControl::SleepTimer);
        EXPECT_EQ(view.said.back(), row.said);
        EXPECT_EQ(view.Count(PlayerCue::Sleep), row.presses);
        if (row.pauseFrom >= 0) {
            simulated.At(start + row.pauseFrom, [&] { player->Control(PlayerControl::Pause); });
            simulated.At(start + row.pauseTo, [&] { player->Control(PlayerControl::Play); });
        }
        // A row that never sleeps runs to 70 min, past both the short story's end and the 60 min
        // setting.
        const long long until = row.asleepAt >= 0 ? row.asleepAt : 70 * kMinute;
        // Only the timed settings fade; the end of the chapter pauses at once.
        const bool fades = row.asleepAt >= 0 && row.presses != 5;
        if (fades) {
            // Half a fade before sleep, the track should be at about half its volume.
            simulated.RunUntil(start + row.asleepAt - StoryPlayer::kSleepFadeMs / 2);
            EXPECT_NEAR(track->Volume(), 50, 3) << "half way through the fade";
            EXPECT_EQ(cue->Volume(), 100) << "the cues do not fade";
        }
        // 100 ms either side of the expected moment pins the pause to it.
        simulated.RunUntil(start + until - 100);
        EXPECT_EQ(player->State(), row.shortStory ? PlayerState::Idle : PlayerState::Playing);
        simulated.RunUntil(start + until + 100);
        // With no sleep, the timer reads off afterwards, and the volume was never lowered.
        if (row.asleepAt < 0) {
            EXPECT_EQ(player->SleepSetting(), 0);
            EXPECT_EQ(track->Volume(), 100);
            continue;
        }
        EXPECT_EQ(player->State(), PlayerState::Paused);
        EXPECT_EQ(view.said.back(), "Paused by the sleep timer");
        EXPECT_EQ(track->Volume(), 100) << "the next key goes on at the listener's level";
        EXPECT_EQ(player->SleepSetting(), 0);
        // The place is kept on disk under the name the state folder uses for Night.
        player->FlushPlaces();
        EXPECT_TRUE(fs::exists(state + "/" + KeptPlaceFileName("Night/story.xml")));
        const int position = track->Position();
        Control(PlayerControl::PauseResume);
        EXPECT_EQ(player->State(), PlayerState::Playing);
        EXPECT_EQ(view.said.back(), "Resumed");
        simulated.Advance(1000);
        // At 1x, 1000 ms of wall time moves the track 1000 ms from where it paused.
        EXPECT_EQ(track->Position(), position + 1000) << "on from where it slept";
        player->Abort();
    }
}

} // namespace
