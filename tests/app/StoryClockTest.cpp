// The story clock: the time shown and handed to the story, and when it stands still.
#include "StoryClock.h"
#include "StoryTime.h"
#include "WindowFixture.h"

#include <QLabel>
#include <QTimer>

#include <clocale>
#include <optional>

namespace {

TEST(StoryTime, PositionsBecomeSecondsShownWithTwoDecimals) {
    struct Case {
        int milliseconds;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {0, "0.00"},
        {2300, "2.30"},
        {12345, "12.35"},
        {59999, "60.00"},
        {125000, "125.00"},
        {999, "1.00"},
        {5, "0.00"} /* 0.005f lies below 0.005 */,
        {-500, "-0.50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.milliseconds);
        EXPECT_EQ(FormatStoryTime(StoryTimeOf(c.milliseconds)), c.shown);
    }
    EXPECT_EQ(StoryTimeOf(2300), 2.3f);
    EXPECT_EQ(StoryTimeOf(59999), 59.999f);
}

// A listener whose locale writes "12,35" still sees the clock with a point.
TEST(StoryTime, FormatIgnoresTheUsersLocale) {
    const std::string before = std::setlocale(LC_ALL, nullptr);
    bool changed = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"})
        if (std::setlocale(LC_ALL, name) != nullptr) {
            changed = true;
            break;
        }
    const std::string shown = FormatStoryTime(12.345f);
    std::setlocale(LC_ALL, before.c_str());
    if (!changed)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    EXPECT_EQ(shown, "12.35");
}

class StoryClock : public WindowFixture {};

TEST_F(StoryClock, OnlyAPlayingMainTrackMovesTheClock) {
    AddTale();
    Open();
    Play(300); // nothing loaded
    EXPECT_EQ(TimeShown(), "-- STORY TIME --");

    Type(Qt::Key_Return);
    Play(100);
    EXPECT_EQ(TimeShown(), "0.10");
    EXPECT_EQ(form->StoryEngine().storyTime, StoryTimeOf(100));
    Play(400);
    EXPECT_EQ(TimeShown(), "0.50");

    Type(Qt::Key_Escape); // after Abort the last time stays
    Play(300);
    EXPECT_EQ(TimeShown(), "0.50");
    EXPECT_EQ(form->StoryEngine().storyTime, StoryTimeOf(500));
}

// A track that runs out with no action to end the story leaves the window playing, and the
// clock stops at the track's end.
// Nothing can move the story once its last track has run out: the window goes back to idle.
TEST_F(StoryClock, TrackRunningOutEndsTheStory) {
    AddSound("Stories/Short/only.mp3", 700);
    WriteFile("Stories/Short/story.xml", R"(<story fileversion="1"><options/>
      <chapter><mediatrack><audiofile>only.mp3</audiofile></mediatrack></chapter></story>)");
    Open();
    Type(Qt::Key_Return);
    Play(1500);
    EXPECT_EQ(mainTrack->Mode(), ChannelMode::Stopped);
    EXPECT_EQ(TimeShown(), "0.60") << "the last tick that found the track playing";
    EXPECT_FALSE(Playing());
    EXPECT_TRUE(messages.empty());
}

// The extra tick is armed at the moment the player names, and disarmed while none is awaited:
// here the waiting branch at 1 s, then its close once answered.
TEST_F(StoryClock, TheExtraTickIsArmedAtTheMomentThePlayerNames) {
    AddTale();
    Open();
    Type(Qt::Key_Return);
    Play(200);
    auto armedIn = [this]() -> std::optional<long long> {
        const std::optional<long long> due = simulated.Clock().ExtraDue();
        return due ? std::optional<long long>(*due - simulated.NowMs()) : std::nullopt;
    };
    EXPECT_EQ(armedIn(), 800);
    Type(Qt::Key_F5);
    EXPECT_EQ(armedIn(), std::nullopt) << "paused";
    Type(Qt::Key_F5);
    EXPECT_EQ(armedIn(), 800);
    Play(800);
    EXPECT_EQ(armedIn(), std::nullopt) << "the branch waits for a key";
    Type(Qt::Key_Y);
    EXPECT_EQ(armedIn(), StoryPlayer::kTickFloorMs);
}

// The window's own clock on Qt's timers: a tick every period while the player needs it, and the
// extra tick only while the clock runs.
TEST(StoryClockTimers, TickEveryPeriodWhileNeededAndTheExtraTickOnlyWhileTheClockRuns) {
    ::StoryClock clock(nullptr);
    int ticks = 0;
    clock.ArmExtraTick(800);
    EXPECT_FALSE(clock.TimerEventTick->isActive()) << "not without the clock";
    clock.Start(100, [&] { ++ticks; });
    EXPECT_TRUE(clock.TimerClock->isActive());
    EXPECT_EQ(clock.TimerClock->interval(), 100);
    clock.ArmExtraTick(800);
    ASSERT_TRUE(clock.TimerEventTick->isActive());
    EXPECT_TRUE(clock.TimerEventTick->isSingleShot());
    EXPECT_EQ(clock.TimerEventTick->interval(), 800);
    clock.ArmExtraTick(std::nullopt);
    EXPECT_FALSE(clock.TimerEventTick->isActive());
    // Not needed, the clock stops and nothing is armed; needed, it runs again.
    clock.NeedPeriod(false);
    EXPECT_FALSE(clock.TimerClock->isActive());
    clock.ArmExtraTick(800);
    EXPECT_FALSE(clock.TimerEventTick->isActive());
    clock.NeedPeriod(true);
    EXPECT_TRUE(clock.TimerClock->isActive());
    EXPECT_EQ(clock.TimerClock->interval(), 100);
    clock.TimerClock->stop();
    clock.ArmExtraTick(800);
    EXPECT_FALSE(clock.TimerEventTick->isActive()) << "not once the clock stopped";
    clock.TimerClockTimer();
    EXPECT_EQ(ticks, 1);
}

} // namespace
