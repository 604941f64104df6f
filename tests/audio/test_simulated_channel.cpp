/*
 * Runs the shared channel contract against SimulatedChannel, then tests the simulation itself.
 * Channels made by one SimulatedAudio share a clock that Advance moves; only playing channels move
 * with it, speed scales that movement, and lengths come from SetLength or a lookup. End reports go
 * through a ManualEventQueue's poster and run only when the test delivers, so every report check
 * comes after DeliverAll or DeliverUntil. The last tests cover the queue alone: delivery order,
 * posts from other threads, and posters that outlive their queue.
 */
#include "ChannelContract.h"
#include "ManualEventQueue.h"
#include "SimulatedChannel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

constexpr int toneLength = 1000;

// Adapts the simulated audio to the contract. Every contract name maps to name.mp3, and only
// tone.mp3 has a length, 1000 ms. RunToEnd moves the clock by that length and then delivers,
// because end reports wait on the queue.
class SimulatedRig : public ContractRig {
public:
    SimulatedRig() { audio.SetLength("tone.mp3", toneLength); }
    MediaChannel& Channel() override { return *channel; }
    std::string File(const std::string& name) override { return name + ".mp3"; }
    int ToneLength() override { return toneLength; }
    void RunToEnd() override {
        audio.Advance(toneLength);
        queue.DeliverAll();
    }
    void Deliver() override { queue.DeliverAll(); }
    int Volume() override { return channel->Volume(); }

    // These members are declared in construction order: audio takes the queue's poster and channel
    // comes from audio, so reordering them would hand unbuilt objects along. In reverse, the
    // channel is destroyed first.
    ManualEventQueue queue;
    SimulatedAudio audio{queue.Poster()};
    std::unique_ptr<SimulatedChannel> channel = audio.NewChannel();
};

class SimulatedChannelContract : public testing::TestWithParam<ContractCase> {};

