// The listener's pace heard at a real sound server: the story at 2x, and the sleep timer.
//   pace_tool placed FOLDER [SPEED]
//       Writes FOLDER/Stories/Placed/ (below) and plays it at SPEED (hundredths; 200) on the real
//       channels, with the player's own clock running in real time, to the end of its track. 0 when
//       it played to the end.
//   pace_tool check-placed RAW SPEED MEDIAN_MS ALL_MS
//       RAW is the recording of that play (16-bit little-endian stereo at 44.1 kHz). Its track
//       beeps at 1 kHz 0.3 s of the track before each branch's start, whose start sound is a
//       2.5 kHz beep. 0 when the median start sound was heard within MEDIAN_MS of its place on
//       the track (the track's beep before, 0.3 s over SPEED later), and all within ALL_MS.
//   pace_tool sleep FOLDER TIMELINE
//       Writes FOLDER/Stories/Tone/, a story whose track is a steady 1,700 Hz tone, and plays
//       it; sets the sleep timer to 15 minutes
//       and moves the player's clock on, so that it runs out 1.5 s later; lets it fade and
//       pause the story; after a while resumes with F5. Writes when each step was taken to
//       TIMELINE ("NAME MS" from the Play call). 0 when the player paused by itself, said so,
//       and the track stood still until F5.
//   pace_tool check-sleep RAW TIMELINE
//       0 when the recording holds the tone at its level until the timer runs out, then falling
//       over the fade, then silence until F5, then the tone at its level again.
// 2 from a play when no sound device was found.

#include "ManualEventQueue.h"
#include "PlayerClock.h"
#include "QuietView.h"
#include "Recording.h"
#include "SdlAudio.h"
#include "StoryPlayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int rate = 44100;
constexpr int trackRate = 22050;
constexpr double toneHz = 1700;
// The placed story's branches start 0.613 s of the track apart, so that they fall at every
// phase of the 100 ms clock and of the mixer's buffer; the track beeps 0.3 s before each.
constexpr int branches = 16;
constexpr double branchApart = 0.613;
constexpr double beepAhead = 0.3;

