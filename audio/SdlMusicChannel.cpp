#include "SdlChannels.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

SdlMusicChannel::SdlMusicChannel(PostToMainThread post, int mixerChannel, int frequency,
                                 int frameBytes)
    : SdlChannel(std::move(post)), wav(mixerChannel, frequency, frameBytes) {
    sdl_hooks::SetMusicTarget(shared.get());
    sdl_hooks::SetSoundTarget(mixerChannel, shared.get());
    // The mixer may keep the volume of the channel that was here before.
    ApplyVolume(MixerVolume());
}

SdlMusicChannel::~SdlMusicChannel() {
    Shutdown();
    sdl_hooks::SetMusicTarget(nullptr);
    sdl_hooks::SetSoundTarget(wav.MixerChannel(), nullptr);
}

bool SdlMusicChannel::Load(const std::string& path, int& lengthMs) {
    // From the content, not the extension: a WAV named .mp3 still plays.
    SDL_RWops* source = OpenSoundSource(path);
    if (!source)
        return false;
    music = Mix_LoadMUS_RW(source, 1);
    if (!music)
        return false;
    if (Mix_GetMusicType(music) == MUS_WAV) {
        Mix_FreeMusic(music);
        music = nullptr;
        return wav.Load(path, lengthMs);
    }
    const double seconds = MusicSeconds(music, path);
    lengthMs = seconds >= 0 ? static_cast<int>(std::lround(seconds * 1000)) : -1;
    return true;
}

void SdlMusicChannel::Unload() {
    if (music) {
        Mix_FreeMusic(music);
        music = nullptr;
    }
    wav.Unload();
}

bool SdlMusicChannel::Start(int fromMs) {
    if (!music)
        return wav.Start(fromMs, shared.get());
    // Starting at the position, rather than seeking after the start, plays no blip from 0;
    // and seeking does not work on music that has not started or has halted.
    startMs = fromMs;
    startTicks = SDL_GetTicks64();
    return Mix_FadeInMusicPos(music, 0, 0, fromMs / 1000.0) == 0;
}

void SdlMusicChannel::PauseSound() {
    if (!music)
        return wav.Pause();
    Mix_PauseMusic();
}

void SdlMusicChannel::ResumeSound() {
    if (!music)
        return wav.Resume();
    // The clock fallback below must not count the pause.
    const int at = PlayingPosition();
    Mix_ResumeMusic();
    startMs = at;
    startTicks = SDL_GetTicks64();
}

void SdlMusicChannel::Halt() {
    if (!music)
        return wav.Halt();
    Mix_HaltMusic();
}

int SdlMusicChannel::PlayingPosition() const {
    if (!music)
        return wav.PlayingPosition(*shared);
    // Until the first buffer of a play is mixed the decoder may still tell the old place.
    const double seconds = Mix_GetMusicPosition(music);
    if (seconds >= 0)
        return std::max(startMs, static_cast<int>(seconds * 1000));
    if (Mix_PausedMusic())
        return startMs;
    return startMs + static_cast<int>(SDL_GetTicks64() - startTicks);
}

void SdlMusicChannel::ApplyVolume(int mixerVolume) {
    // Both, whichever holds the track now: the next Open may switch between them.
    Mix_VolumeMusic(mixerVolume);
    wav.SetVolume(mixerVolume);
}
