// The main track's position between the mixer's buffers: what the hook after each mixed buffer
// stamps, read with the clock, and the real music channel on SDL's silent driver.
#include "ManualEventQueue.h"
#include "SdlAudio.h"
#include "SdlChannels.h"
#include "SineWave.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kBytesPerSecond = 44100 * 4; // 16-bit stereo at 44.1 kHz
constexpr std::int64_t kBuffer = 512 * 4;  // bytes: 11.61 ms
constexpr std::int64_t kMs = 1'000'000;    // ns
constexpr std::int64_t kMixedAt = 50'000 * kMs;

TEST(PositionBetweenBuffers, MovesWithTheClockByAtMostOneBufferAroundWhatWasMixed) {
    struct Case {
        const char* name;
        int startMs;
        MixStamp last;
        std::int64_t nowNs;
        int expected;
    };
    // Ten buffers mixed: 116.1 ms of the track.
    const MixStamp ten{10 * kBuffer, kMixedAt, kBuffer};
    const std::vector<Case> cases = {
        {"nothing mixed yet", 300, {}, kMixedAt, 300},
        {"as the buffer is mixed: half a buffer short of its end", 0, ten, kMixedAt, 110},
        {"3 ms on", 0, ten, kMixedAt + 3 * kMs, 113},
        {"a buffer's time on: half a buffer past its end", 0, ten, kMixedAt + 12 * kMs, 121},
        {"no buffer for long: the position waits for the mixer", 0, ten, kMixedAt + 900 * kMs, 121},
        {"a clock read before the stamp", 0, ten, kMixedAt - 5 * kMs, 110},
        {"counted from where the play started", 5000, ten, kMixedAt, 5110},
        {"never before where the play started", 5000, {100, kMixedAt, 100}, kMixedAt, 5000},
        // 928.8 ms mixed in buffers of 92.9 ms: 928.8 - 46.4 + 90.
        {"a larger buffer, 90 ms on",
         0,
         {80 * kBuffer, kMixedAt, 8 * kBuffer},
         kMixedAt + 90 * kMs,
         972},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PositionBetweenBuffers(c.startMs, c.last, c.nowNs, kBytesPerSecond), c.expected);
    }
}

// A device that asks for several buffers at once has them mixed back to back: the position
// then moves by all of them between stamps.
TEST(SdlMusicPosition, BuffersMixedBackToBackMakeOneStep) {
    SdlMusicChannel::MixClock clock;
    clock.bytesPerSecond = kBytesPerSecond;
    const std::int64_t second = kBytesPerSecond; // a buffer of 1 s: back to back within 250 ms
    clock.Write(second, second);
    clock.Write(2 * second, second);
    EXPECT_EQ(clock.Read().bytes, 2 * second);
    EXPECT_EQ(clock.Read().buffer, 2 * second);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    clock.Write(3 * second, second);
    EXPECT_EQ(clock.Read().buffer, second);
}

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Read every millisecond while it plays, the position never goes back and never moves on by
// more than the silent driver can have mixed in the meantime: it sleeps nearly a buffer's time
// (whole milliseconds of it) between its buffers, so a read finds the position moved on with
// the clock, give or take a buffer. A position that followed the decoder would leap by all it
// decodes at once: 46 ms of a 22.05 kHz MP3.
TEST(SdlMusicPosition, MovesSmoothlyBetweenTheMixersBuffers) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    TempFolder folder;
    const std::string mp3 = folder / "track.mp3";
    const std::string command =
        "sox -q -n -r 22050 -c 1 '" + mp3 + "' synth 3 sine 440 vol 0.3 2>/dev/null";
    const bool haveMp3 = std::system(command.c_str()) == 0;
    WriteSineWav(folder / "track.wav", 3000);
    ManualEventQueue queue;
    SdlAudio audio(queue.Poster());
    for (const std::string& file : {mp3, folder / "track.wav"}) {
        if (file == mp3 && !haveMp3)
            continue;
        SCOPED_TRACE(file);
        auto track = audio.NewMusicChannel();
        ASSERT_TRUE(track->Open(file));
        ASSERT_TRUE(track->Play());
        struct Read {
            std::int64_t beforeNs;
            int position;
            std::int64_t afterNs;
        };
        std::vector<Read> reads;
        const std::int64_t until = NowNs() + 600 * kMs;
        while (NowNs() < until && track->Mode() == ChannelMode::Playing) {
            const std::int64_t before = NowNs();
            const int position = track->Position();
            reads.push_back({before, position, NowNs()});
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_GT(reads.size(), 2u);
        for (std::size_t i = 1; i < reads.size(); ++i) {
            const double elapsedMs = static_cast<double>(reads[i].afterNs - reads[i - 1].beforeNs) /
                                     static_cast<double>(kMs);
            const int moved = reads[i].position - reads[i - 1].position;
            if (moved < 0 || moved > 1.1 * elapsedMs + 25) {
                ADD_FAILURE() << "from " << reads[i - 1].position << " to " << reads[i].position
                              << " ms in " << elapsedMs << " ms";
                break;
            }
        }
        track->Stop();
        queue.DeliverAll();
    }
}

} // namespace
