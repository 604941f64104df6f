// What a listener hears of the player, on the real channels and a real sound server.
//   listening_tool play FOLDER STORY TIMELINE
//       FOLDER is the program folder (with Cues/); STORY a story whose main track is a steady
//       tone and that no key answers. Plays it, presses a key no branch takes, pauses, resumes,
//       aborts with Escape and presses a key while idle. Writes to TIMELINE when each step was
//       taken ("NAME MS", from the Play call). 0 when every step did what it should, and the
//       track stood within one buffer of where it was paused when it went on; 2 when no sound
//       device was found.
//   listening_tool check RAW TIMELINE HZ
//       RAW is the recording of that session, 16-bit little-endian stereo at 44.1 kHz; HZ the
//       track's tone. 0 when it holds what the listener should hear, each step found by its own
//       sound near where the timeline puts it: the tone until the pause cue, then no tone and,
//       once the cue has ended, silence; the tone again from the resume cue on; the refusal beep
//       for each refused key, and silence around the idle one.

#include "ManualEventQueue.h"
#include "QuietView.h"
#include "Recording.h"
#include "SdlAudio.h"
#include "StoryPlayer.h"

#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The refusal beep's pitch: the fundamental of Cues/Beep.wav.
constexpr double beepHz = 293.66;
// The pause cue falls from the high note to the low one; the resume cue rises.
constexpr double highNoteHz = 880;
constexpr double lowNoteHz = 440;

class ListeningView : public QuietView {
public:
    void Bell() override { ++bells; }
    void CuePlayed(PlayerCue cue, int) override { ++cues[cue]; }

    int bells = 0;
    std::map<PlayerCue, int> cues;
};

// The largest buffer mixed: the device opens with a large one for the track.
std::atomic<int> mixedBytes{0};
void NoteBuffer(void*, Uint8*, int length) {
    if (length > mixedBytes.load())
        mixedBytes.store(length);
}

class Session {
public:
    Session(StoryPlayer& storyPlayer, ManualEventQueue& eventQueue)
        : player(storyPlayer), queue(eventQueue) {}

    // Delivers the channels' reports and steps the story clock every 100 ms, as the window
    // does, until `ms` after the Play call.
    void RunUntil(int ms) {
        const Clock::time_point until = start + std::chrono::milliseconds(ms);
        for (Clock::time_point now = Clock::now(); now < until; now = Clock::now()) {
            const auto wait = std::min(until, nextTick) - now;
            queue.DeliverUntil([] { return false; },
                               std::chrono::duration_cast<std::chrono::milliseconds>(wait) +
                                   std::chrono::milliseconds(1));
            if (Clock::now() >= nextTick) {
                player.ClockTick();
                nextTick += std::chrono::milliseconds(100);
            }
        }
    }
    void Started() {
        start = Clock::now();
        nextTick = start + std::chrono::milliseconds(100);
    }
    int Now() const {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    }

private:
    StoryPlayer& player;
    ManualEventQueue& queue;
    Clock::time_point start;
    Clock::time_point nextTick;
};

