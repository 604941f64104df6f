#include "SdlChannels.h"

#include "AudioFile.h"
#include "SoundDecoder.h"

#include <SDL2/SDL.h>
#include <sonic.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

// Frames of the file decoded and stretched at a time.
constexpr int blockFrames = 1024;

struct Voice {
    StretchedSound* sound = nullptr;
    SdlChannel::Shared* counter = nullptr; // null: nothing to mix
    SdlMusicChannel::MixClock* clock = nullptr;
    bool paused = false;
    int volume = MIX_MAX_VOLUME;
};
// Written on the main thread under the mixer's lock; mixed on its audio thread.
std::array<Voice, sdl_stretch::voices> mixed;
std::vector<Sint16> scratch;

void MixVoices(void*, Uint8* stream, int length) {
    for (Voice& voice : mixed) {
        if (!voice.counter || voice.paused)
            continue;
        const int frames = length / StretchedSound::deviceFrameBytes;
        scratch.resize(static_cast<std::size_t>(frames) * StretchedSound::deviceChannels);
        const int got = voice.sound->Fill(scratch.data(), frames);
        const int bytes = got * StretchedSound::deviceFrameBytes;
        if (bytes > 0)
            SDL_MixAudioFormat(stream, reinterpret_cast<const Uint8*>(scratch.data()), AUDIO_S16SYS,
                               static_cast<Uint32>(bytes), voice.volume);
        if (voice.clock)
            voice.clock->Write(voice.sound->TrackFramesMixed() * StretchedSound::deviceFrameBytes,
                               voice.sound->Speed(), length);
        if (got < frames) {
            SdlChannel::Shared* done = voice.counter;
            voice.counter = nullptr;
            SdlChannel::Finished(done);
        }
    }
}

} // namespace

StretchedSound::StretchedSound() = default;

StretchedSound::~StretchedSound() {
    Unload();
}

bool StretchedSound::Load(const std::string& path) {
    Unload();
    if (SoundFileRefused(path))
        return false;
    decoder = SoundDecoder::Open(path);
    if (!decoder || decoder->Rate() <= 0 || decoder->Channels() <= 0) {
        decoder.reset();
        return false;
    }
    rate = decoder->Rate();
    channels = decoder->Channels();
    frames = decoder->Frames();
    stretcher = sonicCreateStream(rate, channels);
    converter = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(channels), rate, AUDIO_S16SYS,
                                   deviceChannels, deviceRate);
    if (!stretcher || !converter) {
        Unload();
        return false;
    }
    // Sonic holds back at most two of its longest pitch periods of what it was given.
    maxHeld = 2 * (rate / SONIC_MIN_PITCH);
    input.resize(static_cast<std::size_t>(blockFrames) * channels);
    return true;
}

void StretchedSound::Unload() {
    if (stretcher)
        sonicDestroyStream(stretcher);
    stretcher = nullptr;
    if (converter)
        SDL_FreeAudioStream(converter);
    converter = nullptr;
    decoder.reset();
    frames = 0;
}

int StretchedSound::LengthMs() const {
    return decoder ? static_cast<int>(std::lround(decoder->Seconds() * 1000)) : -1;
}

bool StretchedSound::Start(int fromMs) {
    if (!decoder)
        return false;
    startFrame =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(fromMs) * rate / 1000, 0, frames);
    if (!decoder->Seek(startFrame))
        return false;
    // A new stream rather than a flush: what the last play left must not sound.
    sonicDestroyStream(stretcher);
    stretcher = sonicCreateStream(rate, channels);
    if (!stretcher)
        return false;
    SDL_AudioStreamClear(converter);
    nominal = speed.load();
    applied = nominal;
    sonicSetSpeed(stretcher, static_cast<float>(applied));
    written = startFrame;
    track = static_cast<double>(startFrame);
    converted = 0;
    deviceOut = 0;
    decoded = false;
    flushed = false;
    marks.clear();
    marks.push_back({0, track});
    trackMixed = startFrame;
    return true;
}

bool StretchedSound::SetSpeed(double newSpeed) {
    if (!(newSpeed >= MediaChannel::kSlowest && newSpeed <= MediaChannel::kFastest))
        return false;
    speed.store(newSpeed);
    return true;
}

