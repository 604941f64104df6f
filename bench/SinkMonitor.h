#pragma once

#include <pulse/simple.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

// Records the default source of the PulseAudio server in $PULSE_SERVER (the monitor of the sink
// the player plays to) on a thread of its own, and finds the first loud sample played after a
// moment on the steady clock. Asking for small fragments also keeps the null sink rendering in
// small steps, so that it starts a new stream at once, as a sound card does.
//
// The null sink plays in real time on the steady clock, so the recording's samples are evenly
// spaced on it: sample k was played at t0 + k / rate, t0 being the earliest of (when a read
// returned, less the samples recorded so far) over all reads, since a read returns at the
// soonest when its samples have been played, and later when the reader was kept waiting.
class SinkMonitor {
public:
    // A sample beyond `loudLevel` (of 32767) is sound. Throws std::runtime_error when the
    // server cannot be recorded.
    SinkMonitor(const std::string& clientName, int loudLevel);
    ~SinkMonitor();
    SinkMonitor(const SinkMonitor&) = delete;
    SinkMonitor& operator=(const SinkMonitor&) = delete;

    // Stops recording; the figures read so far stay.
    void Finish();
    // Waits for the first loud sample played after `fromNs` (steady clock).
    void Arm(long long fromNs);
    // When it was played; 0 until then.
    long long HeardAt() const { return heardAt.load(); }
    // True when the sink has been silent for `ms` up to a moment the recording has reached
    // within a few ms of now.
    bool SilentFor(int ms) const;

private:
    void Read();

    static constexpr std::uint32_t rate = 44100;
    const int loudLevel;
    pa_simple* stream = nullptr;
    std::thread reader;
    std::atomic<bool> stop{false};
    std::atomic<long long> armedAt{0};
    std::atomic<long long> heardAt{0};
    std::atomic<long long> lastLoudAt{0};
    std::atomic<long long> latestAt{0}; // the end of what was recorded
};
