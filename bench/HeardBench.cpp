// How late an event's start sound is heard against its place on the track. The story's track
// beeps at 0 s, 0.3 s before each event and once after the last, over a soft hum; each of its
// branches plays a start sound. A recording of the sound server's output holds both, so
// each start sound's onset less the onset of the track's beep just before it tells where on the
// track it was heard: the device's latency cancels. Where the server moved its timeline between
// the beeps around a start sound (it raises its latency after an underrun, with silence), the
// sound tells nothing and is left out, but counted.
//
//   morvane-bench-heard make FOLDER
//       Writes FOLDER/Stories/Heard/: story.xml, track.wav (to be encoded to track.mp3 at
//       22.05 kHz mono, as the samples are), start.wav and quiet.wav.
//   morvane-bench-heard play FOLDER [SPEED]
//       Plays the story to the end of its track on the real channels (SDL's driver as the
//       environment chooses), as `main` builds the window, at SPEED ("2": the listener's last
//       chosen speed, from a settings file in FOLDER; default 1). Prints, in track time, how
//       late each branch opened after its timestart as the story saw it ("engine_late_ms=...").
//   morvane-bench-heard measure FOLDER RECORDING [SPEED]
//       RECORDING is 16-bit little-endian stereo at 44.1 kHz, of a play at SPEED. Prints how far
//       the mixer's decoder puts the track's first beep from 0 ("track_beep_ms=..."; an MP3
//       encoder delays its content), then one "heard_late_ms=..." line per start sound, in ms
//       as heard (negative: early), or "heard_disturbed_ms=..." (how far the timeline moved)
//       for one left out; or fails when the onsets do not match the story's sounds. Above 1x
//       each branch holds the track silent at its finish until its window has lasted as long as
//       at 1x, so the beeps around a start sound no longer tell whether the timeline moved:
//       the track's soft hum does instead. Where it stops dead between the beep and the start
//       sound, the server missed a buffer there ("heard_disturbed_ms=..." gives how long).

#include "MainFormUnit.h"
#include "MorvaneApplication.h"
#include "QtPoster.h"
#include "SdlAudio.h"
#include "WavFile.h"

#include <QEventLoop>
#include <QTimer>

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kEvents = 40;
constexpr double kTrackSeconds = 27;
constexpr int kRecordingRate = 44100;
// Loud enough to pass any codec's smear before the onset, low enough to be crossed in the
// first quarter period of either tone.
constexpr int kOnsetLevel = 8000;
// Onsets closer than this belong to one sound.
constexpr double kSoundGapSeconds = 0.1;
// How far before each event the track beeps.
constexpr double kBeepAheadSeconds = 0.3;
// Two beeps further apart, or closer, at the sink than on the track: the server's timeline moved.
constexpr double kTimelineMovedSeconds = 0.002;
// Under the track's beeps, a soft hum, well below kOnsetLevel, that never stays at zero for
// kGapSeconds: silence that long is the server's.
constexpr double kHumHertz = 200;
constexpr int kHumLevel = 1600;
constexpr double kGapSeconds = 0.002;

// Steps of 613 ms: over the 40 events the start falls at every phase of the 100 ms clock and
// of the mixer's buffer.
double EventStart(int index) {
    return 1.0 + 0.613 * index;
}

// The track's beeps: at 0 s, shortly before each event, and as long after the last.
std::vector<double> TrackBeeps() {
    std::vector<double> beeps = {0};
    for (int i = 0; i <= kEvents; ++i)
        beeps.push_back(EventStart(i) - kBeepAheadSeconds);
    return beeps;
}

// Sine bursts of `seconds` at half of full scale from their first sample, at `starts`;
// silence elsewhere.
std::vector<std::int16_t> Bursts(int rate, int channels, double hertz, double seconds,
                                 const std::vector<double>& starts, double totalSeconds) {
    const auto frames = static_cast<std::size_t>(totalSeconds * rate);
    std::vector<std::int16_t> samples(frames * channels, 0);
    for (double start : starts) {
        const auto first = static_cast<std::size_t>(std::lround(start * rate));
        const auto loud = static_cast<std::size_t>(seconds * rate);
        for (std::size_t i = 0; i < loud && first + i < frames; ++i) {
            const auto value = static_cast<std::int16_t>(
                std::lround(16384 * std::sin(2 * M_PI * hertz * i / rate)));
            for (int c = 0; c < channels; ++c)
                samples[(first + i) * channels + c] = value;
        }
    }
    return samples;
}

