#include "SdlAudio.h"

#include "SdlChannels.h"

#include <SDL2/SDL.h>

#include <array>
#include <atomic>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

// Which channel each mixer hook reaches: written on the main thread, read in the hooks.
std::atomic<SdlChannel::Shared*> musicTarget{nullptr};
std::array<std::atomic<SdlChannel::Shared*>, sdl_hooks::mixerChannels> soundTargets{};

std::atomic<bool> deviceOpen{false};
bool musicChannelLive = false;
std::array<bool, sdl_hooks::soundChannels> soundChannelLive{};

void MusicFinished() {
    if (SdlChannel::Shared* target = musicTarget.load())
        SdlChannel::Finished(target);
}

void ChannelFinished(int channel) {
    if (channel < 0 || channel >= sdl_hooks::mixerChannels)
        return;
    if (SdlChannel::Shared* target = soundTargets[channel].load())
        SdlChannel::Finished(target);
}

// Low latency: about 12 ms of sound per buffer at 44.1 kHz.
constexpr int frequency = 44100;
constexpr int bufferFrames = 512;

bool OpenMixer() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0)
        return false;
    if (Mix_OpenAudio(frequency, AUDIO_S16SYS, 2, bufferFrames) == 0)
        return true;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
}

} // namespace

namespace sdl_hooks {

// Setting a hook takes the mixer's lock, which the audio thread holds while it runs a hook:
// setting it again after the change waits out a hook still using the old target.
void SetMusicTarget(SdlChannel::Shared* shared) {
    musicTarget.store(shared);
    Mix_HookMusicFinished(MusicFinished);
}

void SetSoundTarget(int mixerChannel, SdlChannel::Shared* shared) {
    soundTargets[mixerChannel].store(shared);
    Mix_ChannelFinished(ChannelFinished);
}

void Install() {
    Mix_HookMusicFinished(MusicFinished);
    Mix_ChannelFinished(ChannelFinished);
}

void Remove() {
    Mix_HookMusicFinished(nullptr);
    Mix_ChannelFinished(nullptr);
}

} // namespace sdl_hooks

SdlAudio::SdlAudio(PostToMainThread poster) : post(std::move(poster)) {
    if (deviceOpen.exchange(true))
        throw std::runtime_error("the sound device is already open");
    // Without this the MP3 decoder is missing.
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    if (!OpenMixer()) {
        std::cerr << "Morvane: no sound device (" << SDL_GetError() << "); playing on silently.\n";
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        silent = true;
        if (!OpenMixer()) {
            const std::string error = SDL_GetError();
            Mix_Quit();
            deviceOpen.store(false);
            throw std::runtime_error("cannot open a sound device: " + error);
        }
    }
    Mix_AllocateChannels(sdl_hooks::mixerChannels);
    Mix_ReserveChannels(sdl_hooks::mixerChannels);
    sdl_hooks::Install();
}

SdlAudio::~SdlAudio() {
    sdl_hooks::Remove();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    Mix_Quit();
    if (silent)
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    deviceOpen.store(false);
}

namespace {

// Frees a channel's slot when the channel goes.
template <typename Channel> class Slotted : public Channel {
public:
    template <typename... Args>
    Slotted(bool& slotLive, Args&&... args) : Channel(std::forward<Args>(args)...), live(slotLive) {
        live = true;
    }
    ~Slotted() override { live = false; }

private:
    bool& live;
};

} // namespace

namespace {

struct DeviceFormat {
    int framesPerSecond = 0;
    int frameBytes = 0;
};

DeviceFormat QueryFormat() {
    DeviceFormat device;
    Uint16 format = 0;
    int channels = 0;
    Mix_QuerySpec(&device.framesPerSecond, &format, &channels);
    device.frameBytes = SDL_AUDIO_BITSIZE(format) / 8 * channels;
    return device;
}

} // namespace

std::unique_ptr<MediaChannel> SdlAudio::NewMusicChannel() {
    if (musicChannelLive)
        throw std::logic_error("the music channel is taken");
    const DeviceFormat device = QueryFormat();
    return std::make_unique<Slotted<SdlMusicChannel>>(musicChannelLive, post,
                                                      sdl_hooks::trackMixerChannel,
                                                      device.framesPerSecond, device.frameBytes);
}

std::unique_ptr<MediaChannel> SdlAudio::NewSoundChannel() {
    const DeviceFormat device = QueryFormat();
    const int framesPerSecond = device.framesPerSecond;
    const int frameBytes = device.frameBytes;
    for (int slot = 0; slot < sdl_hooks::soundChannels; ++slot) {
        if (!soundChannelLive[slot])
            return std::make_unique<Slotted<SdlSoundChannel>>(soundChannelLive[slot], post, slot,
                                                              framesPerSecond, frameBytes);
    }
    throw std::logic_error("all five sound channels are taken");
}

std::unique_ptr<MediaChannel> SdlAudio::NewCueChannel() {
    return NewSoundChannel();
}

StoryChannels::Set SdlAudio::NewChannelSet() {
    StoryChannels::Set set;
    set.mediaPlayer = NewMusicChannel();
    set.mediaPlayerAux = NewSoundChannel();
    set.mediaPlayerStartEvent = NewSoundChannel();
    set.mediaPlayerEndEvent = NewSoundChannel();
    set.mediaPlayerKeyPress = NewSoundChannel();
    return set;
}
