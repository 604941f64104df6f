// The player's window on the real channels at a PulseAudio sink, built as `main` builds it, for
// what the sound server hears and what it costs. The default source of the server in
// $PULSE_SERVER must be the monitor of the sink SDL plays to (bench/playing_cost.sh sets both
// up); run with QT_QPA_PLATFORM=offscreen and SDL_AUDIODRIVER=pulseaudio.
//
//   morvane-bench-sink keys FOLDER PRESSES
//       Plays FOLDER/Stories/Keys/story.xml, whose branch stays open over a silent track, and
//       presses A PRESSES times, each once the key-press sound has ended and a varying while
//       later. Prints name=value lines: the median delay from the key to the first mixed
//       buffer that holds the sound, and to its first loud sample at the sink (median and
//       worst), and how many were heard. The null sink plays on the steady clock, so sample k
//       of the recording was played at t0 + k / rate, t0 being the earliest of (when a read
//       returned, less the samples read so far) over all reads.
//   morvane-bench-sink idle FOLDER SECONDS SERVER_PID
//       Shows the window with FOLDER as the program folder, lets its welcome sound end, and
//       then leaves it idle for SECONDS. Prints the CPU time this process and the sound server
//       (SERVER_PID) spent in that while, per minute.

#include "BenchTiming.h"
#include "EventLoop.h"
#include "MainFormUnit.h"
#include "MorvaneApplication.h"
#include "QtPoster.h"
#include "SdlAudio.h"
#include "SinkMonitor.h"

#include <QKeyEvent>
#include <QTimer>

#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int loudLevel = 1000; // of 32767: the key-press sound is loud from its first sample

// The first mixed buffer holding sound after arming, on either device's thread.
namespace mixed {
std::atomic<bool> armed{false};
std::atomic<long long> soundAt{0};

void Look(void*, unsigned char* stream, int bytes) {
    const long long now = MonotonicNs();
    const auto* samples = reinterpret_cast<const std::int16_t*>(stream);
    bool loud = false;
    for (int i = 0; i < bytes / 2 && !loud; ++i)
        loud = samples[i] > loudLevel || samples[i] < -loudLevel;
    if (loud && armed.exchange(false))
        soundAt.store(now);
}
} // namespace mixed

// The window as `main` builds it, on the real channels.
struct Player {
    Player(MorvaneApplication& application, const std::string& folder) {
        audio.emplace(QtPoster(&application));
        MainFormSetup setup;
        setup.makeChannels = [this] { return audio->NewChannelSet(); };
        setup.makeCueChannel = [this] { return audio->NewCueChannel(); };
        setup.appFolder = folder.back() == '/' ? folder : folder + "/";
        setup.showMessage = [](const QString& title, const QString& text, const QString&) {
            std::fprintf(stderr, "message: %s: %s\n", title.toLocal8Bit().constData(),
                         text.toLocal8Bit().constData());
        };
        window = std::make_unique<TMainForm>(std::move(setup));
    }
    std::optional<SdlAudio> audio;
    std::unique_ptr<TMainForm> window;
};

int Keys(int& argc, char** argv, const std::string& folder, int presses) {
    MorvaneApplication application(argc, argv);
    application.setApplicationName("Morvane");
    SinkMonitor monitor("morvane-bench-sink", loudLevel);
    Player player(application, folder);
    if (player.audio->Silent()) {
        std::fprintf(stderr, "keys: no sound server\n");
        return 1;
    }
    Mix_SetPostMix(mixed::Look, nullptr);
    SdlAudio::ObserveQuickMix(mixed::Look, nullptr);

    TMainForm& window = *player.window;
    window.show();
    // An idle null sink renders up to 2 s ahead; the recorder's small steps hold from then on.
    RunEventsFor(
        2500, [] { return false; }, 100);
    window.SetEditFname(folder + "/Stories/Keys/story.xml");
    window.ButtonPlayClick();
    RunEventsFor(
        400, [] { return false; }, 100);

    std::vector<double> toMixed;
    std::vector<double> toSink;
    int lost = 0;
    MediaChannel& keySound = window.Channels().MediaPlayerKeyPress();
    for (int press = 0; press < presses; ++press) {
        RunEventsFor(2000, [&] {
            return keySound.Mode() != ChannelMode::Playing && monitor.SilentFor(100);
        });
        // Now a short while, now long enough for the key-press sound's device to have closed.
        RunEventsFor(press % 2 == 0 ? 30 + press * 7 % 13 : 300 + press * 11 % 97,
                     [] { return false; });
        QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
        QKeyEvent down(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
        mixed::soundAt.store(0);
        const long long handedAt = MonotonicNs();
        monitor.Arm(handedAt);
        mixed::armed.store(true);
        QCoreApplication::sendEvent(target, &down);
        QCoreApplication::sendEvent(target, &up);
        if (RunEventsFor(1000, [&] { return monitor.HeardAt() != 0; })) {
            toSink.push_back((monitor.HeardAt() - handedAt) / 1e6);
            if (mixed::soundAt.load() != 0)
                toMixed.push_back((mixed::soundAt.load() - handedAt) / 1e6);
        } else {
            ++lost;
        }
        mixed::armed.store(false);
    }
    window.ButtonStopClick();
    SdlAudio::ObserveQuickMix(nullptr, nullptr);
    Mix_SetPostMix(nullptr, nullptr);
    std::printf("presses=%d\nheard=%zu\nlost=%d\n", presses, toSink.size(), lost);
    std::printf("key_to_mixed_ms=%.3f\n", Median(toMixed));
    std::printf("key_to_sink_ms=%.3f\nkey_to_sink_max_ms=%.3f\n", Median(toSink),
                toSink.empty() ? -1 : *std::max_element(toSink.begin(), toSink.end()));
    return toSink.empty() ? 1 : 0;
}

double OwnCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

int Idle(int& argc, char** argv, const std::string& folder, int seconds, pid_t serverPid) {
    MorvaneApplication application(argc, argv);
    application.setApplicationName("Morvane");
    Player player(application, folder);
    player.window->show();
    // The welcome sound, then a moment for the devices to close.
    MediaChannel& aux = player.window->Channels().MediaPlayerAux();
    RunEventsFor(
        60000, [&] { return aux.Mode() != ChannelMode::Playing; }, 50);
    RunEventsFor(
        2000, [] { return false; }, 2000);
    const double ownBefore = OwnCpuSeconds();
    const double serverBefore = CpuSeconds(serverPid);
    RunEventsFor(
        seconds * 1000, [] { return false; }, seconds * 1000);
    const double own = OwnCpuSeconds() - ownBefore;
    const double server = CpuSeconds(serverPid) - serverBefore;
    const double perMinute = 60.0 / seconds;
    std::printf("seconds=%d\nown_s_per_min=%.4f\nserver_s_per_min=%.4f\nwhole_s_per_min=%.4f\n",
                seconds, own * perMinute, server * perMinute, (own + server) * perMinute);
    std::printf("mixer_open=%d\n", player.audio->MixerBufferFrames() != 0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[1] : "";
    const std::string folder = argc > 2 ? argv[2] : "";
    try {
        if (mode == "keys" && argc == 4)
            return Keys(argc, argv, folder, std::atoi(argv[3]));
        if (mode == "idle" && argc == 5)
            return Idle(argc, argv, folder, std::atoi(argv[3]), std::atoi(argv[4]));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "morvane-bench-sink: %s\n", error.what());
        return 1;
    }
    std::fprintf(stderr, "usage: %s keys FOLDER PRESSES | idle FOLDER SECONDS SERVER_PID\n",
                 argv[0]);
    return 2;
}