// A 16-bit mono WAV of `seconds`: sine bursts of `burst` seconds at half of full scale from
// each of `starts`, or one tone throughout when `starts` is empty; with `hum`, a soft 200 Hz
// tone under them throughout.
void WriteTone(const std::string& path, int sampleRate, double hertz, double seconds,
               const std::vector<double>& starts, double burst, bool hum = false) {
    const auto frames = static_cast<std::size_t>(seconds * sampleRate);
    std::vector<std::int16_t> samples(frames, 0);
    for (std::size_t i = 0; hum && i < frames; ++i)
        samples[i] = static_cast<std::int16_t>(
            std::lround(1600 * std::sin(2 * M_PI * 200 * static_cast<double>(i) / sampleRate)));
    auto sine = [&](std::size_t i) {
        return static_cast<std::int16_t>(
            std::lround(16384 * std::sin(2 * M_PI * hertz * static_cast<double>(i) / sampleRate)));
    };
    if (starts.empty()) {
        for (std::size_t i = 0; i < frames; ++i)
            samples[i] = static_cast<std::int16_t>(sine(i) * 6 / 10);
    }
    for (double start : starts) {
        const auto first = static_cast<std::size_t>(std::lround(start * sampleRate));
        for (std::size_t i = 0; i < static_cast<std::size_t>(burst * sampleRate); ++i) {
            if (first + i < frames)
                samples[first + i] = static_cast<std::int16_t>(samples[first + i] + sine(i));
        }
    }
    std::ofstream out(path, std::ios::binary);
    auto put = [&](std::uint32_t value, int bytes) {
        out.write(reinterpret_cast<const char*>(&value), bytes); // little-endian machine
    };
    const auto bytes = static_cast<std::uint32_t>(frames * 2);
    out.write("RIFF", 4);
    put(36 + bytes, 4);
    out.write("WAVEfmt ", 8);
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(static_cast<std::uint32_t>(sampleRate), 4);
    put(static_cast<std::uint32_t>(sampleRate * 2), 4);
    put(2, 2);
    put(16, 2);
    out.write("data", 4);
    put(bytes, 4);
    out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

void WriteStory(const std::string& folder, const std::string& events) {
    std::ofstream(folder + "/story.xml")
        << "<?xml version=\"1.0\"?>\n<story fileversion=\"1.0\">\n  <options>\n"
           "    <event_startsound>start.wav</event_startsound>\n"
           "    <event_endsound>quiet.wav</event_endsound>\n"
           "    <event_keypresssound>quiet.wav</event_keypresssound>\n  </options>\n"
           "  <chapter name=\"one\">\n"
           "    <mediatrack><audiofile>track.wav</audiofile></mediatrack>\n"
        << events << "  </chapter>\n</story>\n";
    WriteTone(folder + "/start.wav", rate, 2500, 0.03, {0}, 0.03);
    WriteTone(folder + "/quiet.wav", rate, 0, 0.05, {0}, 0);
}

void MakePlaced(const std::string& folder) {
    const std::string story = folder + "/Stories/Placed";
    std::filesystem::create_directories(story);
    std::string events;
    std::vector<double> beeps;
    for (int i = 0; i < branches; ++i) {
        const double start = 1.0 + branchApart * i;
        char text[200];
        std::snprintf(text, sizeof text,
                      "    <event name=\"b%02d\"><timestart>%.3f</timestart>"
                      "<timefinish>%.3f</timefinish><type>branch</type></event>\n",
                      i, start, start + 0.25);
        events += text;
        beeps.push_back(start - beepAhead);
    }
    beeps.push_back(1.0 + branchApart * branches - beepAhead);
    WriteStory(story, events);
    // The hum tells a buffer the sound server missed (a run of silence) from the track.
    WriteTone(story + "/track.wav", trackRate, 1000, beeps.back() + 0.5, beeps, 0.04, true);
}

void MakeTone(const std::string& folder) {
    const std::string story = folder + "/Stories/Tone";
    std::filesystem::create_directories(story);
    WriteStory(story, "");
    WriteTone(story + "/track.wav", trackRate, toneHz, 20, {}, 0);
}

// The player's clock in real time, on a queue without an event loop: the period tick, the
// extra tick the player arms, and the channels' reports, in the order they fall due. Its time
// can be moved on, as if the story had played that much longer.
class LoopClock : public PlayerClock {
public:
    explicit LoopClock(ManualEventQueue& eventQueue) : queue(eventQueue) {}

    void Start(int ms, std::function<void()> step) override {
        period = std::chrono::milliseconds(ms);
        tick = std::move(step);
        nextTick = Clock::now() + period;
    }
    void ArmExtraTick(std::optional<int> inMs) override {
        extra.reset();
        if (inMs)
            extra = Clock::now() + std::chrono::milliseconds(*inMs);
    }
    long long NowMs() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   Clock::now().time_since_epoch())
                   .count() +
               movedMs;
    }
    void MoveOn(long long ms) { movedMs += ms; }
    // Called after each tick, to watch what it did.
    std::function<void()> afterTick;

    void RunUntil(Clock::time_point until) {
        for (Clock::time_point now = Clock::now(); now < until; now = Clock::now()) {
            Clock::time_point due = until;
            if (tick)
                due = std::min(due, nextTick);
            if (extra)
                due = std::min(due, *extra);
            if (due > now)
                queue.DeliverUntil(
                    [] { return false; },
                    std::chrono::duration_cast<std::chrono::milliseconds>(due - now) +
                        std::chrono::milliseconds(1));
            queue.DeliverAll();
            now = Clock::now();
            if (extra && now >= *extra) {
                extra.reset();
                tick();
            } else if (tick && now >= nextTick) {
                nextTick += period;
                if (nextTick < now)
                    nextTick = now + period; // a late tick is not made up in a burst
                tick();
            } else {
                continue;
            }
            if (afterTick)
                afterTick();
        }
    }

private:
    ManualEventQueue& queue;
    std::chrono::milliseconds period{100};
    std::function<void()> tick;
    Clock::time_point nextTick;
    std::optional<Clock::time_point> extra;
    long long movedMs = 0;
};

class PaceView : public QuietView {
public:
    void Say(const std::string& words) override { said.push_back(words); }

    std::vector<std::string> said;
};

// The player on the real channels, as the window builds it, with the loop's clock.
struct Rig {
    explicit Rig(const std::string& folder, std::optional<int> speed)
        : audio(queue.Poster()), clock(queue) {
        if (audio.Silent())
            return;
        PlayerSetup setup;
        setup.channels = audio.NewChannelSet();
        setup.cueChannel = audio.NewCueChannel();
        setup.appFolder = folder.back() == '/' ? folder : folder + "/";
        setup.clock = &clock;
        setup.speed = speed;
        player.emplace(std::move(setup), view);
    }
    // Once the device has closed with nothing to play, so that the Play call opens it as a
    // play after silence does, and the recording's first sound is the Play call.
    bool Quiet() {
        return queue.DeliverUntil([&] { return audio.MixerBufferFrames() == 0; },
                                  std::chrono::seconds(10));
    }
    void RunUntil(int ms) { clock.RunUntil(start + std::chrono::milliseconds(ms)); }
    void Play(const std::string& story) {
        start = Clock::now();
        player->Play(story);
    }
    int Now() const {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    }

