// The player's window on the real SDL channels, built here as `main` builds it, with the hooks
// the measurements need and the product does not have. Run it with QT_QPA_PLATFORM=offscreen
// and SDL_AUDIODRIVER=dummy.
//
//   morvane-bench-window keys FOLDER PRESSES
//       Plays FOLDER/Stories/Keys/story.xml, whose branch stays open, and presses A PRESSES
//       times. Prints the key-to-sound delays and the mixer's buffer period (name=value).
//   morvane-bench-window pause FOLDER ROUNDS
//       Plays FOLDER/Stories/Tone/story.xml, a steady tone, and pauses and resumes it with F5
//       ROUNDS times. Prints the delays from each key to the first mixed buffer without the
//       tone, and to the first with it again (name=value).
//   morvane-bench-window play FOLDER OUTFILE
//       Plays FOLDER/Stories/Markers/story.xml to the end of its track; appends to OUTFILE how
//       late each event acted after its timestart ("late MS", in track time), the wall time
//       between clock ticks ("tick MS") and how fast the track played against the wall clock
//       ("speed X", 1 is real time).

#include "BenchTiming.h"
#include "EventLoop.h"
#include "Fixtures.h"
#include "MainFormUnit.h"
#include "MorvaneApplication.h"
#include "QtPoster.h"
#include "SdlAudio.h"

#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The window as `main` builds it, on the real channels, with `folder` as the program folder.
struct Player {
    Player(MorvaneApplication& application, const std::string& folder, bool quietMessages) {
        audio.emplace(QtPoster(&application));
        MainFormSetup setup;
        setup.makeChannels = [this] { return audio->NewChannelSet(); };
        setup.makeCueChannel = [this] { return audio->NewCueChannel(); };
        setup.appFolder = folder.back() == '/' ? folder : folder + "/";
        if (quietMessages) {
            // A message would otherwise wait for a click nobody gives.
            setup.showMessage = [](const QString& title, const QString& text, const QString&) {
                std::fprintf(stderr, "message: %s: %s\n", title.toLocal8Bit().constData(),
                             text.toLocal8Bit().constData());
            };
            setup.beep = [this] { ++beeps; };
        }
        window = std::make_unique<TMainForm>(std::move(setup));
    }
    // The window goes before the device that made its channels.
    std::optional<SdlAudio> audio;
    std::unique_ptr<TMainForm> window;
    int beeps = 0;
};

// What the mixer's post-mix hook sees, on the audio thread.
namespace mix {
constexpr int loudLevel = 1000;    // a sample beyond this is sound; silence decodes to ~0
std::atomic<bool> armed{false};    // a key was handed over and no sound has come yet
std::atomic<long long> soundAt{0}; // when the first loud buffer was mixed after arming
std::atomic<bool> lastBufferLoud{false};
std::atomic<int> bufferBytes{0};
std::array<long long, 1 << 16> mixedAt; // when each buffer was mixed, for the period
std::atomic<std::size_t> mixes{0};

void PostMix(void*, Uint8* stream, int length) {
    const long long now = MonotonicNs();
    const std::size_t index = mixes.load(std::memory_order_relaxed);
    if (index < mixedAt.size()) {
        mixedAt[index] = now;
        mixes.store(index + 1, std::memory_order_release);
    }
    bufferBytes.store(length, std::memory_order_relaxed);
    const auto* samples = reinterpret_cast<const Sint16*>(stream);
    bool loud = false;
    for (int i = 0; i < length / 2 && !loud; ++i)
        loud = samples[i] > loudLevel || samples[i] < -loudLevel;
    lastBufferLoud.store(loud);
    if (loud && armed.exchange(false))
        soundAt.store(now);
}
} // namespace mix