int Play(const std::string& folder, const std::string& story, const std::string& timelinePath) {
    ManualEventQueue queue;
    SdlAudio audio(queue.Poster());
    if (audio.Silent())
        return 2;
    Mix_SetPostMix(NoteBuffer, nullptr);
    ListeningView view;
    int failures = 0;
    std::ofstream timeline(timelinePath);
    {
        PlayerSetup setup;
        setup.channels = audio.NewChannelSet();
        setup.cueChannel = audio.NewCueChannel();
        setup.appFolder = folder.back() == '/' ? folder : folder + "/";
        StoryPlayer player(std::move(setup), view);
        MediaChannel& track = player.Channels().MediaPlayer();
        Session session(player, queue);
        auto expect = [&](bool holds, const char* what) {
            if (!holds) {
                std::fprintf(stderr, "%s\n", what);
                ++failures;
            }
        };
        auto note = [&](const char* name) { timeline << name << ' ' << session.Now() << '\n'; };

        // The device closes while nothing plays; the session begins once it has, so that the
        // Play call opens it as every play after silence does.
        if (!queue.DeliverUntil([&] { return audio.MixerBufferFrames() == 0; },
                                std::chrono::seconds(10))) {
            std::fprintf(stderr, "the sound device stayed open with nothing to play\n");
            return 1;
        }
        session.Started();
        player.Play(story);
        note("play");
        expect(player.Playing() && track.Mode() == ChannelMode::Playing, "the story did not start");

        session.RunUntil(1000);
        note("refused_playing");
        expect(!player.KeyPress("x"), "a key no branch takes was taken");
        expect(view.cues[PlayerCue::Beep] == 1, "the refused key played no beep");

        session.RunUntil(2000);
        const auto pausedAt = std::chrono::steady_clock::now();
        const int beforePause = track.Position();
        note("pause");
        player.Control(PlayerControl::PauseResume);
        const double untilPausedMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - pausedAt)
                .count();
        expect(player.Paused() && track.Mode() == ChannelMode::Paused, "the track did not pause");

        session.RunUntil(3500);
        note("resume");
        const auto resumedAt = std::chrono::steady_clock::now();
        player.Control(PlayerControl::PauseResume);
        const int afterResume = track.Position();
        const double sinceResumeMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - resumedAt)
                .count();
        expect(!player.Paused() && track.Mode() == ChannelMode::Playing, "the track did not go on");

        session.RunUntil(4500);
        note("abort");
        player.KeyPress("\x1b");
        expect(!player.Playing(), "Escape left the story playing");

        session.RunUntil(5200);
        note("refused_idle");
        expect(!player.KeyPress("x"), "a key was taken while idle");
        expect(view.cues[PlayerCue::Beep] == 2, "the key while idle played no beep");

        session.RunUntil(5800);
        note("end");
        Mix_SetPostMix(nullptr, nullptr);

        const double bufferMs = mixedBytes.load() / 4 * 1000.0 / 44100;
        std::printf("track at %d ms when paused, at %d ms when it went on; buffer %.1f ms\n",
                    beforePause, afterResume, bufferMs);
        // The position is read once before the pause and once after the resume: the mixer may
        // have taken one more buffer between either read and the call next to it, and the
        // device, opened again for the resume, takes a first helping of up to two at once. On
        // the track's own stream, which pauses and plays on as soon as it is asked, the track
        // plays on until the pause call has paused it and again as the resume call goes on
        // (opening the cue's device, say), and the position, up to 20 ms ahead of what is
        // heard, takes that lead as the track plays on.
        constexpr double marginMs = 3;
        expect(std::abs(afterResume - beforePause) <=
                   2 * bufferMs + marginMs + untilPausedMs + 2 * sinceResumeMs,
               "the track went on from another place than where it was paused");
        expect(view.bells == 0, "the desktop bell rang: a beep could not sound");
        expect(view.messages == 0, "the player showed a message");
    }
    return failures == 0 ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------
// The recording.

constexpr int rate = Recording::rate;
constexpr int blockFrames = Recording::blockFrames;

