// How soon the player's answers to keys are heard at a sound server, and what playing costs at a
// sink that nobody records. The real player, as installed, runs on the X display in $DISPLAY and
// plays to the PulseAudio server in $PULSE_SERVER; keys come through xdotool's library, as the
// X server's test extension types them. bench/answers_heard.sh sets both up.
//
//   morvane-bench-answers keys PLAYER TRIES
//       PLAYER's program folder holds one story, Tone, whose track is a steady 4 kHz tone with no
//       event. The default source of the server must be the monitor of the sink the player plays
//       to: it is recorded at 2 ms a read, which also makes the sink start each new stream at
//       once, as a sound card does. TRIES rounds of: Enter (the tone heard), F5 (the tone gone,
//       the pause cue heard), F5 (the tone back, the resume cue), Page Down and Page Up (their
//       cue), a letter that no question takes (the beep), Escape (the tone gone). Then, for
//       reference, `paplay` playing the beep cue and `mpv` pausing and resuming the same track
//       through its IPC socket. Prints name=value lines: median and worst of each, in ms from the
//       key (or the command) to the sound's first sample at the sink, or to the last of the tone.
//   morvane-bench-answers cost PLAYER SECONDS SERVER_PID -- COMMAND...
//       Runs COMMAND (the player itself when COMMAND is PLAYER: the Tone story started by Enter),
//       lets it play 2 s, then prints its own CPU time and the server's over the next SECONDS,
//       per minute, and how often the server's threads woke per second.
//   morvane-bench-answers cost-paused|cost-idle PLAYER SECONDS SERVER_PID -- PLAYER
//       The same for the player with its story paused by F5 after Enter, or left idle (no key).
//
// Sounds at the sink: the recording's samples are evenly spaced on the steady clock, sample k
// played at t0 + k / rate, t0 the earliest of (when a read returned, less the samples read so
// far) over all reads. The tone is followed by its amplitude at 4 kHz over 2 ms windows; a cue by
// what is left below 1.2 kHz, where the tone is 40 dB down and every cue has its fundamental,
// held for 3 ms so that the click of the tone cut mid-wave does not count.

#include "BenchTiming.h"

#include <pulse/error.h>
#include <pulse/simple.h>

extern "C" {
#include <xdo.h>
}

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kRate = 44100;
constexpr double kToneHz = 4000;
constexpr int kWindow = kRate / 500;       // 2 ms
constexpr int kCueLevel = 600;             // of 32767, below 1.2 kHz
constexpr int kCueHold = kRate * 3 / 1000; // 3 ms

void Sleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The sink's monitor, recorded whole on a thread of its own.
class Recording {
public:
    Recording() {
        const pa_sample_spec format{PA_SAMPLE_S16LE, kRate, 1};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.fragsize = kRate / 1000 * 2 * 2;
        int error = 0;
        stream = pa_simple_new(nullptr, "morvane-bench-answers", PA_STREAM_RECORD, nullptr,
                               "monitor", &format, nullptr, &attr, &error);
        if (!stream)
            throw std::runtime_error(std::string("cannot record: ") + pa_strerror(error));
        samples.reserve(static_cast<std::size_t>(kRate) * 900);
        reader = std::thread([this] { Read(); });
    }
    ~Recording() {
        stop.store(true);
        reader.join();
        pa_simple_free(stream);
    }
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // The sample played at `ns`, and the time of sample `k`.
    long long SampleAt(long long ns) const {
        std::lock_guard<std::mutex> lock(mutex);
        return (ns - startAt) * kRate / 1000000000LL;
    }
    long long TimeOf(long long k) const {
        std::lock_guard<std::mutex> lock(mutex);
        return startAt + k * 1000000000LL / kRate;
    }
    long long Recorded() const {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<long long>(samples.size());
    }
    // Waits until the recording has reached `ns`, and `extraMs` past it.
    void ReachTime(long long ns, int extraMs) const {
        const long long until = ns + extraMs * 1000000LL;
        while (Recorded() == 0 || TimeOf(Recorded()) < until)
            Sleep(5);
    }
    // The tone's amplitude (of 32767) over the window that starts at sample `k`.
    double Tone(long long k) const {
        std::lock_guard<std::mutex> lock(mutex);
        if (k < 0 || k + kWindow > static_cast<long long>(samples.size()))
            return 0;
        double re = 0, im = 0, weights = 0;
        const double step = 2 * M_PI * kToneHz / kRate;
        for (int i = 0; i < kWindow; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / (kWindow - 1));
            const double s = samples[static_cast<std::size_t>(k + i)] * w;
            re += s * std::cos(step * i);
            im -= s * std::sin(step * i);
            weights += w;
        }
        return 2 * std::hypot(re, im) / weights;
    }
    // The steady tone over the 100 ms before `ns`: the median of its windows.
    double ToneBefore(long long ns) const {
        std::vector<double> levels;
        const long long end = SampleAt(ns);
        for (long long k = end - kRate / 10; k + kWindow <= end; k += kWindow / 2)
            levels.push_back(Tone(k));
        return Median(levels);
    }
    // The first window's middle from `ns` on where the tone is below (or above) `level`; 0 when
    // none within `ms`.
    long long ToneCrosses(long long ns, int ms, double level, bool below) const {
        ReachTime(ns, ms);
        const long long first = SampleAt(ns);
        for (long long k = first; k < first + static_cast<long long>(ms) * kRate / 1000; k += 11) {
            const double tone = Tone(k);
            if (below ? tone < level : tone > level)
                return TimeOf(k + kWindow / 2);
        }
        return 0;
    }
    // The first sample from `ns` on of a sound below 1.2 kHz held for 3 ms; 0 when none within
    // `ms`.
    long long CueFrom(long long ns, int ms) const {
        ReachTime(ns, ms);
        std::lock_guard<std::mutex> lock(mutex);
        const long long first = std::max<long long>((ns - startAt) * kRate / 1000000000LL, 0);
        const long long last =
            std::min<long long>(first + static_cast<long long>(ms) * kRate / 1000,
                                static_cast<long long>(samples.size()));
        // Two Butterworth sections at 1.2 kHz, run from 20 ms before so that they have settled.
        Section a = Section::LowPass(1200, 0.5412), b = Section::LowPass(1200, 1.3066);
        long long loudSince = -1;
        long long lastLoud = -1;
        for (long long k = std::max<long long>(first - kRate / 50, 0); k < last; ++k) {
            const double low = b.Run(a.Run(samples[static_cast<std::size_t>(k)]));
            if (k < first)
                continue;
            if (std::abs(low) < kCueLevel) {
                // Between two peaks of the cue's lowest tone the signal passes zero: a few
                // quiet samples do not end it.
                if (loudSince >= 0 && k - lastLoud > kRate / 400)
                    loudSince = -1;
                continue;
            }
            if (loudSince < 0)
                loudSince = k;
            lastLoud = k;
            if (k - loudSince >= kCueHold)
                return startAt + loudSince * 1000000000LL / kRate;
        }
        return 0;
    }

private:
    struct Section {
        double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        static Section LowPass(double hz, double q) {
            const double w = 2 * M_PI * hz / kRate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
            const double a0 = 1 + alpha;
            return {(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0,
                    (1 - alpha) / a0};
        }
        double Run(double x) {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };
    void Read() {
        std::int16_t chunk[kRate / 1000 * 2];
        int error = 0;
        while (!stop.load()) {
            if (pa_simple_read(stream, chunk, sizeof chunk, &error) < 0)
                return;
            const long long readAt = MonotonicNs();
            std::lock_guard<std::mutex> lock(mutex);
            samples.insert(samples.end(), chunk, chunk + std::size(chunk));
            const long long start =
                readAt - static_cast<long long>(samples.size()) * 1000000000LL / kRate;
            if (startAt == 0 || start < startAt)
                startAt = start;
        }
    }

    pa_simple* stream = nullptr;
    mutable std::mutex mutex;
    std::vector<std::int16_t> samples;
    long long startAt = 0;
    std::atomic<bool> stop{false};
    std::thread reader;
};

pid_t Spawn(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& part : command)
        argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start " + command[0] + ": " + std::strerror(error));
    return pid;
}

pid_t SpawnSearched(std::vector<std::string> command) {
    if (command[0].find('/') == std::string::npos) {
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "/usr/bin:/bin";
        std::size_t at = 0;
        while (at <= dirs.size()) {
            const std::size_t end = std::min(dirs.find(':', at), dirs.size());
            const std::string candidate = dirs.substr(at, end - at) + "/" + command[0];
            if (access(candidate.c_str(), X_OK) == 0) {
                command[0] = candidate;
                break;
            }
            at = end + 1;
        }
    }
    return Spawn(command);
}