int Keys(int& argc, char** argv, const std::string& folder, int presses) {
    MorvaneApplication application(argc, argv);
    application.setApplicationName("Morvane");
    Player player(application, folder, true);
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    Mix_QuerySpec(&frequency, &format, &channels);
    if (format != AUDIO_S16SYS) {
        std::fprintf(stderr, "keys: the mixer does not mix 16-bit samples\n");
        return 1;
    }
    Mix_SetPostMix(mix::PostMix, nullptr);

    TMainForm& window = *player.window;
    window.show();
    RunEventsFor(300);
    window.SetEditFname(folder + "/Stories/Keys/story.xml");
    window.ButtonPlayClick();
    // The branch opens at the first clock tick.
    RunEventsFor(400);

    std::vector<double> delays;
    int lost = 0;
    for (int press = 0; press < presses; ++press) {
        // Quiet again, then a varying wait so the presses fall at every phase of the buffer.
        RunEventsFor(1000, [&] {
            return window.Channels().MediaPlayerKeyPress().Mode() != ChannelMode::Playing &&
                   !mix::lastBufferLoud.load();
        });
        RunEventsFor(30 + press * 7 % 13);

        QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
        QKeyEvent down(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
        mix::soundAt.store(0);
        const long long handedAt = MonotonicNs();
        mix::armed.store(true);
        QCoreApplication::sendEvent(target, &down);
        QCoreApplication::sendEvent(target, &up);
        if (RunEventsFor(1000, [] { return mix::soundAt.load() != 0; }))
            delays.push_back((mix::soundAt.load() - handedAt) / 1e6);
        else
            ++lost;
        mix::armed.store(false);
    }
    window.ButtonStopClick();
    Mix_SetPostMix(nullptr, nullptr); // takes the mixer's lock: the hook has finished

    std::vector<double> periods;
    const std::size_t mixed = mix::mixes.load(std::memory_order_acquire);
    for (std::size_t i = 1; i < mixed; ++i)
        periods.push_back((mix::mixedAt[i] - mix::mixedAt[i - 1]) / 1e6);
    const int frames = mix::bufferBytes.load() / (2 * channels);
    std::printf("presses=%d\nheard=%zu\nlost=%d\nrefused=%d\n", presses, delays.size(), lost,
                player.beeps);
    std::printf("key_to_sound_ms=%.3f\n", Median(delays));
    std::printf("key_to_sound_max_ms=%.3f\n",
                delays.empty() ? -1 : *std::max_element(delays.begin(), delays.end()));
    std::printf("buffer_frames=%d\nbuffer_nominal_ms=%.3f\nbuffer_period_ms=%.3f\n", frames,
                frequency > 0 ? 1000.0 * frames / frequency : -1, Median(periods));
    return delays.empty() ? 1 : 0;
}

// The tone of the paused story in the mixed output, seen by a post-mix hook on the audio
// thread. A pause or a resume acts on whole buffers, so a buffer either carries the tone or
// does not; the player's cues, played over it, lie at other pitches.
namespace tone {
std::atomic<bool> lastBufferTone{false};
std::atomic<int> waitingFor{0}; // 1: a buffer without the tone, 2: one with it; 0: neither
std::atomic<long long> changedAt{0};
// For the buffer period: when the first and the last buffer were mixed, and how many.
std::atomic<long long> firstAt{0};
std::atomic<long long> lastAt{0};
std::atomic<long long> buffers{0};

// The amplitude of the tone in the buffer, through a Hann window.
double Amplitude(const Sint16* samples, int frames) {
    const double step = 2 * M_PI * fixtures::pauseToneHz / 44100;
    double re = 0, im = 0, weights = 0;
    for (int i = 0; i < frames; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2 * M_PI * i / (frames - 1));
        const double sample = (samples[2 * i] + samples[2 * i + 1]) / 65536.0 * window;
        re += sample * std::cos(step * i);
        im -= sample * std::sin(step * i);
        weights += window;
    }
    return 2 * std::hypot(re, im) / weights;
}

void PostMix(void*, Uint8* stream, int length) {
    const long long now = MonotonicNs();
    if (buffers.fetch_add(1) == 0)
        firstAt.store(now);
    lastAt.store(now);
    const bool heard = Amplitude(reinterpret_cast<const Sint16*>(stream), length / 4) >
                       fixtures::pauseToneLevel / 4;
    lastBufferTone.store(heard);
    int expected = heard ? 2 : 1;
    if (waitingFor.compare_exchange_strong(expected, 0))
        changedAt.store(now);
}
} // namespace tone

