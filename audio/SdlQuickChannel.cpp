#include "MpegAudio.h"
#include "PulseHush.h"
#include "SdlChannels.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Only open while it plays, and a device that has just opened plays its first buffer at once,
// whatever its size: 23 ms at 44.1 kHz, which a busy machine does not leave unfilled, as it did
// 12 ms in the middle of a cue.
constexpr int quickFrames = 1024;

// What the device's thread mixes; written on the main thread under the device's lock.
struct Voice {
    ShortSound sound;
    std::int64_t at = 0;                   // the next byte to mix
    SdlChannel::Shared* counter = nullptr; // null: nothing to mix
    bool paused = false;
    int volume = MIX_MAX_VOLUME;
};

struct QuickDevice {
    std::array<Voice, sdl_hooks::soundChannels> voices;
    SDL_AudioFormat format = AUDIO_S16SYS;
    bool open = false;    // on its own device
    bool onMixer = false; // mixed into the mixer's output: SDL could not open a second device
    sdl_quick::MixObserver observer = nullptr;
    void* observerArgument = nullptr;
};
QuickDevice quick;

// Adds what the voices play to `out`.
void MixVoices(Uint8* out, int length) {
    for (Voice& voice : quick.voices) {
        if (!voice.counter || voice.paused)
            continue;
        const std::int64_t left = voice.sound.bytes - voice.at;
        const int take = static_cast<int>(std::min<std::int64_t>(left, length));
        // A part not decoded in time plays as silence, as on the mixer.
        const std::int64_t ready = voice.sound.Ready();
        const int audible = static_cast<int>(std::clamp<std::int64_t>(ready - voice.at, 0, take));
        if (audible > 0)
            SDL_MixAudioFormat(out, voice.sound.data + voice.at, quick.format,
                               static_cast<Uint32>(audible), voice.volume);
        voice.at += take;
        voice.counter->playedBytes.fetch_add(take);
        if (voice.at >= voice.sound.bytes) {
            SdlChannel::Shared* done = voice.counter;
            voice.counter = nullptr;
            SdlChannel::Finished(done);
        }
    }
}

void MixOwnDevice(void*, Uint8* out, int length) {
    std::memset(out, 0, static_cast<std::size_t>(length));
    MixVoices(out, length);
    if (quick.observer)
        quick.observer(quick.observerArgument, out, length);
}

void MixIntoMixer(int, void* out, int length, void*) {
    MixVoices(static_cast<Uint8*>(out), length);
}

// The lock of the device that mixes the voices; none while neither is open.
void Lock() {
    if (quick.onMixer)
        sdl_device::LockMixer();
    else
        SDL_LockAudio();
}

void Unlock() {
    if (quick.onMixer)
        sdl_device::UnlockMixer();
    else
        SDL_UnlockAudio();
}

// SDL's first device number belongs to its older single-device calls, which the mixer never
// uses.
bool Open() {
    if (quick.open || quick.onMixer)
        return true;
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    if (Mix_QuerySpec(&frequency, &format, &channels) == 0)
        return false;
    quick.format = format;
    SDL_AudioSpec wanted{};
    wanted.freq = frequency;
    wanted.format = format;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.samples = quickFrames;
    wanted.callback = MixOwnDevice;
    // Asking for no obtained format, SDL converts to the device's own: the voices stay the mixer's.
    pulse_hush::NameNextStream(pulse_hush::answerStream);
    if (SDL_OpenAudio(&wanted, nullptr) == 0) {
        quick.open = true;
        SDL_PauseAudio(0);
        return true;
    }
    // Some of SDL's drivers, its silent one among them, open one device at a time.
    sdl_device::WakeForQuickVoices();
    quick.onMixer = Mix_RegisterEffect(MIX_CHANNEL_POST, MixIntoMixer, nullptr, nullptr) != 0;
    return quick.onMixer;
}

} // namespace