void End(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        Sleep(10);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The player's window, found by its process, with the keyboard's focus.
class Keyboard {
public:
    explicit Keyboard(pid_t pid) : xdo(xdo_new(nullptr)) {
        if (!xdo)
            throw std::runtime_error("no X display");
        xdo_search_t search{};
        search.pid = pid;
        search.max_depth = 1;
        search.only_visible = 1;
        search.require = xdo_search::SEARCH_ALL;
        search.searchmask = SEARCH_PID | SEARCH_ONLYVISIBLE;
        for (int i = 0; i < 200 && window == 0; ++i) {
            Window* found = nullptr;
            unsigned int count = 0;
            xdo_search_windows(xdo, &search, &found, &count);
            if (count > 0)
                window = found[0];
            free(found);
            if (window == 0)
                Sleep(50);
        }
        if (window == 0)
            throw std::runtime_error("the player's window did not show");
        xdo_focus_window(xdo, window);
    }
    ~Keyboard() { xdo_free(xdo); }
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;
    // Presses and releases `key` (an X key name); returns when the press was sent.
    long long Press(const char* key) {
        const long long at = MonotonicNs();
        xdo_send_keysequence_window(xdo, CURRENTWINDOW, key, 0);
        return at;
    }

private:
    xdo_t* xdo;
    Window window = 0;
};

struct Figures {
    std::map<std::string, std::vector<double>> ms;
    std::map<std::string, int> lost;
    void Add(const std::string& name, long long from, long long heard) {
        if (heard == 0)
            ++lost[name];
        else
            ms[name].push_back((heard - from) / 1e6);
    }
    void Print() const {
        for (const auto& [name, values] : ms) {
            std::printf("%s_ms=%.1f\n%s_worst_ms=%.1f\n%s_n=%zu\n", name.c_str(), Median(values),
                        name.c_str(), *std::max_element(values.begin(), values.end()), name.c_str(),
                        values.size());
        }
        for (const auto& [name, count] : lost)
            std::printf("%s_lost=%d\n", name.c_str(), count);
    }
};

// mpv's IPC socket: one command a line.
class MpvControl {
public:
    explicit MpvControl(const std::string& path) {
        for (int i = 0; i < 200 && socketFd < 0; ++i) {
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                socketFd = fd;
            else {
                close(fd);
                Sleep(50);
            }
        }
        if (socketFd < 0)
            throw std::runtime_error("mpv's socket did not open");
    }
    ~MpvControl() { close(socketFd); }
    long long Pause(bool paused) {
        const std::string line = std::string("{\"command\":[\"set_property\",\"pause\",") +
                                 (paused ? "true" : "false") + "]}\n";
        const long long at = MonotonicNs();
        if (write(socketFd, line.data(), line.size()) < 0)
            throw std::runtime_error("mpv's socket closed");
        return at;
    }

private:
    int socketFd = -1;
};

int Keys(const std::string& player, int tries) {
    Recording sink;
    const std::string folder = std::filesystem::path(player).parent_path();
    const pid_t pid = Spawn({player});
    Figures figures;
    try {
        Keyboard keys(pid);
        // The window settles, and an idle null sink's first stream is no longer held back.
        Sleep(2500);
        auto quiet = [&](int ms) { Sleep(ms); };
        for (int i = 0; i < tries; ++i) {
            const int vary = i * 37 % 97;
            long long at = keys.Press("Return");
            figures.Add("enter_track", at, sink.ToneCrosses(at, 1500, 2000, false));
            quiet(700 + vary);
            const double level = sink.ToneBefore(MonotonicNs());
            at = keys.Press("F5");
            figures.Add("pause_gone", at, sink.ToneCrosses(at, 1000, level / 4, true));
            figures.Add("pause_cue", at, sink.CueFrom(at, 1000));
            quiet(600 + vary);
            at = keys.Press("F5");
            figures.Add("resume_back", at, sink.ToneCrosses(at, 1000, level / 2, false));
            figures.Add("resume_cue", at, sink.CueFrom(at, 1000));
            quiet(600 + vary);
            at = keys.Press("Next");
            figures.Add("volume_down_cue", at, sink.CueFrom(at, 1000));
            quiet(500 + vary);
            at = keys.Press("Prior");
            figures.Add("volume_up_cue", at, sink.CueFrom(at, 1000));
            quiet(500 + vary);
            at = keys.Press("x");
            figures.Add("refused_beep", at, sink.CueFrom(at, 1000));
            quiet(500 + vary);
            const double playing = sink.ToneBefore(MonotonicNs());
            at = keys.Press("Escape");
            figures.Add("stop_gone", at, sink.ToneCrosses(at, 1000, playing / 4, true));
            quiet(600 + vary);
        }
    } catch (...) {
        End(pid);
        throw;
    }
    End(pid);

    // For reference: a sound server's own client playing the beep, and mpv pausing its track.
    for (int i = 0; i < tries; ++i) {
        Sleep(300 + i * 37 % 97);
        const long long at = MonotonicNs();
        const pid_t paplay = SpawnSearched({"paplay", folder + "/Cues/Beep.wav"});
        figures.Add("paplay_beep", at, sink.CueFrom(at, 1000));
        waitpid(paplay, nullptr, 0);
    }
    const std::string ipc = folder + "/mpv.socket";
    const pid_t mpv =
        SpawnSearched({"mpv", "--no-video", "--really-quiet", "--ao=pulse",
                       "--input-ipc-server=" + ipc, folder + "/Stories/Tone/tone.wav"});
    try {
        MpvControl control(ipc);
        Sleep(1500);
        for (int i = 0; i < tries; ++i) {
            const int vary = i * 37 % 97;
            const double level = sink.ToneBefore(MonotonicNs());
            long long at = control.Pause(true);
            figures.Add("mpv_pause_gone", at, sink.ToneCrosses(at, 1000, level / 4, true));
            Sleep(500 + vary);
            at = control.Pause(false);
            figures.Add("mpv_resume_back", at, sink.ToneCrosses(at, 1000, level / 2, false));
            Sleep(500 + vary);
        }
    } catch (...) {
        End(mpv);
        throw;
    }
    End(mpv);
    std::printf("tries=%d\n", tries);
    figures.Print();
    return 0;
}

// Times the threads of `pid` were switched out, each a wake of theirs.
long long Switches(pid_t pid) {
    long long total = 0;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream in(task.path() / "status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::stoll(line.substr(line.find(':') + 1));
        }
    }
    return total;
}