int Make(const std::string& folder) {
    const std::string story = folder + "/Stories/Heard/";
    fs::create_directories(story);
    std::string events;
    for (int i = 0; i < kEvents; ++i) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "    <event name=\"b%02d\"><timestart>%.3f</timestart>"
                      "<timefinish>%.3f</timefinish><type>branch</type></event>\n",
                      i, EventStart(i), EventStart(i) + 0.25);
        events += text;
    }
    std::ofstream(story + "story.xml")
        << "<?xml version=\"1.0\"?>\n<story fileversion=\"1.0\">\n  <options>\n"
           "    <event_startsound>start.wav</event_startsound>\n"
           "    <event_endsound>quiet.wav</event_endsound>\n"
           "    <event_keypresssound>quiet.wav</event_keypresssound>\n  </options>\n"
           "  <chapter name=\"one\">\n    <mediatrack><audiofile>track.mp3</audiofile>"
           "</mediatrack>\n"
        << events << "  </chapter>\n</story>\n";
    std::vector<std::int16_t> track = Bursts(22050, 1, 1000, 0.04, TrackBeeps(), kTrackSeconds);
    for (std::size_t i = 0; i < track.size(); ++i)
        track[i] = static_cast<std::int16_t>(
            track[i] + std::lround(kHumLevel * std::sin(2 * M_PI * kHumHertz * i / 22050)));
    WriteWav(story + "track.wav", 22050, 1, track);
    WriteWav(story + "start.wav", 44100, 2, Bursts(44100, 2, 2500, 0.03, {0}, 0.03));
    WriteWav(story + "quiet.wav", 44100, 2, Bursts(44100, 2, 0, 0, {}, 0.05));
    return 0;
}

// The window as `main` builds it, on the real channels.
struct Player {
    Player(MorvaneApplication& application, const std::string& folder,
           const std::string& settings) {
        audio.emplace(QtPoster(&application));
        MainFormSetup setup;
        setup.settingsPath = settings;
        setup.makeChannels = [this] { return audio->NewChannelSet(); };
        setup.makeCueChannel = [this] { return audio->NewCueChannel(); };
        setup.appFolder = folder + "/";
        setup.showMessage = [](const QString&, const QString& text, const QString&) {
            std::fprintf(stderr, "message: %s\n", text.toLocal8Bit().constData());
        };
        setup.beep = [] {};
        window = std::make_unique<TMainForm>(std::move(setup));
    }
    // The window goes before the device that made its channels.
    std::optional<SdlAudio> audio;
    std::unique_ptr<TMainForm> window;
};

int Play(int& argc, char** argv, const std::string& folder, const std::string& speed) {
    MorvaneApplication application(argc, argv);
    application.setApplicationName("Morvane");
    // A story played for the first time starts at the speed the listener chose last.
    const std::string settings = folder + "/settings";
    std::ofstream(settings) << "volume=100\nspeed=" << speed << "\n";
    Player player(application, folder, settings);
    TMainForm& window = *player.window;
    const PlayerStory& story = window.Player().Story();
    MediaChannel& track = window.Channels().MediaPlayer();
    window.show();
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();

    // After each of the window's timers has run its own handler (a tick, whichever timer
    // brought it): a branch that opened in that tick, at that story time.
    std::vector<double> late;
    bool wasOpen = false;
    QEventLoop untilTheEnd;
    bool started = false;
    for (QTimer* timer : window.findChildren<QTimer*>()) {
        QObject::connect(timer, &QTimer::timeout, &window, [&] {
            // Not the track's mode: above 1x it pauses at each branch's finish, holding the
            // time to answer.
            if (started && !window.Player().Playing()) {
                untilTheEnd.quit();
                return;
            }
            if (story.BranchOpen() && !wasOpen)
                late.push_back((story.storyTime - story.EventStart()) * 1000.0);
            wasOpen = story.BranchOpen();
        });
    }
    window.SetEditFname(folder + "/Stories/Heard/story.xml");
    window.ButtonPlayClick();
    started = true;
    if (track.Mode() != ChannelMode::Playing) {
        std::fprintf(stderr, "play: the story did not start\n");
        return 1;
    }
    if (window.Player().Speed() != std::lround(std::stod(speed) * 100)) {
        std::fprintf(stderr, "play: the story plays at %d hundredths, not %s\n",
                     window.Player().Speed(), speed.c_str());
        return 1;
    }
    QTimer::singleShot(static_cast<int>(kTrackSeconds * 1000) + 30000, &untilTheEnd,
                       &QEventLoop::quit);
    untilTheEnd.exec();
    window.ButtonStopClick();
    for (double ms : late)
        std::printf("engine_late_ms=%.3f\n", ms);
    return late.size() == static_cast<std::size_t>(kEvents) ? 0 : 1;
}

// The seconds at which each sound begins in 16-bit stereo frames at kRecordingRate.
std::vector<double> Onsets(const std::int16_t* frames, std::size_t count) {
    std::vector<double> onsets;
    double lastLoud = -1e9;
    for (std::size_t i = 0; i < count; ++i) {
        if (std::max(std::abs(frames[2 * i]), std::abs(frames[2 * i + 1])) <= kOnsetLevel)
            continue;
        const double at = static_cast<double>(i) / kRecordingRate;
        if (at - lastLoud > kSoundGapSeconds)
            onsets.push_back(at);
        lastLoud = at;
    }
    return onsets;
}

