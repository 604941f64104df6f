// The story at another speed, with its pitch kept, on the real channels at a sound server. The
// window is built as `main` builds it; the speed is the listener's last chosen one, from a
// settings file in FOLDER, which a story played for the first time starts at.
//
//   morvane-bench-speed make FOLDER
//       Writes FOLDER/Stories/Sweep/: story.xml and track.wav, a tone whose pitch climbs from
//       400 to 1,600 Hz over every 2 s of the track, and FOLDER/Stories/Speech/story.xml, whose
//       track.mp3 the caller puts beside it.
//   morvane-bench-speed play FOLDER SPEED
//       Plays the speech story at SPEED ("2") to the end of its track; prints its wall time.
//       bench/speed_cost.sh measures what that costs.
//   morvane-bench-speed key FOLDER PRESSES
//       Plays the sweep at 2x while recording the default source of the PulseAudio server in
//       $PULSE_SERVER (the monitor of the sink SDL plays to) and presses Ctrl+Up and Ctrl+Down
//       in turn, PRESSES times, 2 s apart: 2x, 2.25x, 2x, ... Prints name=value lines: the
//       median and worst delay from the key to the new speed heard at the sink, and to the first
//       mixed buffer after it.
//
// Where the new speed is heard: the pitch heard tells where on the track the sink is (the
// stretch keeps the pitch, and the sweep's pitch is its place), so the place heard against the
// sink's time is a line whose slope is the speed. A line is fitted to the places heard in the
// 1.4 s before the key and one to those from 0.5 s to 1.8 s after it; where they cross is when
// the new speed was first heard. A press whose fitted slopes are not the speeds set (the server
// missed buffers there, say) is left out and counted. The null sink plays in real time on the
// steady clock, so sample k of the recording was played at t0 + k / rate, t0 being the
// earliest of (when a read returned, less the samples recorded so far) over all reads.

#include "BenchTiming.h"
#include "EventLoop.h"
#include "MainFormUnit.h"
#include "MorvaneApplication.h"
#include "QtPoster.h"
#include "SdlAudio.h"
#include "WavFile.h"

#include <QKeyEvent>

#include <SDL2/SDL_mixer.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kTrackRate = 22050;
constexpr double kSweepSeconds = 2;
constexpr double kLowHz = 400;
constexpr double kHighHz = 1600;
constexpr double kHzPerSecond = (kHighHz - kLowHz) / kSweepSeconds;
constexpr double kSweepTrackSeconds = 120;
constexpr int kPressApartMs = 2000;
constexpr int kRecordingRate = 44100;

const char* const kStory = R"(<?xml version="1.0"?>
<story fileversion="1.0">
  <options>
    <event_startsound>none.wav</event_startsound>
    <event_endsound>none.wav</event_endsound>
    <event_keypresssound>none.wav</event_keypresssound>
  </options>
  <chapter name="one">
    <mediatrack><audiofile>TRACK</audiofile></mediatrack>
  </chapter>
</story>
)";

void WriteStory(const std::string& folder, const std::string& track) {
    fs::create_directories(folder);
    std::string text = kStory;
    text.replace(text.find("TRACK"), 5, track);
    std::ofstream(folder + "/story.xml") << text;
}

int Make(const std::string& folder) {
    WriteStory(folder + "/Stories/Speech", "track.mp3");
    WriteStory(folder + "/Stories/Sweep", "track.wav");
    const auto frames = static_cast<std::size_t>(kSweepTrackSeconds * kTrackRate);
    std::vector<std::int16_t> samples(frames);
    double phase = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double inSweep = std::fmod(static_cast<double>(i) / kTrackRate, kSweepSeconds);
        phase += 2 * M_PI * (kLowHz + kHzPerSecond * inSweep) / kTrackRate;
        samples[i] = static_cast<std::int16_t>(std::lround(12000 * std::sin(phase)));
    }
    WriteWav(folder + "/Stories/Sweep/track.wav", kTrackRate, 1, samples);
    return 0;
}

