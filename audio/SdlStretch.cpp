#include "SdlChannels.h"

#include "AudioFile.h"
#include "HeardMap.h"
#include "PulseTrackStream.h"
#include "SoundDecoder.h"

#include <SDL2/SDL.h>
#include <sonic.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

namespace {

// Frames of the file decoded and stretched at a time.
constexpr int blockFrames = 1024;

struct Voice {
    StretchedSound* sound = nullptr;
    SdlChannel::Shared* counter = nullptr; // null: nothing to mix
    SdlMusicChannel::MixClock* clock = nullptr;
    bool paused = false;
    int volume = MIX_MAX_VOLUME;
    bool onStream = false;
    // On the stream: where the track stood at each frame written, and the frame its end was
    // written at (-1: not yet).
    HeardMap map;
    std::int64_t endFrame = -1;
};
// Written on the main thread under the lock of what mixes them (the mixer's device or the
// track's stream); mixed on that one's thread.
std::array<Voice, sdl_stretch::voices> mixed;
std::vector<Sint16> scratch;
std::vector<Sint16> streamScratch; // the track's stream's, under its lock

// A short sound placed on the track, on the track's stream: heard from byte `from` at stream
// frame `startFrame`, so that what it plays at any frame is known without a state to restore
// when the stream is written again.
struct PlacedVoice {
    ShortSound sound;
    std::int64_t from = 0;
    std::int64_t startFrame = -1; // -1 while paused
    SdlChannel::Shared* counter = nullptr;
    int volume = MIX_MAX_VOLUME;
    bool Sounding() const { return counter && startFrame >= 0; }
    std::int64_t ByteAt(std::int64_t frame) const {
        return std::clamp<std::int64_t>(from + (frame - startFrame) * pulse_track::frameBytes, from,
                                        sound.bytes);
    }
    std::int64_t EndFrame() const {
        return startFrame +
               (sound.bytes - from + pulse_track::frameBytes - 1) / pulse_track::frameBytes;
    }
};
std::array<PlacedVoice, sdl_hooks::soundChannels> placed;

void MixVoices(void*, Uint8* stream, int length) {
    for (Voice& voice : mixed) {
        if (!voice.counter || voice.paused || voice.onStream)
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

// The track's stream: what the voices on it play from stream frame `at`, added to `out`; on the
// stream's thread or in RenderAgain, with its lock held.
void RenderVoices(std::int16_t* out, int frames, std::int64_t at);
void EndsHeard();

// When the next end written on the stream is heard.
void WatchEnds() {
    std::int64_t first = -1;
    const auto consider = [&first](std::int64_t end) {
        if (first < 0 || end < first)
            first = end;
    };
    for (const Voice& voice : mixed) {
        if (voice.onStream && voice.counter && voice.endFrame >= 0)
            consider(voice.endFrame);
    }
    for (const PlacedVoice& voice : placed) {
        if (voice.Sounding())
            consider(voice.EndFrame());
    }
    if (first >= 0)
        pulse_track::WhenHeard(first, EndsHeard);
}

bool StreamPlays() {
    return std::any_of(mixed.begin(), mixed.end(),
                       [](const Voice& voice) {
                           return voice.onStream && voice.counter && !voice.paused;
                       }) ||
           std::any_of(placed.begin(), placed.end(),
                       [](const PlacedVoice& voice) { return voice.Sounding(); });
}

// A play ends when its end is heard, not when it is written, up to a second earlier.
void EndsHeard() {
    const std::int64_t now = pulse_track::ChangeFrame();
    for (Voice& voice : mixed) {
        if (voice.onStream && voice.counter && voice.endFrame >= 0 && voice.endFrame <= now) {
            SdlChannel::Shared* done = voice.counter;
            voice.counter = nullptr;
            SdlChannel::Finished(done);
        }
    }
    for (PlacedVoice& voice : placed) {
        if (voice.Sounding() && voice.EndFrame() <= now) {
            SdlChannel::Shared* done = voice.counter;
            voice.counter = nullptr;
            SdlChannel::Finished(done);
        }
    }
    if (!StreamPlays())
        pulse_track::Quiet();
    else
        WatchEnds();
}

void RenderVoices(std::int16_t* out, int frames, std::int64_t at) {
    for (Voice& voice : mixed) {
        if (!voice.onStream || !voice.counter || voice.paused || voice.endFrame >= 0)
            continue;
        voice.map.Forget(at - 10 * pulse_track::rate);
        // In blocks, so that the map follows the track closely.
        for (int done = 0; done < frames;) {
            const int want = std::min(frames - done, blockFrames);
            streamScratch.resize(static_cast<std::size_t>(want) * StretchedSound::deviceChannels);
            const int got = voice.sound->Fill(streamScratch.data(), want);
            if (got > 0)
                SDL_MixAudioFormat(
                    reinterpret_cast<Uint8*>(out + done * pulse_track::channels),
                    reinterpret_cast<const Uint8*>(streamScratch.data()), AUDIO_S16SYS,
                    static_cast<Uint32>(got * StretchedSound::deviceFrameBytes), voice.volume);
            done += got;
            voice.map.Add(at + done, voice.sound->TrackMs());
            if (got < want) {
                voice.endFrame = at + done;
                break;
            }
        }
    }
    for (const PlacedVoice& voice : placed) {
        if (!voice.Sounding())
            continue;
        const std::int64_t first = std::max(at, voice.startFrame);
        const std::int64_t last = std::min(at + frames, voice.EndFrame());
        if (last <= first)
            continue;
        // A part not decoded in time plays as silence, as on the mixer.
        const std::int64_t begin = voice.ByteAt(first);
        const std::int64_t end = std::min(voice.ByteAt(last), voice.sound.Ready());
        if (end > begin)
            SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out + (first - at) * pulse_track::channels),
                               voice.sound.data + begin, AUDIO_S16SYS,
                               static_cast<Uint32>(end - begin), voice.volume);
    }
    WatchEnds();
}

// What the stream holds from the first frame a change can reach is rendered again, each voice
// going on from where its track stood there; with the stream's lock held, the change made.
void RestartVoicesAt(std::int64_t from) {
    for (Voice& voice : mixed) {
        if (!voice.onStream || !voice.counter || (voice.endFrame >= 0 && voice.endFrame <= from))
            continue;
        const std::optional<double> at = voice.map.At(from);
        if (!at)
            continue;
        voice.map.Cut(from);
        voice.endFrame = -1;
        if (!voice.paused)
            voice.sound->Start(*at);
    }
}

void RenderAgainFromNow() {
    const std::int64_t from = pulse_track::ChangeFrame();
    RestartVoicesAt(from);
    if (StreamPlays()) {
        pulse_track::RenderAgain(from);
    } else if (pulse_track::Playing()) {
        // Faded out where a change is heard, and quiet once that is heard, unless something
        // plays by then: a seek stops and starts again in one handler without a gap.
        pulse_track::RenderAgain(from);
        pulse_track::WhenHeard(from + pulse_track::fadeFrames + pulse_track::leadFrames, EndsHeard);
    }
}

void Lock(bool onStream) {
    if (onStream)
        pulse_track::Lock();
    else
        sdl_device::LockMixer();
}

void Unlock(bool onStream) {
    if (onStream)
        pulse_track::Unlock();
    else
        sdl_device::UnlockMixer();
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

bool StretchedSound::Start(double fromMs) {
    if (!decoder)
        return false;
    startFrame = std::clamp<std::int64_t>(std::llround(fromMs * rate / 1000), 0, frames);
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

double StretchedSound::TrackMs() const {
    return rate > 0 ? static_cast<double>(trackMixed) * 1000 / rate : 0;
}

namespace sdl_stretch {

void Install() {
    Mix_HookMusic(MixVoices, nullptr);
}

bool OpenStream(const PostToMainThread& post, std::function<void()> lost) {
    static PostToMainThread poster;
    static std::function<void()> onLost;
    if (pulse_track::IsOpen())
        return true;
    poster = post;
    onLost = std::move(lost);
    return pulse_track::Open(RenderVoices, [] {
        if (poster && onLost)
            poster(onLost);
    });
}

void CloseStream() {
    pulse_track::Close();
    for (Voice& voice : mixed) {
        if (voice.onStream)
            voice.counter = nullptr;
    }
    // What was placed on the track ends with it: it cannot meet the track anywhere else.
    for (PlacedVoice& voice : placed) {
        if (SdlChannel::Shared* done = std::exchange(voice.counter, nullptr))
            SdlChannel::Finished(done);
    }
}

bool OnStream() {
    return pulse_track::IsOpen();
}

double HeardMs(int voice) {
    pulse_track::Lock();
    const double at = mixed[voice].map.At(pulse_track::ChangeFrame()).value_or(0);
    pulse_track::Unlock();
    return at;
}

void SpeedChanged() {
    if (!pulse_track::IsOpen())
        return;
    pulse_track::Lock();
    if (StreamPlays())
        RenderAgainFromNow();
    pulse_track::Unlock();
}

bool Active(int voice) {
    return mixed[voice].counter != nullptr;
}

void Start(int voice, StretchedSound* sound, SdlChannel::Shared* counter,
           SdlMusicChannel::MixClock* clock, bool onStream) {
    Lock(onStream);
    Voice& started = mixed[voice];
    started.sound = sound;
    started.clock = clock;
    started.paused = false;
    started.onStream = onStream;
    started.endFrame = -1;
    started.map.Clear();
    if (onStream) {
        // The others go on from where they are; this one from where it was started.
        started.counter = nullptr;
        const std::int64_t from = pulse_track::ChangeFrame();
        RestartVoicesAt(from);
        const double startMs = sound->TrackMs();
        started.counter = counter;
        started.map.Add(from, startMs);
        pulse_track::RenderAgain(from);
    } else {
        started.counter = counter;
    }
    Unlock(onStream);
}

void Pause(int voice, bool paused, bool onStream) {
    Lock(onStream);
    mixed[voice].paused = paused;
    if (onStream && mixed[voice].counter)
        RenderAgainFromNow();
    Unlock(onStream);
}

void Halt(int voice, bool onStream) {
    Lock(onStream);
    const bool was = mixed[voice].counter != nullptr;
    mixed[voice].counter = nullptr;
    if (onStream && was)
        RenderAgainFromNow();
    Unlock(onStream);
}

void SetVolume(int voice, int mixerVolume, bool onStream) {
    Lock(onStream);
    const bool changed = mixed[voice].volume != mixerVolume;
    mixed[voice].volume = mixerVolume;
    if (onStream && changed && mixed[voice].counter && !mixed[voice].paused)
        RenderAgainFromNow();
    Unlock(onStream);
}

int Volume(int voice) {
    return mixed[voice].volume;
}

} // namespace sdl_stretch

namespace sdl_stretch {

void StartPlaced(int slot, const ShortSound& sound, std::int64_t from,
                 SdlChannel::Shared* counter) {
    pulse_track::Lock();
    PlacedVoice& voice = placed[slot];
    voice.counter = nullptr;
    const std::int64_t at = pulse_track::ChangeFrame();
    RestartVoicesAt(at);
    voice.sound = sound;
    voice.from = from;
    voice.startFrame = at;
    voice.counter = counter;
    pulse_track::RenderAgain(at);
    pulse_track::Unlock();
}

void PausePlaced(int slot, bool paused) {
    if (!pulse_track::IsOpen())
        return;
    pulse_track::Lock();
    PlacedVoice& voice = placed[slot];
    if (voice.counter) {
        const std::int64_t at = pulse_track::ChangeFrame();
        if (paused && voice.startFrame >= 0) {
            voice.from = voice.ByteAt(at);
            voice.startFrame = -1;
        } else if (!paused && voice.startFrame < 0) {
            voice.startFrame = at;
        }
        RenderAgainFromNow();
    }
    pulse_track::Unlock();
}

void HaltPlaced(int slot) {
    if (!pulse_track::IsOpen()) {
        placed[slot].counter = nullptr;
        return;
    }
    pulse_track::Lock();
    const bool was = placed[slot].Sounding();
    placed[slot].counter = nullptr;
    if (was)
        RenderAgainFromNow();
    pulse_track::Unlock();
}

void SetPlacedVolume(int slot, int mixerVolume) {
    if (!pulse_track::IsOpen()) {
        placed[slot].volume = mixerVolume;
        return;
    }
    pulse_track::Lock();
    const bool changed = placed[slot].volume != mixerVolume;
    placed[slot].volume = mixerVolume;
    if (changed && placed[slot].Sounding())
        RenderAgainFromNow();
    pulse_track::Unlock();
}

std::int64_t PlacedBytes(int slot) {
    if (!pulse_track::IsOpen())
        return placed[slot].from;
    pulse_track::Lock();
    const PlacedVoice& voice = placed[slot];
    const std::int64_t at =
        voice.startFrame >= 0 ? voice.ByteAt(pulse_track::ChangeFrame()) : voice.from;
    pulse_track::Unlock();
    return at;
}

} // namespace sdl_stretch