// Where the beeps lie in the track as the mixer's own decoder gives it, on the silent driver.
std::vector<double> DecodedTrackBeeps(const std::string& folder) {
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_AUDIO) < 0 || Mix_OpenAudio(kRecordingRate, AUDIO_S16SYS, 2, 512) < 0)
        throw std::runtime_error(std::string("no silent sound device: ") + SDL_GetError());
    Mix_Init(MIX_INIT_MP3);
    Mix_Chunk* track = Mix_LoadWAV((folder + "/Stories/Heard/track.mp3").c_str());
    if (track == nullptr)
        throw std::runtime_error(std::string("the track does not decode: ") + Mix_GetError());
    const std::vector<double> onsets =
        Onsets(reinterpret_cast<const std::int16_t*>(track->abuf), track->alen / 4);
    Mix_FreeChunk(track);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_Quit();
    if (onsets.size() != TrackBeeps().size())
        throw std::runtime_error("the track's beeps do not decode apart");
    return onsets;
}

// The longest run of silence, in seconds, in 16-bit stereo frames at kRecordingRate between two
// moments.
double LongestSilence(const std::vector<std::int16_t>& frames, double from, double to) {
    const auto last = std::min(frames.size() / 2, static_cast<std::size_t>(to * kRecordingRate));
    std::size_t run = 0, longest = 0;
    for (auto i = static_cast<std::size_t>(from * kRecordingRate); i < last; ++i) {
        run = frames[2 * i] == 0 && frames[2 * i + 1] == 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return static_cast<double>(longest) / kRecordingRate;
}

int Measure(const std::string& folder, const std::string& recording, double speed) {
    const std::vector<double> beeps = DecodedTrackBeeps(folder);
    std::ifstream in(recording, std::ios::binary);
    std::vector<std::int16_t> frames;
    std::int16_t frame[2];
    while (in.read(reinterpret_cast<char*>(frame), sizeof frame))
        frames.insert(frames.end(), frame, frame + 2);
    const std::vector<double> onsets = Onsets(frames.data(), frames.size() / 2);
    // In order: the track's beeps and the start sounds, which never overlap.
    struct Sound {
        double at;
        int beep; // the index of a track beep, or -1 for a start sound
    };
    std::vector<Sound> expected;
    const std::vector<double> placed = TrackBeeps();
    for (std::size_t b = 0; b < placed.size(); ++b)
        expected.push_back({placed[b], static_cast<int>(b)});
    for (int i = 0; i < kEvents; ++i)
        expected.push_back({EventStart(i), -1});
    std::sort(expected.begin(), expected.end(),
              [](const Sound& a, const Sound& b) { return a.at < b.at; });
    if (onsets.size() != expected.size()) {
        std::fprintf(stderr, "measure: %zu onsets heard, %zu expected\n", onsets.size(),
                     expected.size());
        return 1;
    }
    std::printf("track_beep_ms=%.3f\n", beeps.front() * 1000.0);
    // Each start sound lies between two beeps, the one just before it first.
    for (std::size_t k = 1; k + 1 < expected.size(); ++k) {
        if (expected[k].beep >= 0)
            continue;
        const int before = expected[k - 1].beep;
        const int after = expected[k + 1].beep;
        if (before < 0 || after < 0) {
            std::fprintf(stderr, "measure: start sounds without a beep between them\n");
            return 1;
        }
        if (speed != 1) {
            const double gap = LongestSilence(frames, onsets[k - 1], onsets[k] + 0.03);
            if (gap >= kGapSeconds) {
                std::printf("heard_disturbed_ms=%.3f\n", gap * 1000.0);
                continue;
            }
        } else {
            const double moved =
                (onsets[k + 1] - onsets[k - 1]) - (beeps[after] - beeps[before]); // seconds
            if (std::abs(moved) > kTimelineMovedSeconds) {
                std::printf("heard_disturbed_ms=%.3f\n", moved * 1000.0);
                continue;
            }
        }
        std::printf("heard_late_ms=%.3f\n",
                    (onsets[k] - onsets[k - 1] - (expected[k].at - beeps[before]) / speed) *
                        1000.0);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[1] : "";
    try {
        if (mode == "make" && argc == 3)
            return Make(argv[2]);
        if (mode == "play" && (argc == 3 || argc == 4))
            return Play(argc, argv, argv[2], argc == 4 ? argv[3] : "1");
        if (mode == "measure" && (argc == 4 || argc == 5))
            return Measure(argv[2], argv[3], argc == 5 ? std::stod(argv[4]) : 1.0);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "morvane-bench-heard: %s\n", error.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: %s make FOLDER | play FOLDER [SPEED] | measure FOLDER RECORDING [SPEED]\n",
                 argv[0]);
    return 2;
}