namespace sdl_quick {

void SetObserver(MixObserver observer, void* argument) {
    SDL_LockAudio();
    quick.observer = observer;
    quick.observerArgument = argument;
    SDL_UnlockAudio();
}

// Before the device opens, so that its first buffer holds the sound.
bool Start(int voice, const ShortSound& sound, std::int64_t from, SdlChannel::Shared* counter) {
    pulse_hush::AwaitDrops();
    Lock();
    Voice& target = quick.voices[voice];
    target.sound = sound;
    target.at = from;
    target.paused = false;
    target.counter = counter;
    Unlock();
    if (Open())
        return true;
    target.counter = nullptr;
    return false;
}

void Pause(int voice) {
    Lock();
    quick.voices[voice].paused = true;
    Unlock();
}

bool Resume(int voice) {
    Lock();
    quick.voices[voice].paused = false;
    Unlock();
    return Open();
}

void Halt(int voice) {
    Lock();
    quick.voices[voice].counter = nullptr;
    Unlock();
}

void SetVolume(int voice, int mixerVolume) {
    Lock();
    quick.voices[voice].volume = mixerVolume;
    Unlock();
}

int Volume(int voice) {
    return quick.voices[voice].volume;
}

bool Busy() {
    return std::any_of(quick.voices.begin(), quick.voices.end(),
                       [](const Voice& voice) { return voice.counter && !voice.paused; });
}

bool OnMixer() {
    return quick.onMixer;
}

void MixerReopened() {
    // The mixer drops its effects when its device closes.
    if (quick.onMixer)
        quick.onMixer = Mix_RegisterEffect(MIX_CHANNEL_POST, MixIntoMixer, nullptr, nullptr) != 0;
}

void DriverChanged() {
    if (Busy())
        Open();
}

void Close() {
    if (quick.onMixer) {
        Mix_UnregisterEffect(MIX_CHANNEL_POST, MixIntoMixer);
        quick.onMixer = false;
    }
    if (quick.open) {
        // Waits while the device plays out what it holds.
        SDL_CloseAudio();
        quick.open = false;
    }
}

bool IsOpen() {
    return quick.open;
}

} // namespace sdl_quick

QuickSoundChannel::QuickSoundChannel(PostToMainThread post, int quickVoice, int framesPerSecond,
                                     int bytesPerFrame)
    : SdlChannel(std::move(post)), voice(quickVoice), frequency(framesPerSecond),
      frameBytes(bytesPerFrame) {
    // The voice may keep the volume of the channel that had it before.
    ApplyVolume(MixerVolume());
}

QuickSoundChannel::~QuickSoundChannel() {
    Shutdown();
}

// Rounded up, so that the position of a play started at `ms` is not before it.
std::int64_t QuickSoundChannel::BytesAt(int ms) const {
    return (static_cast<std::int64_t>(ms) * frequency + 999) / 1000 * frameBytes;
}

int QuickSoundChannel::MsAt(std::int64_t bytes) const {
    return static_cast<int>(bytes / frameBytes * 1000 / frequency);
}

bool QuickSoundChannel::Load(const std::string& path, int& lengthMs) {
    // As the mixer's short sounds: MPEG audio streamed, the rest decoded whole.
    const auto streamMpeg = [&] {
        stream = SoundStream::Open(path, DeviceFormat::OfMixer());
        return stream != nullptr;
    };
    if (!LoadShortSound(path, streamMpeg, sound))
        return false;
    lengthMs = MsAt(stream ? stream->Bytes() : sound->alen);
    return true;
}

void QuickSoundChannel::Unload() {
    // Not mixed any more once halted, so the sound may go.
    sdl_quick::Halt(voice);
    if (sound) {
        Mix_FreeChunk(sound);
        sound = nullptr;
    }
    stream.reset();
}

bool QuickSoundChannel::Start(int fromMs) {
    const ShortSound playing = ShortSound::Of(stream.get(), sound);
    startBytes = std::min(BytesAt(fromMs), playing.bytes);
    playing.DecodeAhead(startBytes, BytesAt(streamStartLeadMs));
    shared->playedBytes.store(0);
    return sdl_quick::Start(voice, playing, startBytes, shared.get());
}

void QuickSoundChannel::PauseSound() {
    sdl_quick::Pause(voice);
}

void QuickSoundChannel::ResumeSound() {
    sdl_quick::Resume(voice);
}

void QuickSoundChannel::Halt() {
    sdl_quick::Halt(voice);
}

int QuickSoundChannel::PlayingPosition() const {
    return MsAt(startBytes + shared->playedBytes.load());
}

void QuickSoundChannel::ApplyVolume(int mixerVolume) {
    sdl_quick::SetVolume(voice, mixerVolume);
}