void StretchedSound::Stretch() {
    const std::int64_t want = std::min<std::int64_t>(blockFrames, frames - written);
    std::size_t got = want > 0 ? decoder->Read(input.data(), static_cast<std::size_t>(want)) : 0;
    const double target = speed.load();
    if (target != nominal) {
        // Sonic goes on from what it holds at the new speed: no gap, no click.
        nominal = target;
        applied = target;
        sonicSetSpeed(stretcher, static_cast<float>(applied));
    }
    if (got > 0) {
        sonicWriteShortToStream(stretcher, input.data(), static_cast<int>(got));
        written += static_cast<std::int64_t>(got);
    } else if (!decoded) {
        // The file's end, or a decoder that fails: what Sonic holds is played out.
        decoded = true;
        sonicFlushStream(stretcher);
    }
    Drain();
}

void StretchedSound::Drain() {
    output.resize(static_cast<std::size_t>(std::max(sonicSamplesAvailable(stretcher), 0)) *
                  channels);
    const int out = output.empty()
                        ? 0
                        : sonicReadShortFromStream(stretcher, output.data(),
                                                   static_cast<int>(output.size()) / channels);
    // The track position the stretched frames end at: each stands for `nominal` frames of the
    // track. Sonic rounds its steps, which adds up over a long play (0.4 % at 3x), but it never
    // holds more than `maxHeld` frames of what it was given, so the count is held within that
    // and Sonic's speed leans a little to where it should be.
    track += out * nominal;
    if (decoded) {
        track = static_cast<double>(written);
    } else if (nominal != 1.0) {
        const double held = static_cast<double>(written) - track;
        const double usual = 0.75 * maxHeld;
        const double lean = std::clamp((held - usual) / maxHeld, -1.0, 1.0) * 0.01;
        track =
            std::clamp(track, static_cast<double>(written - maxHeld), static_cast<double>(written));
        applied = nominal * (1 - lean);
        sonicSetSpeed(stretcher, static_cast<float>(applied));
    } else {
        track = std::min(track, static_cast<double>(written));
    }
    if (out > 0) {
        SDL_AudioStreamPut(converter, output.data(), out * channels * 2);
        converted += out;
        marks.push_back({converted, track});
        while (marks.size() > 64)
            marks.pop_front();
    }
    if (decoded && !flushed && sonicSamplesAvailable(stretcher) == 0) {
        flushed = true;
        SDL_AudioStreamFlush(converter);
    }
}

int StretchedSound::Fill(Sint16* out, int wanted) {
    const int wantedBytes = wanted * deviceFrameBytes;
    while (SDL_AudioStreamAvailable(converter) < wantedBytes && !flushed)
        Stretch();
    const int got = std::max(SDL_AudioStreamGet(converter, out, wantedBytes), 0);
    deviceOut += got / deviceFrameBytes;
    // Where the track stands at the last frame given: the stretched frame it was made from.
    const double at = static_cast<double>(deviceOut) * rate / deviceRate;
    double position = marks.back().track;
    for (std::size_t i = 1; i < marks.size(); ++i) {
        if (marks[i].converted >= at) {
            const Mark& a = marks[i - 1];
            const Mark& b = marks[i];
            const double part = b.converted > a.converted
                                    ? (at - static_cast<double>(a.converted)) /
                                          static_cast<double>(b.converted - a.converted)
                                    : 1.0;
            position = a.track + std::clamp(part, 0.0, 1.0) * (b.track - a.track);
            break;
        }
    }
    if (flushed && got < wantedBytes)
        position = static_cast<double>(frames);
    trackMixed = std::max(trackMixed, static_cast<std::int64_t>(position));
    return got / deviceFrameBytes;
}

std::int64_t StretchedSound::TrackFramesMixed() const {
    return rate > 0 ? (trackMixed - startFrame) * deviceRate / rate : 0;
}

namespace sdl_stretch {

void Install() {
    Mix_HookMusic(MixVoices, nullptr);
}

void Start(int voice, StretchedSound* sound, SdlChannel::Shared* counter,
           SdlMusicChannel::MixClock* clock) {
    mixed[voice].sound = sound;
    mixed[voice].clock = clock;
    mixed[voice].paused = false;
    mixed[voice].counter = counter;
}

void Pause(int voice, bool paused) {
    mixed[voice].paused = paused;
}

void Halt(int voice) {
    mixed[voice].counter = nullptr;
}

void SetVolume(int voice, int mixerVolume) {
    mixed[voice].volume = mixerVolume;
}

int Volume(int voice) {
    return mixed[voice].volume;
}

} // namespace sdl_stretch
