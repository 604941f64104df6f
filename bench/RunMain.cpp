// morvane-bench-run [--runs N] [--warmup N] [--capture] [--stamp] -- PROGRAM ARGS...
//
// Runs a program several times as a whole process and prints the medians as name=value lines:
//   wall_ms    from just before the process is spawned to its exit
//   cpu_s      user plus system CPU time of the process
//   maxrss_kb  its peak resident memory
//   stamp_ms   with --stamp: from just before the spawn to the moment the program printed as
//              "stamp_ns=N" (CLOCK_MONOTONIC nanoseconds, the clock this runner reads too)
// The program's standard output goes to /dev/null, or with --capture or --stamp is read here
// and its name=value lines of the last run are printed prefixed "child_". Warm-up runs are not
// counted.

#include "BenchTiming.h"
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Sample {
    double wallMs = 0;
    double cpuS = 0;
    double maxRssKb = 0;
    double stampMs = -1;
    std::string output;
};

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "morvane-bench-run: %s\n", what.c_str());
    std::exit(1);
}

Sample RunOnce(char** command, bool capture, bool stamp) {
    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (capture) {
        if (pipe(pipeFds) != 0)
            Fail("pipe failed");
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }

    Sample sample;
    const long long start = MonotonicNs();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, command[0], &actions, nullptr, command, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        Fail(std::string("cannot start ") + command[0] + ": " + std::strerror(spawned));
    if (capture) {
        close(pipeFds[1]);
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
            if (got > 0)
                sample.output.append(buffer, static_cast<std::size_t>(got));
        close(pipeFds[0]);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0)
        if (errno != EINTR)
            Fail("wait4 failed");
    const long long end = MonotonicNs();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail(std::string(command[0]) + " failed (status " + std::to_string(status) + ")");

    sample.wallMs = (end - start) / 1e6;
    sample.cpuS = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                  usage.ru_stime.tv_usec / 1e6;
    sample.maxRssKb = static_cast<double>(usage.ru_maxrss);
    if (stamp) {
        const std::size_t at = sample.output.find("stamp_ns=");
        if (at == std::string::npos)
            Fail(std::string(command[0]) + " printed no stamp_ns");
        const long long stamped = std::atoll(sample.output.c_str() + at + 9);
        sample.stampMs = (stamped - start) / 1e6;
    }
    return sample;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5;
    int warmup = 1;
    bool stamp = false;
    bool capture = false;
    int at = 1;
    for (; at < argc; ++at) {
        const std::string arg = argv[at];
        if (arg == "--runs" && at + 1 < argc)
            runs = std::max(1, std::atoi(argv[++at]));
        else if (arg == "--warmup" && at + 1 < argc)
            warmup = std::max(0, std::atoi(argv[++at]));
        else if (arg == "--stamp")
            stamp = capture = true;
        else if (arg == "--capture")
            capture = true;
        else if (arg == "--") {
            ++at;
            break;
        } else
            Fail("unknown option " + arg);
    }
    if (at >= argc)
        Fail("usage: morvane-bench-run [--runs N] [--warmup N] [--capture] [--stamp] -- PROGRAM "
             "ARGS...");
    char** command = argv + at;

    for (int i = 0; i < warmup; ++i)
        RunOnce(command, capture, stamp);
    std::vector<double> wall, cpu, rss, stamps;
    Sample last;
    for (int i = 0; i < runs; ++i) {
        last = RunOnce(command, capture, stamp);
        wall.push_back(last.wallMs);
        cpu.push_back(last.cpuS);
        rss.push_back(last.maxRssKb);
        stamps.push_back(last.stampMs);
    }
    std::printf("runs=%d\nwall_ms=%.3f\nwall_ms_min=%.3f\ncpu_s=%.4f\nmaxrss_kb=%.0f\n", runs,
                Median(wall), *std::min_element(wall.begin(), wall.end()), Median(cpu),
                Median(rss));
    if (stamp)
        std::printf("stamp_ms=%.3f\n", Median(stamps));
    // The program's own findings, from the last run.
    std::size_t begin = 0;
    while (begin < last.output.size()) {
        std::size_t end = last.output.find('\n', begin);
        if (end == std::string::npos)
            end = last.output.size();
        const std::string line = last.output.substr(begin, end - begin);
        if (line.find('=') != std::string::npos && line.rfind("stamp_ns=", 0) != 0)
            std::printf("child_%s\n", line.c_str());
        begin = end + 1;
    }
    return 0;
}