int PauseResume(int& argc, char** argv, const std::string& folder, int rounds) {
    MorvaneApplication application(argc, argv);
    application.setApplicationName("Morvane");
    Player player(application, folder, true);
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    Mix_QuerySpec(&frequency, &format, &channels);
    if (format != AUDIO_S16SYS || channels != 2 || frequency != 44100) {
        std::fprintf(stderr, "pause: the mixer does not mix 16-bit stereo at 44.1 kHz\n");
        return 1;
    }
    Mix_SetPostMix(tone::PostMix, nullptr);

    TMainForm& window = *player.window;
    window.show();
    RunEventsFor(300);
    window.SetEditFname(folder + "/Stories/Tone/story.xml");
    window.ButtonPlayClick();

    // F5 as the listener presses it, wherever the focus is; the delay runs from the key until
    // the first buffer mixed after it that shows the change.
    auto pressF5 = [&](int waitFor) {
        QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
        QKeyEvent down(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier);
        tone::changedAt.store(0);
        const long long handedAt = MonotonicNs();
        tone::waitingFor.store(waitFor);
        QCoreApplication::sendEvent(target, &down);
        QCoreApplication::sendEvent(target, &up);
        const bool changed = RunEventsFor(1000, [] { return tone::changedAt.load() != 0; });
        tone::waitingFor.store(0);
        return changed ? (tone::changedAt.load() - handedAt) / 1e6 : -1.0;
    };
    StoryPlayer& storyPlayer = window.Player();
    std::vector<double> toSilence;
    std::vector<double> toSound;
    int lost = 0;
    for (int round = 0; round < rounds; ++round) {
        // The tone steady again, then a varying wait so the keys fall at every phase of the
        // buffer.
        RunEventsFor(1000, [&] { return !storyPlayer.Paused() && tone::lastBufferTone.load(); });
        RunEventsFor(100 + round * 7 % 13);
        const double silence = pressF5(1);
        // The listener lets the pause cue end before going on.
        RunEventsFor(400 + round * 5 % 11);
        const double sound = storyPlayer.Paused() ? pressF5(2) : -1;
        if (silence < 0 || sound < 0) {
            ++lost;
            if (storyPlayer.Paused())
                storyPlayer.Control(PlayerControl::PauseResume);
            continue;
        }
        toSilence.push_back(silence);
        toSound.push_back(sound);
    }
    window.ButtonStopClick();
    Mix_SetPostMix(nullptr, nullptr); // takes the mixer's lock: the hook has finished

    auto worst = [](const std::vector<double>& delays) {
        return delays.empty() ? -1 : *std::max_element(delays.begin(), delays.end());
    };
    std::printf("rounds=%d\nheard=%zu\nlost=%d\n", rounds, toSilence.size(), lost);
    std::printf("key_to_silence_ms=%.3f\nkey_to_silence_max_ms=%.3f\n", Median(toSilence),
                worst(toSilence));
    std::printf("key_to_sound_ms=%.3f\nkey_to_sound_max_ms=%.3f\n", Median(toSound),
                worst(toSound));
    const long long mixed = tone::buffers.load();
    std::printf("buffer_period_ms=%.3f\n",
                mixed > 1 ? (tone::lastAt.load() - tone::firstAt.load()) / 1e6 / (mixed - 1) : -1);
    return toSilence.empty() ? 1 : 0;
}

// CPU seconds of each thread of this process so far, by thread name, as name=value lines:
// where the cost of playing goes.
void PrintThreadCpu() {
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    std::map<std::string, double> byName;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t open = stat.find('(');
        const std::size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::string name = stat.substr(open + 1, close - open - 1);
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        // After the name: state is field 3; utime and stime are fields 14 and 15.
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        unsigned long long utime = 0;
        unsigned long long stime = 0;
        for (int number = 3; number <= 15 && fields >> field; ++number) {
            if (number == 14)
                utime = std::stoull(field);
            if (number == 15)
                stime = std::stoull(field);
        }
        byName[name] += static_cast<double>(utime + stime) / ticksPerSecond;
    }
    for (const auto& [name, seconds] : byName)
        std::printf("thread_%s_cpu_s=%.2f\n", name.c_str(), seconds);
}