int Check(const std::string& raw, const std::string& timelinePath, double toneHz) {
    const Recording recording = Recording::Read(raw);
    std::map<std::string, double> at;
    {
        std::ifstream in(timelinePath);
        std::string name;
        double ms = 0;
        while (in >> name >> ms)
            at[name] = ms;
    }
    for (const char* name :
         {"play", "refused_playing", "pause", "resume", "abort", "refused_idle", "end"}) {
        if (!at.count(name)) {
            std::fprintf(stderr, "the timeline has no %s\n", name);
            return 1;
        }
    }

    // The tone sets the clock: the session starts in silence, so the first sound recorded is
    // the tone, and it is the Play call.
    constexpr double heard = 0.05; // the track's tone is generated at 0.3 of full scale
    constexpr double absent = 0.002;
    std::size_t onset = 0;
    while (onset < recording.mono.size() && std::abs(recording.mono[onset]) < 0.01)
        ++onset;
    if (onset + blockFrames > recording.mono.size() || recording.Amplitude(onset, toneHz) < heard) {
        std::fprintf(stderr, "the recording does not begin with the tone\n");
        return 1;
    }
    const double onsetMs = onset * 1000.0 / rate;
    // Recording time, in ms, of a moment of the timeline.
    auto when = [&](const char* name) { return onsetMs + at[name] - at["play"]; };
    auto frameAt = [&](double ms) { return static_cast<std::size_t>(ms / 1000 * rate); };
    auto inside = [&](double ms) {
        return ms >= 0 && frameAt(ms) + blockFrames <= recording.mono.size();
    };

    // A loaded machine may miss a buffer now and then: the server plays silence in its place
    // and everything after it comes that much later. So each step is found by the sound it
    // starts, near where the timeline puts it, and the stretches are measured from there.
    auto firstFrom = [&](double fromMs, double toMs, auto&& test) {
        for (double ms = fromMs; ms <= toMs && inside(ms); ms += 5) {
            if (test(frameAt(ms)))
                return ms;
        }
        return -1.0;
    };
    // How much of the 20 ms blocks, one after the other, between two moments passes a test.
    auto share = [&](double fromMs, double toMs, auto&& test) {
        int blocks = 0, hits = 0;
        for (double ms = fromMs; ms + 20 <= toMs && inside(ms); ms += 20) {
            ++blocks;
            hits += test(frameAt(ms));
        }
        return blocks == 0 ? -1.0 : static_cast<double>(hits) / blocks;
    };
    auto tone = [&](std::size_t f) { return recording.Amplitude(f, toneHz) > heard; };
    auto noTone = [&](std::size_t f) { return recording.Amplitude(f, toneHz) < absent; };
    auto silent = [&](std::size_t f) { return recording.Rms(f) < 1e-4; };
    auto beep = [&](std::size_t f) { return recording.Amplitude(f, beepHz) > heard; };
    auto noBeep = [&](std::size_t f) { return recording.Amplitude(f, beepHz) < 10 * absent; };
    auto pauseCue = [&](std::size_t f) { return recording.Amplitude(f, highNoteHz) > heard; };
    auto resumeCue = [&](std::size_t f) { return recording.Amplitude(f, lowNoteHz) > heard; };
    // A buffer the server missed: no tone or cue stays at zero that long.
    auto gap = [&](std::size_t f) { return recording.HasGap(f, f + blockFrames); };
    auto toneOrGap = [&](std::size_t f) { return tone(f) || gap(f); };

    int failures = 0;
    auto expect = [&](bool holds, const std::string& what) {
        std::printf("%s %s\n", holds ? "ok:    " : "FAILED:", what.c_str());
        failures += !holds;
    };
    // Where each step is looked for: from a little before the timeline's moment (the server's
    // latency wobbles) to well after it (missed buffers only ever delay).
    auto found = [&](const char* step, auto&& test) {
        return firstFrom(when(step) - 60, when(step) + 500, test);
    };
    const double beepPlaying = found("refused_playing", beep);
    const double pauseAt = found("pause", pauseCue);
    // The resume cue begins with the pause cue's low note, long gone by then.
    const double resumeAt = found("resume", resumeCue);
    const double beepIdle = found("refused_idle", beep);
    const double stand = 80; // ms kept clear of each step's edges
    // A buffer missed is heard as a short gap in the tone.
    constexpr double mostly = 0.9;

    expect(beepPlaying >= 0 && share(onsetMs, beepPlaying - 20, noBeep) == 1,
           "the key no branch takes is answered by the beep, over the story");
    const double toneBeforePause = share(onsetMs + stand, pauseAt - stand, tone);
    expect(
        pauseAt >= 0 && toneBeforePause >= mostly,
        "the tone plays until the pause, and the pause cue follows (the tone in " +
            std::to_string(static_cast<int>(100 * toneBeforePause)) + " % of it, a gap in " +
            std::to_string(static_cast<int>(100 * share(onsetMs + stand, pauseAt - stand, gap))) +
            " %)");
    // The cues and the track each answer a key on a stream of their own: at a pause the track is
    // dropped at the server before the cue starts, and at a resume it comes on a new device as
    // the cue does. On a loaded machine the server has been heard to let the track's last two
    // buffers sound after the pause cue's onset, as before the drop. So no tone from that long
    // after the pause cue's onset to as long before the resume cue's.
    constexpr double apartMs = 200;
    // The resumed track's new device and the cue's each sound as they open.
    constexpr double backMs = 80;
    const double toneWhilePaused = pauseAt >= 0 && resumeAt >= 0
                                       ? firstFrom(pauseAt + apartMs, resumeAt - apartMs,
                                                   [&](std::size_t f) { return !noTone(f); })
                                       : -1;
    expect(
        pauseAt >= 0 && resumeAt >= 0 && share(pauseAt + apartMs, resumeAt - apartMs, noTone) == 1,
        "no tone while paused" +
            (toneWhilePaused >= 0
                 ? " (the tone at " + std::to_string(static_cast<int>(toneWhilePaused - resumeAt)) +
                       " ms from the resume cue)"
                 : std::string()));
    // The pause cue lasts 250 ms.
    expect(pauseAt >= 0 && resumeAt >= 0 &&
               share(pauseAt + 250 + stand, resumeAt - apartMs, silent) == 1,
           "silence while paused, once the pause cue has ended");
    // While the resume cue's first note sounds, a block without the tone is a late resume,
    // unless it holds a gap.
    expect(resumeAt >= 0 && share(resumeAt + backMs, resumeAt + 180, toneOrGap) == 1 &&
               share(resumeAt + 20, resumeAt + at["abort"] - at["resume"] - stand, tone) >= mostly,
           "the tone is back with the resume cue");
    // Escape stops the tone near where the timeline puts it; from its last block on nothing
    // sounds until the key while idle. Measured from the tone itself, not back from the beep:
    // the beep's device is another stream, and buffers the track's stream missed before the
    // abort have delayed the tone's end against it.
    double toneEnd = -1;
    for (double ms = beepIdle - 20; beepIdle >= 0 && ms >= when("abort") - 60; ms -= 5) {
        if (inside(ms) && tone(frameAt(ms))) {
            toneEnd = ms + 20;
            break;
        }
    }
    const double escapeSilence = share(toneEnd + 20, beepIdle - 20, silent);
    expect(toneEnd >= 0 && toneEnd <= when("abort") + 500 && escapeSilence == 1,
           "silence after Escape, until the key while idle (the tone ended " +
               std::to_string(static_cast<int>(toneEnd - when("abort"))) +
               " ms after the timeline's Escape; " +
               std::to_string(static_cast<int>(100 * escapeSilence)) + " % silent from there)");
    expect(beepIdle >= 0, "the key while idle is answered by the beep");
    // The beep lasts 120 ms.
    expect(beepIdle >= 0 && share(beepIdle + 120 + stand, beepIdle + 500, silent) == 1,
           "silence once the beep has ended");
    std::printf("%zu frames recorded; the tone began %.0f ms in\n", recording.mono.size(), onsetMs);
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 4 && args[0] == "play")
            return Play(args[1], args[2], args[3]);
        if (args.size() == 4 && args[0] == "check")
            return Check(args[1], args[2], std::stod(args[3]));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "listening_tool: %s\n", error.what());
        return 1;
    }
    std::fprintf(stderr, "usage: listening_tool play FOLDER STORY TIMELINE | "
                         "listening_tool check RAW TIMELINE HZ\n");
    return 1;
}
