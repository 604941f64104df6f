#pragma once

// MPEG short sounds decoded ahead of the mixer through libmpg123 (MpegDecoder): the mixer
// decodes a whole sound while holding its lock, which stalls the audio thread. Private to this
// folder.

#include "MpegDecoder.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// The device's sample format, as the mixer opened it.
struct DeviceFormat {
    int frequency = 0;
    SDL_AudioFormat format = 0;
    int channels = 0;
    int FrameBytes() const { return SDL_AUDIO_BITSIZE(format) / 8 * channels; }
    // The mixer's, or all zero when it is not open.
    static DeviceFormat OfMixer();
};

// An MPEG sound decoded into the device's format ahead of the mixer: the first part on the
// thread that opens it, the rest on a thread of its own. The buffer holds the whole sound from
// the start and never moves, so bytes below Ready() may be read on any thread while the rest is
// written.
class SoundStream {
public:
    // Null when `path` is not MPEG audio that the decoder can open, or the device's format
    // cannot be reached from it.
    static std::unique_ptr<SoundStream> Open(const std::string& path, const DeviceFormat& device);
    // Stops the decoding thread.
    ~SoundStream();
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    // The whole sound in the device's format, as the decoder counted it before decoding.
    std::int64_t Bytes() const { return total; }
    // How many bytes from the start are decoded; any thread.
    std::int64_t Ready() const { return ready.load(std::memory_order_acquire); }
    const Uint8* Data() const { return data.get(); }
    // Blocks until `bytes` from the start are decoded or decoding has ended.
    void WaitFor(std::int64_t bytes);

private:
    SoundStream(std::unique_ptr<MpegDecoder> file, SDL_AudioStream* converter, std::int64_t bytes);
    // Decodes on until `bytes` are ready or the sound has ended; false at its end.
    bool DecodeUntil(std::int64_t bytes);
    void Publish(std::int64_t bytes, bool ended);

    std::unique_ptr<MpegDecoder> file;
    SDL_AudioStream* converter;
    std::int64_t total;
    std::unique_ptr<Uint8[]> data;
    std::int64_t written = 0; // the decoding side's own count
    bool flushed = false;
    std::atomic<std::int64_t> ready{0};
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::condition_variable progressed;
    bool done = false; // under `mutex`
    std::thread decoder;
};
