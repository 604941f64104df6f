#include "PulseTrackStream.h"

#include <SDL2/SDL.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace pulse_track {
namespace {

// How long Open waits for the server.
constexpr pa_usec_t answerUsec = 1'000'000;

std::int64_t FramesIn(int ms) {
    return static_cast<std::int64_t>(ms) * rate / 1000;
}

struct Stream {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    Render render = nullptr;
    Lost lost = nullptr;
    Tuning tuning;
    bool failed = false;
    bool corked = true;
    std::int64_t corkedAt = 0;  // the frame heard while corked
    std::int64_t lastHeard = 0; // the heard frame never goes back
    // The server's timing told since the stream last started to play: the timing it told
    // while corked would count the time corked as played.
    bool timingFresh = false;
    pa_usec_t uncorkedUsec = 0;
    std::int64_t written = 0; // frames written: the next frame to write
    // What was written from `historyStart` to `written`, to fade from when it is written again.
    std::vector<std::int16_t> history;
    std::int64_t historyStart = 0;
    pa_time_event* topUp = nullptr;
    pa_time_event* dueTimer = nullptr;
    std::int64_t dueFrame = -1;
    void (*due)() = nullptr;
    std::vector<std::int16_t> buffer;
};
Stream track;

Tuning ReadTuning() {
    Tuning tuning;
    if (const char* set = std::getenv("MORVANE_PULSE_TRACK_MS")) {
        int target = 0;
        int request = 0;
        if (std::sscanf(set, "%d,%d", &target, &request) == 2 && target > 0 && request > 0)
            tuning = {target, request};
    }
    return tuning;
}

std::int64_t Heard() {
    if (track.corked || !track.stream)
        return track.corkedAt;
    if (!track.timingFresh) {
        // Until the server tells, it plays on from where it was corked as it is uncorked.
        const auto since = static_cast<std::int64_t>(pa_rtclock_now() - track.uncorkedUsec);
        track.lastHeard = std::max(
            track.lastHeard, std::min(track.corkedAt + since * rate / 1'000'000, track.written));
        return track.lastHeard;
    }
    pa_usec_t usec = 0;
    if (pa_stream_get_time(track.stream, &usec) == 0) {
        const auto frame = static_cast<std::int64_t>(usec * rate / 1'000'000);
        track.lastHeard = std::max(track.lastHeard, std::min(frame, track.written));
    }
    return track.lastHeard;
}

void Write(const std::int16_t* frames, std::int64_t count, std::int64_t at) {
    const auto bytes = static_cast<std::size_t>(count) * frameBytes;
    pa_stream_write(track.stream, frames, bytes, nullptr, at * frameBytes, PA_SEEK_ABSOLUTE);
    // Kept from the frame heard on: only that can be written again.
    const std::int64_t keepFrom = std::max(track.historyStart, std::min(Heard(), at));
    if (keepFrom > track.historyStart) {
        track.history.erase(track.history.begin(),
                            track.history.begin() + (keepFrom - track.historyStart) * channels);
        track.historyStart = keepFrom;
    }
    track.history.resize(static_cast<std::size_t>(at - track.historyStart) * channels);
    track.history.insert(track.history.end(), frames, frames + count * channels);
    track.written = at + count;
}

const std::int16_t* Rendered(std::int64_t from, std::int64_t count) {
    track.buffer.assign(static_cast<std::size_t>(count) * channels, 0);
    track.render(track.buffer.data(), static_cast<int>(count), from);
    return track.buffer.data();
}

void ArmTopUp(pa_usec_t afterUsec);

// What RenderAgain renders itself.
constexpr std::int64_t headFrames = rate / 10;

// Keeps what the server holds near the target length, in requests of the tuned size: the
// server's own requests undercount once frames have been written again.
void TopUp(pa_mainloop_api*, pa_time_event*, const struct timeval*, void*) {
    if (!track.stream || track.corked || track.failed)
        return;
    const std::int64_t target = FramesIn(track.tuning.targetMs);
    const std::int64_t request = FramesIn(track.tuning.requestMs);
    const std::int64_t missing = Heard() + target - track.written;
    if (missing >= request / 2)
        Write(Rendered(track.written, missing), missing, track.written);
    ArmTopUp(static_cast<pa_usec_t>(track.tuning.requestMs) * 1000);
}

void ArmTopUp(pa_usec_t afterUsec) {
    const pa_usec_t at = pa_rtclock_now() + afterUsec;
    if (track.topUp)
        pa_context_rttime_restart(track.context, track.topUp, at);
    else
        track.topUp = pa_context_rttime_new(track.context, at, TopUp, nullptr);
}

void Requested(pa_stream*, std::size_t, void*) {
    TopUp(nullptr, nullptr, nullptr, nullptr);
}

void ArmDue();

void DueCheck(pa_mainloop_api*, pa_time_event*, const struct timeval*, void*) {
    if (track.dueFrame < 0 || track.corked || track.failed)
        return;
    if (ChangeFrame() < track.dueFrame) {
        ArmDue();
        return;
    }
    track.dueFrame = -1;
    track.due();
}

void ArmDue() {
    if (track.dueFrame < 0 || track.corked || !track.context)
        return;
    const std::int64_t ahead = std::max<std::int64_t>(track.dueFrame - ChangeFrame(), 0);
    // A millisecond late rather than early: the clock is read again then.
    const pa_usec_t at = pa_rtclock_now() + static_cast<pa_usec_t>(ahead * 1'000'000 / rate) + 1000;
    if (track.dueTimer)
        pa_context_rttime_restart(track.context, track.dueTimer, at);
    else
        track.dueTimer = pa_context_rttime_new(track.context, at, DueCheck, nullptr);
}

void Failed() {
    if (track.failed)
        return;
    track.failed = true;
    if (track.lost)
        track.lost();
}

void ContextChanged(pa_context* context, void*) {
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
        Failed();
    pa_threaded_mainloop_signal(track.loop, 0);
}

void StreamChanged(pa_stream* stream, void*) {
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
        Failed();
    pa_threaded_mainloop_signal(track.loop, 0);
}

void GiveUp(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* expired) {
    *static_cast<bool*>(expired) = true;
    pa_threaded_mainloop_signal(track.loop, 0);
}

// With the lock: waits until `ready` says yes or no, a second at most.
template <typename Ready> bool Await(Ready ready) {
    bool expired = false;
    pa_time_event* timer =
        pa_context_rttime_new(track.context, pa_rtclock_now() + answerUsec, GiveUp, &expired);
    int answer = 0;
    while ((answer = ready()) == 0 && !expired)
        pa_threaded_mainloop_wait(track.loop);
    pa_threaded_mainloop_get_api(track.loop)->time_free(timer);
    return answer > 0;
}

bool Connect() {
    track.context = pa_context_new(pa_threaded_mainloop_get_api(track.loop), "Morvane");
    if (!track.context)
        return false;
    pa_context_set_state_callback(track.context, ContextChanged, nullptr);
    if (pa_context_connect(track.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    return Await([] {
        const pa_context_state_t state = pa_context_get_state(track.context);
        return state == PA_CONTEXT_READY ? 1 : PA_CONTEXT_IS_GOOD(state) ? 0 : -1;
    });
}

bool MakeStream() {
    const pa_sample_spec format{PA_SAMPLE_S16NE, rate, channels};
    track.stream = pa_stream_new(track.context, "Morvane track", &format, nullptr);
    if (!track.stream)
        return false;
    pa_stream_set_state_callback(track.stream, StreamChanged, nullptr);
    pa_stream_set_write_callback(track.stream, Requested, nullptr);
    // A long target and large requests, without asking the server to keep its latency short:
    // it then wakes for this stream a few times a second. Playback starts from the first frames
    // written, and after an underrun from the next.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(FramesIn(track.tuning.targetMs) * frameBytes);
    attr.prebuf = static_cast<std::uint32_t>(leadFrames * frameBytes);
    attr.minreq = static_cast<std::uint32_t>(FramesIn(track.tuning.requestMs) * frameBytes);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING |
                                       PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_NOT_MONOTONIC);
    if (pa_stream_connect_playback(track.stream, nullptr, &attr, flags, nullptr, nullptr) < 0)
        return false;
    return Await([] {
        const pa_stream_state_t state = pa_stream_get_state(track.stream);
        return state == PA_STREAM_READY ? 1 : PA_STREAM_IS_GOOD(state) ? 0 : -1;
    });
}

void TimingTold(pa_stream*, int success, void*) {
    if (success && !track.corked)
        track.timingFresh = true;
}

void Cork(bool cork) {
    track.corked = cork;
    track.timingFresh = false;
    track.lastHeard = track.corkedAt;
    track.uncorkedUsec = pa_rtclock_now();
    if (pa_operation* operation = pa_stream_cork(track.stream, cork ? 1 : 0, nullptr, nullptr))
        pa_operation_unref(operation);
    if (!cork) {
        if (pa_operation* operation =
                pa_stream_update_timing_info(track.stream, TimingTold, nullptr))
            pa_operation_unref(operation);
    }
}

} // namespace

Tuning CurrentTuning() {
    return track.tuning;
}

bool Open(Render render, Lost lost) {
    const char* driver = SDL_GetCurrentAudioDriver();
    if (track.loop || !driver || std::strcmp(driver, "pulseaudio") != 0)
        return false;
    track.render = render;
    track.tuning = ReadTuning();
    track.loop = pa_threaded_mainloop_new();
    if (!track.loop)
        return false;
    if (pa_threaded_mainloop_start(track.loop) < 0) {
        pa_threaded_mainloop_free(track.loop);
        track = {};
        return false;
    }
    pa_threaded_mainloop_lock(track.loop);
    const bool ready = Connect() && MakeStream();
    pa_threaded_mainloop_unlock(track.loop);
    if (!ready) {
        Close();
        return false;
    }
    pa_threaded_mainloop_lock(track.loop);
    track.lost = lost;
    pa_threaded_mainloop_unlock(track.loop);
    return true;
}

void Close() {
    if (!track.loop)
        return;
    pa_threaded_mainloop_stop(track.loop);
    if (track.stream) {
        pa_stream_disconnect(track.stream);
        pa_stream_unref(track.stream);
    }
    if (track.context) {
        pa_context_disconnect(track.context);
        pa_context_unref(track.context);
    }
    pa_threaded_mainloop_free(track.loop);
    track = {};
}

bool IsOpen() {
    return track.loop && !track.failed;
}

void Lock() {
    if (track.loop)
        pa_threaded_mainloop_lock(track.loop);
}

void Unlock() {
    if (track.loop)
        pa_threaded_mainloop_unlock(track.loop);
}

std::int64_t ChangeFrame() {
    if (track.corked)
        return std::min(track.corkedAt, track.written);
    // As it is uncorked, the server plays on from the frame heard, which a change written before
    // it has played it can still reach: the lead grows from none, so that the position goes on
    // from where it stood while corked rather than a lead ahead of it.
    const auto since = static_cast<std::int64_t>(pa_rtclock_now() - track.uncorkedUsec);
    const std::int64_t lead = std::min<std::int64_t>(leadFrames, since * rate / 1000000);
    return std::min(Heard() + lead, track.written);
}

void RenderAgain(std::int64_t frame) {
    if (track.failed)
        return;
    frame = std::clamp(frame, track.historyStart, track.written);
    // Only the first part here, on the caller's thread; the stream's thread writes the rest over
    // what was written past it at once, going on from there, long before the server plays it.
    const std::int64_t count = headFrames;
    std::vector<std::int16_t>& fresh = track.buffer;
    Rendered(frame, count);
    // Old and new are faded into each other, so that nothing the listener changes clicks.
    const std::int64_t old = std::min<std::int64_t>(track.written - frame, fadeFrames);
    const std::int16_t* before = track.history.data() + (frame - track.historyStart) * channels;
    for (std::int64_t i = 0; i < old; ++i) {
        const double gain = static_cast<double>(i + 1) / (fadeFrames + 1);
        for (int c = 0; c < channels; ++c) {
            const std::size_t at = static_cast<std::size_t>(i * channels + c);
            fresh[at] =
                static_cast<std::int16_t>(std::lround(before[at] * (1 - gain) + fresh[at] * gain));
        }
    }
    Write(fresh.data(), count, frame);
    if (track.corked)
        Cork(false);
    ArmTopUp(0);
    ArmDue();
}

void Quiet() {
    if (track.corked || track.failed)
        return;
    track.corkedAt = Heard();
    Cork(true);
}

bool Playing() {
    return !track.corked && !track.failed;
}

void WhenHeard(std::int64_t frame, void (*due)()) {
    track.dueFrame = frame;
    track.due = due;
    ArmDue();
}

} // namespace pulse_track
