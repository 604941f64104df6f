/*
 * Records the sink's monitor on a reader thread that starts in the constructor and runs `Read`
 * until `Finish` sets `stop`. `Read` times each sample from a running estimate of t0 and publishes
 * `lastLoudAt`, `heardAt` and `latestAt` as atomics. Other threads read them through `Arm`,
 * `HeardAt` and `SilentFor`.
 */
#include "SinkMonitor.h"

#include "BenchTiming.h"

#include <pulse/error.h>

#include <iterator>
#include <stdexcept>

SinkMonitor::SinkMonitor(const std::string& clientName, int loud) : loudLevel(loud) {
    const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, rate, 1};
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    // The value is in bytes: 44100 / 1000 = 44 (integer division), times 2 ms, times 2 bytes,
    // gives 176 bytes, or 88 samples.
    attr.fragsize = rate / 1000 * 2 * 2; // 2 ms: each read returns soon after its sound
    int error = 0;
    stream = pa_simple_new(nullptr, clientName.c_str(), PA_STREAM_RECORD, nullptr, "monitor",
                           &sampleFormat, nullptr, &attr, &error);
    if (!stream)
        throw std::runtime_error(std::string("cannot record: ") + pa_strerror(error));
    reader = std::thread([this] { Read(); });
}

SinkMonitor::~SinkMonitor() {
    Finish();
    // `Finish` has already joined the reader, so no read can still be using the stream when it is
    // freed.
    pa_simple_free(stream);
}

void SinkMonitor::Finish() {
    stop.store(true);
    if (reader.joinable())
        reader.join();
}

void SinkMonitor::Arm(long long fromNs) {
    // `heardAt` is cleared before the new moment is set. Otherwise a hit the reader stored for the
    // new moment could be wiped out.
    heardAt.store(0);
    armedAt.store(fromNs);
}

bool SinkMonitor::SilentFor(int ms) const {
    const long long latest = latestAt.load();
    // The recording must reach within 30 ms of now. If nothing loud was ever recorded,
    // `lastLoudAt` is 0 and any sufficiently long recording counts as silent.
    return MonotonicNs() - latest < 30000000LL &&
           latest - lastLoudAt.load() > static_cast<long long>(ms) * 1000000;
}

void SinkMonitor::Read() {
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
        // After the first read (88 samples), start is readAt less 88 * 1e9 / 44100 ns, about
        // 1,995,464 ns.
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
            // Only the first loud sample at or after the armed moment is kept.
            if (armed != 0 && at >= armed && heardAt.load() == 0)
                heardAt.store(at);
        }
        latestAt.store(timeOf(recorded));
    }
}