    ManualEventQueue queue;
    SdlAudio audio;
    LoopClock clock;
    PaceView view;
    std::optional<StoryPlayer> player;
    Clock::time_point start;
};

int Placed(const std::string& folder, int speed) {
    MakePlaced(folder);
    Rig rig(folder, speed);
    if (!rig.player)
        return 2;
    if (!rig.Quiet()) {
        std::fprintf(stderr, "the sound device stayed open with nothing to play\n");
        return 1;
    }
    rig.Play("Stories/Placed/story.xml");
    if (!rig.player->Playing() || rig.player->Speed() != speed) {
        std::fprintf(stderr, "the story did not start at its speed\n");
        return 1;
    }
    // How late each branch opened after its start, in ms of the track, as the story saw it.
    std::string late;
    bool wasOpen = false;
    const PlayerStory& story = rig.player->Story();
    rig.clock.afterTick = [&] {
        if (story.BranchOpen() && !wasOpen) {
            char text[32];
            std::snprintf(text, sizeof text, " %.1f",
                          (story.storyTime - story.EventStart()) * 1000);
            late += text;
        }
        wasOpen = story.BranchOpen();
    };
    // Each branch holds the track at its finish until its window has lasted as long as at 1x.
    for (int ms = 100; ms < 60000 && rig.player->Playing(); ms += 100)
        rig.RunUntil(ms);
    rig.RunUntil(rig.Now() + 300);
    const bool ended = !rig.player->Playing();
    rig.player->Quit();
    std::printf("the branches opened after their starts, as the story saw it (ms):%s\n",
                late.c_str());
    if (!ended)
        std::fprintf(stderr, "the story did not end\n");
    return rig.view.messages == 0 && ended ? 0 : 1;
}

