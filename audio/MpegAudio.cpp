#include "MpegAudio.h"

#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <dlfcn.h>
#include <mpg123.h>

// Every MPEG decoder of the process is made quiet here, the mixer's own included: it makes one
// for each main track without setting any flag, and libmpg123 then writes a line to standard
// error at nearly every seek (the frames before the new position, decoded only to be dropped,
// lack their bit reservoir). What the channels need to know they learn from return values.
extern "C" mpg123_handle* mpg123_new(const char* decoder, int* error) {
    using New = mpg123_handle* (*)(const char*, int*);
    static const New library = reinterpret_cast<New>(dlsym(RTLD_NEXT, "mpg123_new"));
    if (library == nullptr) {
        if (error != nullptr)
            *error = MPG123_ERR;
        return nullptr;
    }
    mpg123_handle* handle = library(decoder, error);
    if (handle != nullptr)
        mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    return handle;
}

DeviceFormat DeviceFormat::OfMixer() {
    DeviceFormat device;
    Uint16 format = 0;
    if (Mix_QuerySpec(&device.frequency, &format, &device.channels) == 0)
        return {};
    device.format = format;
    return device;
}

namespace {

// What is decoded before Open returns: enough to play from the start for as long as the
// decoding thread may be kept waiting on a busy machine.
constexpr int leadMs = 500;
// Decoded per step: a few frames, so that a stop is noticed at once.
constexpr std::size_t stepBytes = 8192;

} // namespace

std::unique_ptr<SoundStream> SoundStream::Open(const std::string& path,
                                               const DeviceFormat& device) {
    if (device.frequency <= 0 || device.FrameBytes() <= 0)
        return nullptr;
    std::unique_ptr<MpegDecoder> file = MpegDecoder::Open(path);
    if (!file)
        return nullptr;
    SDL_AudioStream* converter =
        SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(file->Channels()), file->Rate(),
                           device.format, static_cast<Uint8>(device.channels), device.frequency);
    if (!converter)
        return nullptr;
    const std::int64_t frames =
        (file->Frames() * device.frequency + file->Rate() - 1) / file->Rate();
    std::unique_ptr<SoundStream> stream(
        new SoundStream(std::move(file), converter, frames * device.FrameBytes()));
    const std::int64_t lead =
        static_cast<std::int64_t>(device.frequency) * leadMs / 1000 * device.FrameBytes();
    if (stream->DecodeUntil(lead))
        stream->decoder = std::thread([raw = stream.get()] { raw->DecodeUntil(raw->total); });
    return stream;
}

SoundStream::SoundStream(std::unique_ptr<MpegDecoder> mpeg, SDL_AudioStream* conversion,
                         std::int64_t bytes)
    : file(std::move(mpeg)), converter(conversion), total(bytes), data(new Uint8[bytes]) {}

SoundStream::~SoundStream() {
    stopping.store(true);
    if (decoder.joinable())
        decoder.join();
    SDL_FreeAudioStream(converter);
}

bool SoundStream::DecodeUntil(std::int64_t bytes) {
    std::int16_t decoded[stepBytes / sizeof(std::int16_t)];
    const std::size_t frameBytes =
        sizeof(std::int16_t) * static_cast<std::size_t>(file->Channels());
    while (written < bytes && !stopping.load(std::memory_order_relaxed)) {
        if (!flushed) {
            const std::size_t got = file->Read(decoded, sizeof decoded / frameBytes) * frameBytes;
            if (got == 0) {
                SDL_AudioStreamFlush(converter);
                flushed = true;
            } else if (SDL_AudioStreamPut(converter, decoded, static_cast<int>(got)) != 0) {
                // What was put before still comes out; the rest of the sound is lost.
                SDL_AudioStreamFlush(converter);
                flushed = true;
            }
        }
        // What the converter gives beyond the counted length is the resampler's tail.
        const int room = static_cast<int>(std::min<std::int64_t>(total - written, 1 << 20));
        const int got = SDL_AudioStreamGet(converter, data.get() + written, room);
        if (got > 0) {
            written += got;
            Publish(written, false);
        } else if (flushed) {
            break;
        }
    }
    const bool more = written < total && !flushed;
    if (!more || stopping.load())
        Publish(written, true);
    return more && !stopping.load();
}

void SoundStream::Publish(std::int64_t bytes, bool ended) {
    ready.store(bytes, std::memory_order_release);
    {
        const std::lock_guard<std::mutex> lock(mutex);
        done = done || ended;
    }
    progressed.notify_all();
}

void SoundStream::WaitFor(std::int64_t bytes) {
    std::unique_lock<std::mutex> lock(mutex);
    progressed.wait(lock, [&] { return done || Ready() >= std::min(bytes, total); });
}