// The window as `main` builds it, on the real channels, with the settings file in FOLDER. No
// cues in FOLDER: the speed cue would sound over the sweep.
struct Player {
    Player(MorvaneApplication& application, const std::string& folder, const std::string& speed) {
        const std::string settings = folder + "/settings";
        std::ofstream(settings) << "volume=100\nspeed=" << speed << "\n";
        audio.emplace(QtPoster(&application));
        MainFormSetup setup;
        setup.makeChannels = [this] { return audio->NewChannelSet(); };
        setup.makeCueChannel = [this] { return audio->NewCueChannel(); };
        setup.appFolder = folder + "/";
        setup.settingsPath = settings;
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

bool Start(TMainForm& window, const std::string& story, int speed) {
    window.SetEditFname(story);
    window.ButtonPlayClick();
    if (!window.Player().Playing() || window.Player().Speed() != speed) {
        std::fprintf(stderr, "the story did not start at %d hundredths\n", speed);
        return false;
    }
    return true;
}

int Play(int& argc, char** argv, const std::string& folder, const std::string& speed) {
    MorvaneApplication application(argc, argv);
    application.setApplicationName("Morvane");
    Player player(application, folder, speed);
    TMainForm& window = *player.window;
    window.show();
    const long long startedAt = MonotonicNs();
    if (!Start(window, folder + "/Stories/Speech/story.xml",
               static_cast<int>(std::lround(std::stod(speed) * 100))))
        return 1;
    // Polled seldom: the harness adds next to nothing to the player's CPU time.
    RunEventsFor(
        300000, [&] { return !window.Player().Playing(); }, 250);
    std::printf("wall_ms=%.0f\n", (MonotonicNs() - startedAt) / 1e6);
    return window.Player().Playing() ? 1 : 0;
}

// The sink's monitor, recorded whole on a thread of its own, mono.
class Recorder {
public:
    Recorder() {
        const pa_sample_spec format{PA_SAMPLE_S16LE, kRecordingRate, 1};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        // 2 ms a read: the null sink then starts each new stream at once, as a card does.
        attr.fragsize = kRecordingRate / 1000 * 2 * 2;
        int error = 0;
        stream = pa_simple_new(nullptr, "morvane-bench-speed", PA_STREAM_RECORD, nullptr, "monitor",
                               &format, nullptr, &attr, &error);
        if (!stream)
            throw std::runtime_error(std::string("cannot record: ") + pa_strerror(error));
        reader = std::thread([this] { Read(); });
    }
    ~Recorder() {
        Finish();
        pa_simple_free(stream);
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void Finish() {
        stop.store(true);
        if (reader.joinable())
            reader.join();
    }
    // After Finish: the samples, and when the first was played (steady clock, ns).
    const std::vector<std::int16_t>& Samples() const { return samples; }
    long long StartNs() const { return startNs; }

private:
    void Read() {
        std::int16_t block[kRecordingRate / 1000 * 2];
        int error = 0;
        while (!stop.load()) {
            if (pa_simple_read(stream, block, sizeof block, &error) < 0)
                return;
            const long long readAt = MonotonicNs();
            samples.insert(samples.end(), std::begin(block), std::end(block));
            const long long start =
                readAt - static_cast<long long>(samples.size()) * 1000000000LL / kRecordingRate;
            if (startNs == 0 || start < startNs)
                startNs = start;
        }
    }

    pa_simple* stream = nullptr;
    std::thread reader;
    std::atomic<bool> stop{false};
    std::vector<std::int16_t> samples;
    long long startNs = 0;
};

// The first buffer mixed after a moment, as the mixer's post-mix hook sees it.
namespace mixed {
std::atomic<long long> armedAt{0};
std::atomic<long long> mixedAt{0};
void Look(void*, Uint8*, int) {
    const long long now = MonotonicNs();
    const long long armed = armedAt.load();
    if (armed != 0 && now >= armed && mixedAt.load() == 0)
        mixedAt.store(now);
}
} // namespace mixed

// Where on the track the sink stood, in seconds of the track, at `at` seconds of the recording:
// one point every 5 ms where the tone is steady.
struct Place {
    double at;
    double track;
};

// The pitch of 10 ms of the recording from upward zero crossings; nullopt where it is not one
// steady tone (the sweep starting again, a gap).
std::optional<double> PitchAt(const std::vector<std::int16_t>& samples, std::size_t first) {
    constexpr std::size_t span = kRecordingRate / 100;
    std::vector<double> crossings;
    for (std::size_t i = first + 1; i < first + span && i < samples.size(); ++i) {
        const double a = samples[i - 1];
        const double b = samples[i];
        if (a < 0 && b >= 0)
            crossings.push_back(static_cast<double>(i - 1) + a / (a - b));
    }
    if (crossings.size() < 4)
        return std::nullopt;
    const double period = (crossings.back() - crossings.front()) / (crossings.size() - 1);
    for (std::size_t i = 1; i < crossings.size(); ++i) {
        if (std::abs(crossings[i] - crossings[i - 1] - period) > 0.1 * period)
            return std::nullopt;
    }
    return kRecordingRate / period;
}

std::vector<Place> Places(const std::vector<std::int16_t>& samples, double speed) {
    std::vector<Place> places;
    constexpr std::size_t step = kRecordingRate / 200;
    for (std::size_t first = 0; first + kRecordingRate / 100 < samples.size(); first += step) {
        const std::optional<double> hz = PitchAt(samples, first);
        if (!hz || *hz < kLowHz - 20 || *hz > kHighHz + 20)
            continue;
        // The middle of the 10 ms the pitch was read over.
        const double at = (static_cast<double>(first) + kRecordingRate / 200.0) / kRecordingRate;
        const double inSweep = (*hz - kLowHz) / kHzPerSecond;
        // Which sweep: the one that puts it nearest to where the last place, moving on at about
        // the speed, would be by now, across any stretch the pitch could not be read in.
        double sweeps = 0;
        if (!places.empty()) {
            const double expected = places.back().track + speed * (at - places.back().at);
            sweeps = std::round((expected - inSweep) / kSweepSeconds);
        }
        places.push_back({at, sweeps * kSweepSeconds + inSweep});
    }
    return places;
}

struct Line {
    double slope = 0;
    double at0 = 0; // the track's place at recording time 0
    std::size_t points = 0;
};

// Least squares over the places heard between two recording times, once more without those
// far off the first line (a pitch period the stretch kept or dropped).
Line Fit(const std::vector<Place>& places, double from, double to) {
    Line line;
    std::vector<Place> used;
    for (const Place& place : places) {
        if (place.at >= from && place.at <= to)
            used.push_back(place);
    }
    for (int round = 0; round < 2; ++round) {
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const Place& p : used) {
            const double x = p.at - from;
            n += 1;
            sx += x;
            sy += p.track;
            sxx += x * x;
            sxy += x * p.track;
        }
        if (n < 20 || n * sxx - sx * sx <= 0)
            return {};
        line.slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        line.at0 = (sy - line.slope * sx) / n - line.slope * from;
        line.points = used.size();
        std::vector<Place> near;
        for (const Place& p : used) {
            if (std::abs(p.track - (line.at0 + line.slope * p.at)) < 0.01)
                near.push_back(p);
        }
        used = near;
    }
    return line;
}

int Key(int& argc, char** argv, const std::string& folder, int presses) {
    MorvaneApplication application(argc, argv);
    application.setApplicationName("Morvane");
    Recorder recorder;
    Player player(application, folder, "2");
    if (player.audio->Silent()) {
        std::fprintf(stderr, "key: no sound server\n");
        return 1;
    }
    TMainForm& window = *player.window;
    window.show();
    // An idle null sink renders up to 2 s ahead; the recorder's small steps hold from then on.
    RunEventsFor(2500);
    if (!Start(window, folder + "/Stories/Sweep/story.xml", 200))
        return 1;
    Mix_SetPostMix(mixed::Look, nullptr);
    RunEventsFor(kPressApartMs);

    struct Press {
        long long keyAt;
        long long mixedAt;
        double from, to; // the speeds
    };
    std::vector<Press> done;
    for (int press = 0; press < presses; ++press) {
        const bool up = press % 2 == 0;
        const int before = window.Player().Speed();
        QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
        QKeyEvent down(QEvent::KeyPress, up ? Qt::Key_Up : Qt::Key_Down, Qt::ControlModifier);
        QKeyEvent release(QEvent::KeyRelease, up ? Qt::Key_Up : Qt::Key_Down, Qt::ControlModifier);
        mixed::mixedAt.store(0);
        const long long keyAt = MonotonicNs();
        mixed::armedAt.store(keyAt);
        QCoreApplication::sendEvent(target, &down);
        QCoreApplication::sendEvent(target, &release);
        const int after = window.Player().Speed();
        if (after == before) {
            std::fprintf(stderr, "key: Ctrl+%s left the speed at %d\n", up ? "Up" : "Down", after);
            return 1;
        }
        RunEventsFor(kPressApartMs);
        done.push_back({keyAt, mixed::mixedAt.load(), before / 100.0, after / 100.0});
    }
    Mix_SetPostMix(nullptr, nullptr);
    window.ButtonStopClick();
    recorder.Finish();

    const std::vector<Place> places = Places(recorder.Samples(), 2.125);
    std::vector<double> toHeard, toMixed;
    int leftOut = 0;
    for (const Press& press : done) {
        const double key = (press.keyAt - recorder.StartNs()) / 1e9;
        const Line old = Fit(places, key - 1.4, key - 0.02);
        const Line now = Fit(places, key + 0.5, key + 1.8);
        const bool fits = old.points > 0 && now.points > 0 &&
                          std::abs(old.slope - press.from) < 0.03 * press.from &&
                          std::abs(now.slope - press.to) < 0.03 * press.to;
        const double heard = fits ? (old.at0 - now.at0) / (now.slope - old.slope) - key : -1;
        if (!fits || heard < -0.05 || heard > 0.5) {
            std::fprintf(stderr, "key: the press at %.2f s left out (slopes %.3f, %.3f)\n", key,
                         old.slope, now.slope);
            ++leftOut;
            continue;
        }
        toHeard.push_back(heard * 1000);
        if (press.mixedAt != 0)
            toMixed.push_back((press.mixedAt - press.keyAt) / 1e6);
    }
    std::printf("presses=%d\nheard=%zu\nleft_out=%d\n", presses, toHeard.size(), leftOut);
    std::printf("key_to_heard_ms=%.3f\nkey_to_heard_max_ms=%.3f\n", Median(toHeard),
                toHeard.empty() ? -1 : *std::max_element(toHeard.begin(), toHeard.end()));
    std::printf("key_to_mixed_ms=%.3f\n", Median(toMixed));
    return toHeard.empty() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[1] : "";
    const std::string folder = argc > 2 ? argv[2] : "";
    try {
        if (mode == "make" && argc == 3)
            return Make(folder);
        if (mode == "play" && argc == 4)
            return Play(argc, argv, folder, argv[3]);
        if (mode == "key" && argc == 4)
            return Key(argc, argv, folder, std::atoi(argv[3]));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "morvane-bench-speed: %s\n", error.what());
        return 1;
    }
    std::fprintf(stderr, "usage: %s make FOLDER | play FOLDER SPEED | key FOLDER PRESSES\n",
                 argv[0]);
    return 2;
}