TEST_P(SimulatedChannelContract, Behaves) {
    SimulatedRig rig;
    RunContract(rig, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, SimulatedChannelContract, testing::ValuesIn(ContractCases()),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(SimulatedChannel, ChannelsShareOneClockThatMovesOnlyWhilePlaying) {
    ManualEventQueue queue;
    SimulatedAudio audio(queue.Poster());
    audio.SetLength("long.mp3", 5000);
    audio.SetLength("short.mp3", 300);
    auto main = audio.NewChannel();
    auto event = audio.NewChannel();
    int eventReports = 0;
    event->SetEndReport([&] { ++eventReports; });
    ASSERT_TRUE(main->Open("long.mp3"));
    ASSERT_TRUE(event->Open("short.mp3"));
    main->Play();
    event->Play();
    audio.Advance(200);
    EXPECT_EQ(main->Position(), 200);
    EXPECT_EQ(event->Position(), 200);
    main->Pause();
    audio.Advance(250); // the event sound ends inside this step, at its length
    // main was paused, so the 250 ms step moves only the event channel, which stops at its 300 ms
    // length instead of reaching 450.
    EXPECT_EQ(main->Position(), 200);
    EXPECT_EQ(event->Position(), 300);
    EXPECT_EQ(event->Mode(), ChannelMode::Stopped);
    EXPECT_EQ(eventReports, 0) << "reports wait for the queue";
    queue.DeliverAll();
    EXPECT_EQ(eventReports, 1);
    EXPECT_EQ(event->Starts(), 1);
    EXPECT_EQ(event->Path(), "short.mp3");
}

// At speed s a step of wall time moves s times as much of the file, in fractions too, and the
// end report comes at the file's end; the speed belongs to the channel, not to the file.
TEST(SimulatedChannel, SpeedMovesTheFileFasterAndHoldsAcrossOpen) {
    struct Row {
        double speed;
        int wallMs;     // played in 10 ms steps
        int positionMs; // of the 5 s file
    };
    // At 1.25 each 10 ms step moves 12.5 ms, so 100 steps reach 1250 only if the half milliseconds
    // add up. At 3.0, 2000 ms would reach 6000, but the channel stops at the 5000 ms end with one
    // report.
    const Row rows[] = {{0.5, 1000, 500},  {1.0, 1000, 1000}, {1.25, 1000, 1250},
                        {2.0, 1000, 2000}, {3.0, 1000, 3000}, {3.0, 2000, 5000}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.speed);
        ManualEventQueue queue;
        SimulatedAudio audio(queue.Poster());
        audio.SetLength("long.mp3", 5000);
        auto channel = audio.NewChannel();
        int reports = 0;
        channel->SetEndReport([&] { ++reports; });
        ASSERT_TRUE(channel->SetSpeed(row.speed)); // before anything is open
        ASSERT_TRUE(channel->Open("long.mp3"));
        channel->Play();
        for (int ms = 0; ms < row.wallMs; ms += 10)
            audio.Advance(10);
        queue.DeliverAll();
        EXPECT_EQ(channel->Position(), row.positionMs);
        EXPECT_EQ(channel->Length(), 5000);
        EXPECT_EQ(reports, row.positionMs == 5000 ? 1 : 0);
    }
    ManualEventQueue queue;
    SimulatedAudio audio(queue.Poster());
    audio.SetLength("long.mp3", 5000);
    auto channel = audio.NewChannel();
    channel->Open("long.mp3");
    channel->Play();
    audio.Advance(1000);
    // This is 1000 ms at 1.0 and then 1000 ms at 2.0: 1000 + 2000 = 3000.
    EXPECT_TRUE(channel->SetSpeed(2.0)); // in the middle of a play
    audio.Advance(1000);
    EXPECT_EQ(channel->Position(), 3000);
    // Each refused value leaves the speed at 2.0. Since 0.5 and 3.0 are taken above, these lie
    // just outside that span or are zero, negative or NaN.
    for (double refused : {0.0, 0.49, 3.01, -1.0, std::nan("")})
        EXPECT_FALSE(channel->SetSpeed(refused)) << refused;
    EXPECT_EQ(channel->Speed(), 2.0);
}

// A channel that plays only as recorded takes 1.0 and refuses anything else.
TEST(MediaChannel, TheDefaultSpeedIsOnlyAsRecorded) {
    ManualEventQueue queue;
    SimulatedAudio audio(queue.Poster());
    auto channel = audio.NewChannel();
    MediaChannel& plain = *channel;
    // The qualified call skips the simulated channel's override and runs MediaChannel's own
    // SetSpeed.
    EXPECT_TRUE(plain.MediaChannel::SetSpeed(1.0));
    EXPECT_FALSE(plain.MediaChannel::SetSpeed(2.0));
}

TEST(SimulatedChannel, LengthLookupDecidesForUnlistedFilesAndZeroLengthEndsAtOnce) {
    ManualEventQueue queue;
    SimulatedAudio audio(queue.Poster());
    // The lookup decides for files without SetLength: nullopt makes Open fail, and 0 opens a file
    // that ends as soon as it plays.
    audio.SetLengthLookup([](const std::string& path) -> std::optional<int> {
        if (path == "empty.wav")
            return 0;
        return std::nullopt;
    });
    auto channel = audio.NewChannel();
    int reports = 0;
    channel->SetEndReport([&] { ++reports; });
    EXPECT_FALSE(channel->Open("other.mp3"));
    ASSERT_TRUE(channel->Open("empty.wav"));
    EXPECT_TRUE(channel->Play());
    // Play still returns true although the channel is already Stopped; its end report waits for
    // the queue like any other.
    EXPECT_EQ(channel->Mode(), ChannelMode::Stopped);
    queue.DeliverAll();
    EXPECT_EQ(reports, 1);
}

TEST(SimulatedChannel, ReportPostedBeforeTheChannelIsGoneIsDropped) {
    ManualEventQueue queue;
    SimulatedAudio audio(queue.Poster());
    audio.SetLength("a.mp3", 100);
    int reports = 0;
    {
        auto channel = audio.NewChannel();
        channel->SetEndReport([&] { ++reports; });
        channel->Open("a.mp3");
        channel->Play();
        channel->Stop();
    }
    // The queued item is still delivered and counted, but the report it carries is not run for the
    // destroyed channel.
    EXPECT_EQ(queue.DeliverAll(), 1);
    EXPECT_EQ(reports, 0);
}

TEST(ManualEventQueue, DeliversInOrderIncludingWhatDeliveredFunctionsPost) {
    ManualEventQueue queue;
    std::string log;
    auto post = queue.Poster();
    post([&] {
        log += "a";
        // Posted while delivering, this joins the same DeliverAll behind b, hence a count of 3 and
        // the log abc.
        post([&] { log += "c"; });
    });
    post([&] { log += "b"; });
    EXPECT_EQ(log, "") << "nothing runs inside Post";
    EXPECT_EQ(queue.DeliverAll(), 3);
    EXPECT_EQ(log, "abc");
}

TEST(ManualEventQueue, DeliverUntilTakesPostsFromOtherThreadsAndGivesUpAtTheTimeout) {
    ManualEventQueue queue;
    bool delivered = false;
    // The thread holds its own copy of the poster; DeliverUntil delivers that post and returns
    // true once delivered is set.
    std::thread poster([post = queue.Poster(), &delivered] { post([&] { delivered = true; }); });
    EXPECT_TRUE(queue.DeliverUntil([&] { return delivered; }, std::chrono::seconds(5)));
    poster.join();
    // A predicate that never holds makes DeliverUntil return false after the 20 ms timeout.
    EXPECT_FALSE(queue.DeliverUntil([] { return false; }, std::chrono::milliseconds(20)));
}

TEST(ManualEventQueue, PosterOutlivingTheQueueDropsWhatItPosts) {
    // Default-constructed, then given the poster of a queue that is destroyed before the post
    // below.
    PostToMainThread post;
    {
        ManualEventQueue queue;
        post = queue.Poster();
    }
    bool ran = false;
    post([&] { ran = true; });
    EXPECT_FALSE(ran);
}

} // namespace