// What the player is left doing while its cost is measured.
enum class Left { Playing, Paused, Idle };

int Cost(const std::string& player, int seconds, pid_t server,
         const std::vector<std::string>& command, Left left) {
    const bool own = command.size() == 1 && command[0] == player;
    const pid_t pid = SpawnSearched(command);
    try {
        if (own) {
            Keyboard keys(pid);
            Sleep(1500);
            if (left != Left::Idle)
                keys.Press("Return");
            if (left == Left::Paused) {
                Sleep(1500);
                keys.Press("F5");
            }
        }
        Sleep(2000);
        const double cpu = CpuSeconds(pid);
        const double serverCpu = CpuSeconds(server);
        const long long wakes = Switches(server);
        Sleep(seconds * 1000);
        const double perMinute = 60.0 / seconds;
        const double ownCpu = (CpuSeconds(pid) - cpu) * perMinute;
        const double serverUsed = (CpuSeconds(server) - serverCpu) * perMinute;
        std::printf("own_s=%.3f\nserver_s=%.3f\nwhole_s=%.3f\nserver_wakes=%.1f\n", ownCpu,
                    serverUsed, ownCpu + serverUsed,
                    static_cast<double>(Switches(server) - wakes) / seconds);
    } catch (...) {
        End(pid);
        throw;
    }
    End(pid);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[1] : "";
    try {
        if (mode == "keys" && argc == 4)
            return Keys(argv[2], std::atoi(argv[3]));
        const std::map<std::string, Left> costs = {
            {"cost", Left::Playing}, {"cost-paused", Left::Paused}, {"cost-idle", Left::Idle}};
        if (costs.count(mode) != 0 && argc > 6 && std::string(argv[5]) == "--")
            return Cost(argv[2], std::atoi(argv[3]), std::atoi(argv[4]),
                        std::vector<std::string>(argv + 6, argv + argc), costs.at(mode));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "morvane-bench-answers: %s\n", error.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: %s keys PLAYER TRIES | cost[-paused|-idle] PLAYER SECONDS SERVER_PID -- "
                 "COMMAND...\n",
                 argv[0]);
    return 2;
}