// The story object's own fields, read without changing the product: a pointer to a protected
// member, taken in a class derived from it, may be applied to any story object.
struct StoryPeek : AudioClassStoryT {
    static constexpr auto eventNodeOf = &StoryPeek::eventNode;
    static constexpr auto eventStartOf = &StoryPeek::eventStart;
};

int Play(int& argc, char** argv, const std::string& folder, const std::string& outFile) {
    MorvaneApplication application(argc, argv);
    application.setApplicationName("Morvane");
    Player player(application, folder, true);
    TMainForm& window = *player.window;
    AudioClassStoryT& story = window.StoryEngine();
    window.show();
    RunEventsFor(200);

    // Runs right after the window's own clock handler, in the same timer event: when the
    // current event changed, the one before it acted in this tick, at this storyTime.
    std::vector<double> late;
    TiXmlElement* current = nullptr;
    float currentStart = 0;
    long long playedAt = 0;   // ns, when Play returned
    long long lastTickAt = 0; // ns, the last tick that found the track playing
    float lastStoryTime = 0;  // seconds, the story time that tick set
    MediaChannel& track = window.Channels().MediaPlayer();
    QEventLoop untilTheEnd;
    std::vector<double> tickGaps; // ms between the clock's ticks while the story plays
    long long previousTickAt = 0;
    // After either of the clock's ticks: the 100 ms one or the one at the moment an event is due.
    auto afterTick = [&] {
        const long long tickAt = MonotonicNs();
        // The track has played to its end: the clock no longer moves the story.
        if (playedAt != 0 && track.Mode() != ChannelMode::Playing) {
            untilTheEnd.quit();
            return;
        }
        if (story.storyTime != lastStoryTime) {
            lastStoryTime = story.storyTime;
            lastTickAt = tickAt;
        }
        TiXmlElement* now = story.*StoryPeek::eventNodeOf;
        if (now == current)
            return;
        if (current != nullptr)
            late.push_back((story.storyTime - currentStart) * 1000.0);
        current = now;
        currentStart = story.*StoryPeek::eventStartOf;
    };
    QObject::connect(window.Clock->TimerClock, &QTimer::timeout, &window, [&] {
        const long long tickAt = MonotonicNs();
        if (playedAt != 0 && previousTickAt != 0)
            tickGaps.push_back((tickAt - previousTickAt) / 1e6);
        previousTickAt = tickAt;
        afterTick();
    });
    QObject::connect(window.Clock->TimerEventTick, &QTimer::timeout, &window, afterTick);
    window.SetEditFname(folder + "/Stories/Markers/story.xml");
    window.ButtonPlayClick();
    playedAt = MonotonicNs();
    current = story.*StoryPeek::eventNodeOf;
    currentStart = story.*StoryPeek::eventStartOf;
    if (current == nullptr) {
        std::fprintf(stderr, "play: the story did not start\n");
        return 1;
    }
    QTimer::singleShot(120000, &untilTheEnd, &QEventLoop::quit);
    untilTheEnd.exec();
    window.ButtonStopClick();
    PrintThreadCpu();

    // How fast the device played the track against the wall clock: SDL's dummy driver sleeps
    // whole milliseconds per buffer, so it can run a few percent fast.
    const double speed =
        lastTickAt > playedAt ? lastStoryTime / ((lastTickAt - playedAt) / 1e9) : 0;
    std::ofstream out(outFile, std::ios::app);
    for (double ms : late)
        out << "late " << ms << "\n";
    for (double ms : tickGaps)
        out << "tick " << ms << "\n";
    out << "speed " << speed << "\n";
    std::printf("events_acted=%zu\ntrack_speed=%.4f\n", late.size(), speed);
    return late.empty() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[1] : "";
    const std::string folder = argc > 2 ? argv[2] : "";
    try {
        if (mode == "keys" && argc == 4)
            return Keys(argc, argv, folder, std::atoi(argv[3]));
        if (mode == "pause" && argc == 4)
            return PauseResume(argc, argv, folder, std::atoi(argv[3]));
        if (mode == "play" && argc == 4)
            return Play(argc, argv, folder, argv[3]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "morvane-bench-window: %s\n", error.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: %s keys FOLDER PRESSES | pause FOLDER ROUNDS | play FOLDER OUTFILE\n",
                 argv[0]);
    return 2;
}
