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

#include "MainFormUnit.h"
#include "MorvaneApplication.h"
#include "QtPoster.h"
#include "SdlAudio.h"

#include <QComboBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

#include <pulse/error.h>
#include <pulse/simple.h>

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

long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

double Median(std::vector<double> values) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

constexpr int loudLevel = 2000; // of 32767: the tone is at half scale, silence near 0

// Runs the event loop until `done` or `ms` have passed, checking every millisecond.
template <typename Done> bool RunEventsFor(int ms, Done done) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(1);
    limit.start(ms);
    loop.exec();
    return done();
}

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

// Records the server's default source on a thread of its own and finds the first loud sample
// after a moment on the steady clock.
class Monitor {
public:
    Monitor() {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, rate, 1};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.fragsize = rate / 1000 * 2 * 2; // 2 ms: each read returns soon after its sound
        int error = 0;
        stream = pa_simple_new(nullptr, "morvane-bench-preview", PA_STREAM_RECORD, nullptr,
                               "monitor", &spec, nullptr, &attr, &error);
        if (!stream)
            throw std::runtime_error(std::string("cannot record: ") + pa_strerror(error));
        reader = std::thread([this] { Read(); });
    }
    ~Monitor() {
        Finish();
        pa_simple_free(stream);
    }
    void Finish() {
        stop.store(true);
        if (reader.joinable())
            reader.join();
    }
    // Waits for the first loud sample played after `fromNs`.
    void Arm(long long fromNs) {
        heardAt.store(0);
        armedAt.store(fromNs);
    }
    long long HeardAt() const { return heardAt.load(); }
    // True when the sink has been silent for `ms` up to a moment the recording has reached
    // within a few ms of now.
    bool SilentFor(int ms) const {
        const long long latest = latestAt.load();
        return MonotonicNs() - latest < 30000000LL &&
               latest - lastLoudAt.load() > static_cast<long long>(ms) * 1000000;
    }

private:
    void Read() {
        std::int16_t samples[rate / 1000 * 2];
        int error = 0;
        long long recorded = 0; // samples
        long long startAt = 0;  // t0
        auto timeOf = [&](long long sample) { return startAt + sample * 1000000000LL / rate; };
        while (!stop.load()) {
            if (pa_simple_read(stream, samples, sizeof samples, &error) < 0)
                return;
            const long long readAt = MonotonicNs();
            const long long first = recorded;
            recorded += static_cast<long long>(std::size(samples));
            const long long start = readAt - recorded * 1000000000LL / rate;
            if (first == 0 || start < startAt)
                startAt = start;
            for (long long k = first; k < recorded; ++k) {
                const std::int16_t sample = samples[k - first];
                if (sample <= loudLevel && sample >= -loudLevel)
                    continue;
                const long long at = timeOf(k);
                lastLoudAt.store(at);
                const long long armed = armedAt.load();
                if (armed != 0 && at >= armed && heardAt.load() == 0)
                    heardAt.store(at);
            }
            latestAt.store(timeOf(recorded));
        }
    }

    static constexpr std::uint32_t rate = 44100;
    pa_simple* stream = nullptr;
    std::thread reader;
    std::atomic<bool> stop{false};
    std::atomic<long long> armedAt{0};
    std::atomic<long long> heardAt{0};
    std::atomic<long long> lastLoudAt{0};
    std::atomic<long long> latestAt{0}; // the end of what was recorded
};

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
    Monitor monitor;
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