int Sleep(const std::string& folder, const std::string& timelinePath) {
    MakeTone(folder);
    Rig rig(folder, std::nullopt);
    if (!rig.player)
        return 2;
    if (!rig.Quiet()) {
        std::fprintf(stderr, "the sound device stayed open with nothing to play\n");
        return 1;
    }
    StoryPlayer& player = *rig.player;
    MediaChannel& track = player.Channels().MediaPlayer();
    std::ofstream timeline(timelinePath);
    auto note = [&](const char* name) { timeline << name << ' ' << rig.Now() << '\n'; };
    int failures = 0;
    auto expect = [&](bool holds, const char* what) {
        if (!holds) {
            std::fprintf(stderr, "%s\n", what);
            ++failures;
        }
    };

    rig.Play("Stories/Tone/story.xml");
    note("play");
    expect(player.Playing(), "the story did not start");
    rig.RunUntil(1000);
    player.Control(PlayerControl::SleepTimer);
    expect(player.SleepSetting() == 15, "F3 did not set the sleep timer to 15 minutes");
    // As if the story had played on for all but the last 1.5 s of the 15 minutes.
    rig.clock.MoveOn(15 * 60000LL - 1500);
    rig.RunUntil(2500);
    note("due");
    constexpr int fadeMs = StoryPlayer::kSleepFadeMs;
    for (int ms = 2500; ms < 2500 + fadeMs + 2000 && !player.Paused(); ms += 20)
        rig.RunUntil(ms);
    note("asleep");
    expect(player.Paused() && track.Mode() == ChannelMode::Paused,
           "the story did not pause when the sleep timer ran out");
    expect(!rig.view.said.empty() && rig.view.said.back() == "Paused by the sleep timer",
           "the pause was not said");
    const int pausedAt = track.Position();
    rig.RunUntil(rig.Now() + 2000);
    expect(std::abs(track.Position() - pausedAt) <= 1, "the track moved while asleep");
    note("resume");
    player.Control(PlayerControl::PauseResume);
    expect(!player.Paused() && track.Mode() == ChannelMode::Playing, "F5 did not go on");
    rig.RunUntil(rig.Now() + 1500);
    note("end");
    player.Quit();
    expect(rig.view.messages == 0, "the player showed a message");
    return failures == 0 ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------
// The recordings.

// A sound's onset, and its pitch from the upward zero crossings of its first 5 ms.
struct Onset {
    double ms;
    double hertz;
};

// Sounds are loud from their first period; those closer than 50 ms are one.
std::vector<Onset> Onsets(const std::vector<double>& mono) {
    std::vector<Onset> onsets;
    long long lastLoud = -rate;
    for (std::size_t i = 0; i < mono.size(); ++i) {
        if (std::abs(mono[i]) < 0.12)
            continue;
        const auto at = static_cast<long long>(i);
        if (at - lastLoud > rate / 20) {
            int crossings = 0;
            const std::size_t end = std::min(mono.size(), i + rate / 200);
            for (std::size_t k = i + 1; k < end; ++k)
                crossings += mono[k - 1] < 0 && mono[k] >= 0;
            onsets.push_back({at * 1000.0 / rate, crossings * 200.0});
        }
        lastLoud = at;
    }
    return onsets;
}

// True when the sound stops dead for 2 ms or more between two moments: a buffer the server
// missed. The track's hum never stays at zero that long.
bool HasGap(const Recording& recording, double fromMs, double toMs) {
    return recording.HasGap(static_cast<std::size_t>(fromMs * rate / 1000),
                            static_cast<std::size_t>(toMs * rate / 1000));
}

int CheckPlaced(const std::string& raw, double speed, double medianMs, double allMs) {
    const Recording recording = Recording::Read(raw);
    const std::vector<Onset> onsets = Onsets(recording.mono);
    // The track's beeps at 1 kHz, the start sounds at 2.5 kHz; a pitch read over 5 ms is good to
    // 200 Hz.
    auto isBeep = [](const Onset& o) { return o.hertz > 600 && o.hertz < 1500; };
    auto isStart = [](const Onset& o) { return o.hertz > 2000 && o.hertz < 3000; };
    const double aheadMs = beepAhead * 1000 / speed;
    int starts = 0, measured = 0, far = 0;
    std::vector<double> distances;
    double worst = 0;
    std::string heard; // ms from its place, each
    for (std::size_t k = 1; k < onsets.size(); ++k) {
        if (!isStart(onsets[k]))
            continue;
        ++starts;
        // The track's beep 0.3 s of the track before it. (The beep after it is further on by
        // the time to answer held at the branch's finish, which a speed above 1x adds.)
        const Onset& before = onsets[k - 1];
        if (!isBeep(before)) {
            std::printf("start sound at %.0f ms: no beep of the track before it\n", onsets[k].ms);
            continue;
        }
        if (HasGap(recording, before.ms, onsets[k].ms + 30)) {
            std::printf("start sound at %.0f ms: the server missed a buffer before it, left out\n",
                        onsets[k].ms);
            continue;
        }
        ++measured;
        const double late = onsets[k].ms - before.ms - aheadMs;
        worst = std::max(worst, std::abs(late));
        char text[32];
        std::snprintf(text, sizeof text, "%s%.1f", measured > 1 ? " " : "", late);
        heard += text;
        distances.push_back(std::abs(late));
        if (std::abs(late) > allMs) {
            std::printf("FAILED: start sound at %.0f ms heard %.1f ms from its place\n",
                        onsets[k].ms, late);
            ++far;
        }
    }
    std::printf("%d start sounds, %d measured, the farthest %.1f ms from its place (ms: %s)\n",
                starts, measured, worst, heard.c_str());
    // Most must be measured: a busy machine leaves a few out, never most.
    if (starts < branches || measured * 2 < starts) {
        std::printf("FAILED: too few start sounds heard between the track's beeps\n");
        return 1;
    }
    // The typical one, not each: the mixer takes its next buffer when the server asks, which
    // may be a step of the server (about 12 ms on the null sink) sooner than the last buffer
    // lasted, and the track's position then jumps that much; an event whose tick was armed
    // before the jump acts, and sounds, that much late. A busy machine delays a tick further.
    std::sort(distances.begin(), distances.end());
    const double median = distances[distances.size() / 2];
    if (median > medianMs) {
        std::printf("FAILED: the median start sound heard %.1f ms from its place\n", median);
        return 1;
    }
    return far == 0 ? 0 : 1;
}

int CheckSleep(const std::string& raw, const std::string& timelinePath) {
    const Recording recording = Recording::Read(raw);
    const std::vector<double>& mono = recording.mono;
    std::map<std::string, double> at;
    {
        std::ifstream in(timelinePath);
        std::string name;
        double ms = 0;
        while (in >> name >> ms)
            at[name] = ms;
    }
    for (const char* name : {"play", "due", "asleep", "resume", "end"}) {
        if (!at.count(name)) {
            std::fprintf(stderr, "the timeline has no %s\n", name);
            return 1;
        }
    }
    // The session starts in silence: the first sound is the tone, and it is the Play call.
    std::size_t onset = 0;
    while (onset < mono.size() && std::abs(mono[onset]) < 0.01)
        ++onset;
    const double onsetMs = onset * 1000.0 / rate;
    auto frameAt = [&](double ms) {
        return static_cast<std::size_t>(std::max(0.0, ms) * rate / 1000);
    };
    auto when = [&](const char* name) { return onsetMs + at[name] - at["play"]; };
    // The tone's level, each 20 ms from `fromMs` to `toMs`, but for a block the server missed
    // (it plays silence then, which no fade makes).
    auto levels = [&](double fromMs, double toMs) {
        std::vector<double> found;
        for (double ms = fromMs;
             ms + 20 <= toMs && frameAt(ms) + Recording::blockFrames <= mono.size(); ms += 20) {
            if (!HasGap(recording, ms, ms + 20))
                found.push_back(recording.Amplitude(frameAt(ms), toneHz));
        }
        return found;
    };
    auto median = [](std::vector<double> values) {
        if (values.empty())
            return 0.0;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };

    int failures = 0;
    auto expect = [&](bool holds, const std::string& what) {
        std::printf("%s %s\n", holds ? "ok:    " : "FAILED:", what.c_str());
        failures += !holds;
    };
    // The sound server's latency and a busy machine's missed buffers move what is heard by up
    // to a few hundred ms against the timeline: each stretch keeps that far from its edges.
    const double full = median(levels(onsetMs + 200, when("due") - 300));
    expect(full > 0.05,
           "the tone plays at its level until the timer runs out (" + std::to_string(full) + ")");
    // The fade: from where the tone first falls below 90 % of its level to where it falls
    // below 10 %, each quarter second no louder than the one before.
    const std::vector<double> fade = levels(when("due") - 300, when("asleep") + 300);
    std::vector<double> quarters;
    for (std::size_t i = 0; i + 12 <= fade.size(); i += 12)
        quarters.push_back(median(std::vector<double>(fade.begin() + i, fade.begin() + i + 12)));
    auto firstBelow = [&](double share) {
        for (std::size_t i = 0; i < quarters.size(); ++i) {
            if (quarters[i] < share * full)
                return static_cast<double>(i) * 250;
        }
        return -1.0;
    };
    const double from = firstBelow(0.9), to = firstBelow(0.1);
    bool falling = true;
    for (std::size_t i = 1; i < quarters.size(); ++i)
        falling = falling && quarters[i] <= quarters[i - 1] + 0.05 * full;
    // A linear fade of 5 s falls from 90 % to 10 % in 4 s.
    expect(from >= 0 && to > from && to - from >= 3000 && to - from <= 5000 && falling,
           "the tone fades out over the fade, never rising (from 90 % to 10 % in " +
               std::to_string(static_cast<int>(to - from)) + " ms)");
    // Asleep: silence, no tone and no cue, until F5.
    bool silent = true;
    double loudest = 0;
    // The timeline's moments stand a few hundred ms from what is heard of them (above).
    for (double ms = when("asleep"); ms + 20 <= when("resume") - 300; ms += 20) {
        const double rms = recording.Rms(frameAt(ms));
        loudest = std::max(loudest, rms);
        // What the device held when the story paused plays out, at the fade's last levels.
        if (ms >= when("asleep") + 500)
            silent = silent && rms < 1e-4;
    }
    expect(silent && loudest < 0.05 * full,
           "silence once the story has paused, until F5 (at most " + std::to_string(loudest) +
               " from the pause on)");
    const double back = median(levels(when("resume") + 400, when("end")));
    expect(back > 0.8 * full, "F5 brings the tone back at its level (" + std::to_string(back) +
                                  " against " + std::to_string(full) + ")");
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if ((args.size() == 2 || args.size() == 3) && args[0] == "placed")
            return Placed(args[1], args.size() == 3 ? std::stoi(args[2]) : 200);
        if (args.size() == 5 && args[0] == "check-placed")
            return CheckPlaced(args[1], std::stod(args[2]), std::stod(args[3]), std::stod(args[4]));
        if (args.size() == 3 && args[0] == "sleep")
            return Sleep(args[1], args[2]);
        if (args.size() == 3 && args[0] == "check-sleep")
            return CheckSleep(args[1], args[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pace_tool: %s\n", error.what());
        return 1;
    }
    std::fprintf(
        stderr,
        "usage: pace_tool placed FOLDER [SPEED] | check-placed RAW SPEED MEDIAN_MS ALL_MS | "
        "sleep FOLDER TIMELINE | check-sleep RAW TIMELINE\n");
    return 1;
}
