// The main track's position between the mixer's buffers: what the hook after each mixed buffer
// stamps, read with the clock, and the real music channel on SDL's silent driver.
#include "ManualEventQueue.h"
#include "SdlAudio.h"
#include "SdlChannels.h"
#include "SineWave.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <SDL2/SDL_mixer.h>

#include <atomic>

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

TEST(PositionBetweenBuffers, MovesOnWithTheClockFromWhatWasMixedByAtMostOneBuffer) {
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
        {"nothing to tell", 300, {}, kMixedAt, 300},
        {"before the first buffer: on from where the play started",
         300,
         {0, kMixedAt, kBuffer},
         kMixedAt + 5 * kMs,
         305},
        {"long before the first buffer: a buffer on",
         300,
         {0, kMixedAt, kBuffer},
         kMixedAt + 50 * kMs,
         311},
        {"as the buffer is mixed: its end", 0, ten, kMixedAt, 116},
        {"3 ms on", 0, ten, kMixedAt + 3 * kMs, 119},
        {"a buffer's time on: a buffer past its end", 0, ten, kMixedAt + 12 * kMs, 127},
        {"no buffer for long: the position waits for the mixer", 0, ten, kMixedAt + 900 * kMs, 127},
        {"a clock read before the stamp", 0, ten, kMixedAt - 5 * kMs, 116},
        {"at twice the speed: the track moves on twice as fast as the clock",
         0,
         {10 * kBuffer, kMixedAt, kBuffer, 2.0},
         kMixedAt + 3 * kMs,
         122},
        {"counted from where the play started", 5000, ten, kMixedAt, 5116},
        {"never before where the play started", 5000, {100, kMixedAt, 100}, kMixedAt, 5000},
        // 928.8 ms mixed in buffers of 92.9 ms, and 90 ms on.
        {"a larger buffer, 90 ms on",
         0,
         {80 * kBuffer, kMixedAt, 8 * kBuffer},
         kMixedAt + 90 * kMs,
         1018},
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
    clock.Write(second, 1.0, second);
    clock.Write(2 * second, 1.0, second);
    EXPECT_EQ(clock.Read().bytes, 2 * second);
    EXPECT_EQ(clock.Read().buffer, 2 * second);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    clock.Write(3 * second, 1.0, second);
    EXPECT_EQ(clock.Read().buffer, second);
}

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Read every millisecond while it plays, the position never goes back and, once the play's
// first buffer is mixed (which takes a buffer of the track at once), never moves on by more
// than the silent driver can have mixed in the meantime: it sleeps nearly a buffer's time
// (whole milliseconds of it) between its buffers, so a read finds the position moved on with
// the clock. A position that followed the decoder would leap by all it decodes at once.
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
        // The first buffer is taken whole when it is mixed.
        const int firstBufferMs = audio.MixerBufferFrames() * 1000 / 44100;
        // As many reads as a busy machine allows, up to 150 after the first buffer, well
        // within the track's 3 s.
        const std::int64_t until = NowNs() + 2500 * kMs;
        int readsAfterFirst = 0;
        while (readsAfterFirst < 150 && NowNs() < until && track->Mode() == ChannelMode::Playing) {
            const std::int64_t before = NowNs();
            const int position = track->Position();
            reads.push_back({before, position, NowNs()});
            readsAfterFirst += position >= firstBufferMs;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_GT(reads.size(), 2u);
        std::size_t first = 1;
        while (first < reads.size() && reads[first - 1].position < firstBufferMs)
            ++first;
        ASSERT_LT(first + 100, reads.size());
        for (std::size_t i = first; i < reads.size(); ++i) {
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

// What the mixer mixes, after each buffer: the left channel of the first frame whose right
// channel sounds, once armed. The track's left channel counts its own frames, and the placed
// sound is in the right channel alone, so that value tells where on the track the sound began.
struct OnsetRecorder {
    std::atomic<bool> armed{false};
    std::atomic<int> trackFrame{-1};
    static void Record(int, void* stream, int length, void* target) {
        auto& self = *static_cast<OnsetRecorder*>(target);
        if (!self.armed.load())
            return;
        const auto* frames = static_cast<const std::int16_t*>(stream);
        for (int i = 0; i + 1 < length / 2; i += 2) {
            if (frames[i + 1] != 0) {
                self.trackFrame.store(frames[i]);
                self.armed.store(false);
                return;
            }
        }
    }
};

// The timeline's sounds start where the track's position stood when they were started, rather
// than at the start of the mixer's next buffer, whatever the moment between two buffers, and
// before the track's first buffer too.
TEST(SdlPlacedSound, MeetsTheTrackWhereItsPositionWasWhenStarted) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    TempFolder folder;
    constexpr int kCount = 30000; // frames: the track's left channel counts them, over and over
    WriteStereoWav(folder / "track.wav", 44100 * 6, [](std::uint32_t i) {
        return std::pair<std::int16_t, std::int16_t>{static_cast<std::int16_t>(i % kCount), 0};
    });
    WriteStereoWav(folder / "click.wav", 44100 / 5, [](std::uint32_t) {
        return std::pair<std::int16_t, std::int16_t>{0, 10000};
    });
    ManualEventQueue queue;
    SdlAudio audio(queue.Poster());
    StoryChannels::Set set = audio.NewChannelSet();
    MediaChannel& track = *set.mediaPlayer;
    MediaChannel& placed = *set.mediaPlayerStartEvent;
    ASSERT_TRUE(track.Open(folder / "track.wav"));
    ASSERT_TRUE(placed.Open(folder / "click.wav"));
    OnsetRecorder recorder;
    // Starts the placed sound and, once it is mixed, checks where it met the track.
    auto expectPlacedWhereTheTrackIs = [&] {
        recorder.trackFrame.store(-1);
        recorder.armed.store(true);
        placed.SetPosition(0);
        const int positionMs = track.Position();
        ASSERT_TRUE(placed.Play());
        // Until the handler returns, the device that has just opened mixes nothing.
        queue.DeliverAll();
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (recorder.trackFrame.load() < 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GE(recorder.trackFrame.load(), 0) << "the sound was never mixed";
        const int expected = static_cast<int>(1LL * positionMs * 44100 / 1000 % kCount);
        int late = recorder.trackFrame.load() - expected;
        if (late < -kCount / 2)
            late += kCount;
        EXPECT_LE(std::abs(late), 44100 * 2 / 1000) << late << " frames from its place";
        placed.Stop();
        queue.DeliverAll();
    };
    // The track starts on a device that opens for it, and the sound before its first buffer is
    // mixed, as an event at a chapter's start.
    ASSERT_TRUE(track.Play());
    ASSERT_NE(Mix_RegisterEffect(MIX_CHANNEL_POST, OnsetRecorder::Record, nullptr, &recorder), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    {
        SCOPED_TRACE("before the track's first buffer");
        // The position moves on meanwhile: an event there acts on time.
        EXPECT_GE(track.Position(), 30);
        expectPlacedWhereTheTrackIs();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // At moments spread over the mixer's buffer of 93 ms.
    for (int wait : {0, 13, 29, 41, 57, 66, 78, 90}) {
        SCOPED_TRACE(wait);
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        expectPlacedWhereTheTrackIs();
    }
    Mix_UnregisterEffect(MIX_CHANNEL_POST, OnsetRecorder::Record);
    track.Stop();
    queue.DeliverAll();
}

} // namespace
