// morvane-bench-preview FOLDER PRESSES DECODED_WAV
//
// Up and Down to the preview's first sound at a sound server's sink. The player's window on the
// real channels, built as `main` builds it with FOLDER as its program folder, whose two stories
// have the same preview: a tone from its first sample. The default source of the PulseAudio
// server in $PULSE_SERVER must be the monitor of the sink SDL plays to (bench/preview_heard.sh
// sets both up). PRESSES times, once the last preview has been stopped and the sink has been
// silent a while, Down or Up is handed to the list, and the monitor is searched for the first
// loud sample after it. DECODED_WAV is the preview decoded to 16-bit PCM, which tells how far
// into the file its sound begins (the MP3 encoder's delay); that much is not counted.
//
// Prints name=value lines: the median and worst delay, and how many presses were heard. The
// null sink plays in real time on the steady clock, so the recording's samples are evenly
// spaced on it: sample k was played at t0 + k / rate, t0 being the earliest of (when a read
// returned, less the samples recorded so far) over all reads, since a read returns at the
// soonest when its samples have been played, and later when the reader was kept waiting.

#include "BenchTiming.h"
#include "EventLoop.h"
#include "MainFormUnit.h"
#include "MorvaneApplication.h"
#include "QtPoster.h"
#include "SdlAudio.h"
#include "SinkMonitor.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int loudLevel = 2000; // of 32767: the tone is at half scale, silence near 0

// Where the sound of a 16-bit PCM WAV file begins, in ms; nullopt when it never does.
std::optional<double> OnsetMs(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    auto le = [&](std::size_t at, int size) {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    std::uint32_t rate = 0, channels = 0;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id(&bytes[at], 4);
        const std::uint32_t size = le(at + 4, 4);
        if (id == "fmt " && at + 16 <= bytes.size()) {
            channels = le(at + 10, 2);
            rate = le(at + 12, 4);
        } else if (id == "data" && rate > 0 && channels > 0) {
            const std::size_t end = std::min<std::size_t>(bytes.size(), at + 8 + size);
            for (std::size_t i = at + 8; i + 1 < end; i += 2) {
                const auto sample = static_cast<std::int16_t>(le(i, 2));
                if (sample > loudLevel || sample < -loudLevel)
                    return 1000.0 * static_cast<double>((i - at - 8) / 2 / channels) / rate;
            }
            return std::nullopt;
        }
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

int Run(int& argc, char** argv, const std::string& folder, int presses, double fileOnsetMs) {
    MorvaneApplication application(argc, argv);
    application.setApplicationName("Morvane");
    // As main builds it; the device outlives the window.
    std::optional<SdlAudio> audio;
    audio.emplace(QtPoster(&application));
    if (audio->Silent()) {
        std::fprintf(stderr, "preview: no sound server\n");
        return 1;
    }
    MainFormSetup setup;
    setup.makeChannels = [&audio] { return audio->NewChannelSet(); };
    setup.makeCueChannel = [&audio] { return audio->NewCueChannel(); };
    setup.appFolder = folder.back() == '/' ? folder : folder + "/";
    auto window = std::make_unique<TMainForm>(std::move(setup));
    window->show();
    if (!RunEventsFor(10000, [&] { return window->ComboBoxStories->count() == 2; })) {
        std::fprintf(stderr, "preview: the list does not hold the two stories\n");
        return 1;
    }
    SinkMonitor monitor("morvane-bench-preview", loudLevel);
    MediaChannel& preview = window->Channels().MediaPlayerAux();
    std::vector<double> delays;
    int lost = 0;
    for (int press = 0; press < presses; ++press) {
        // Quiet at the sink for a while, then a varying wait so that the keys fall at every
        // phase of the device's buffer.
        preview.Stop();
        RunEventsFor(3000, [&] { return monitor.SilentFor(250); });
        RunEventsFor(20 + press * 7 % 13, [] { return false; });
        const bool down = window->ComboBoxStories->currentIndex() == 0;
        const Qt::Key key = down ? Qt::Key_Down : Qt::Key_Up;
        QWidget* target = window->focusWidget() ? window->focusWidget() : window.get();
        QKeyEvent pressed(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent released(QEvent::KeyRelease, key, Qt::NoModifier);
        const long long handedAt = MonotonicNs();
        monitor.Arm(handedAt);
        QCoreApplication::sendEvent(target, &pressed);
        QCoreApplication::sendEvent(target, &released);
        if (RunEventsFor(2000, [&] { return monitor.HeardAt() != 0; }))
            delays.push_back((monitor.HeardAt() - handedAt) / 1e6 - fileOnsetMs);
        else
            ++lost;
    }
    preview.Stop();
    monitor.Finish();
    window.reset();
    std::printf("presses=%d\nheard=%zu\nlost=%d\n", presses, delays.size(), lost);
    std::printf("key_to_sound_ms=%.3f\nkey_to_sound_max_ms=%.3f\n", Median(delays),
                delays.empty() ? -1 : *std::max_element(delays.begin(), delays.end()));
    std::printf("file_onset_ms=%.3f\n", fileOnsetMs);
    return delays.empty() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FOLDER PRESSES DECODED_WAV\n", argv[0]);
        return 2;
    }
    const std::optional<double> onset = OnsetMs(argv[3]);
    if (!onset) {
        std::fprintf(stderr, "preview: %s holds no sound\n", argv[3]);
        return 1;
    }
    try {
        return Run(argc, argv, argv[1], std::atoi(argv[2]), *onset);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "morvane-bench-preview: %s\n", error.what());
        return 1;
    }
}
