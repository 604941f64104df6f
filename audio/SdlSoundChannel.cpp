#include "SdlChannels.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace {

// Counts the bytes the mixer takes from the playing chunk; runs on the audio thread.
void CountMixedBytes(int, void*, int length, void* target) {
    static_cast<SdlChannel::Shared*>(target)->playedBytes.fetch_add(length);
}

} // namespace

ChunkPlayer::ChunkPlayer(int channel, int framesPerSecond, int bytesPerFrame)
    : mixerChannel(channel), frequency(framesPerSecond), frameBytes(bytesPerFrame) {}

ChunkPlayer::~ChunkPlayer() {
    Unload();
}

std::int64_t ChunkPlayer::BytesAt(int ms) const {
    return static_cast<std::int64_t>(ms) * frequency / 1000 * frameBytes;
}

int ChunkPlayer::MsAt(std::int64_t bytes) const {
    return static_cast<int>(bytes / frameBytes * 1000 / frequency);
}

bool ChunkPlayer::Load(const std::string& path, int& lengthMs) {
    // The loader picks the decoder from the content, not the extension.
    SDL_RWops* source = OpenSoundSource(path);
    if (!source)
        return false;
    sound = Mix_LoadWAV_RW(source, 1);
    if (!sound)
        return false;
    lengthMs = MsAt(sound->alen);
    return true;
}

void ChunkPlayer::Unload() {
    if (tail) {
        Mix_FreeChunk(tail);
        tail = nullptr;
    }
    if (sound) {
        Mix_FreeChunk(sound);
        sound = nullptr;
    }
}

bool ChunkPlayer::Start(int fromMs, SdlChannel::Shared* counter) {
    // Only called on a halted channel, so the old tail is no longer mixed.
    if (tail) {
        Mix_FreeChunk(tail);
        tail = nullptr;
    }
    startBytes = std::min<std::int64_t>(BytesAt(fromMs), sound->alen);
    Mix_Chunk* chunk = sound;
    if (startBytes > 0) {
        tail = Mix_QuickLoad_RAW(sound->abuf + startBytes,
                                 static_cast<Uint32>(sound->alen - startBytes));
        if (!tail)
            return false;
        chunk = tail;
    }
    counter->playedBytes.store(0);
    // Effects go when a play ends, but not when a halt finds the channel already done.
    Mix_UnregisterAllEffects(mixerChannel);
    if (!Mix_RegisterEffect(mixerChannel, CountMixedBytes, nullptr, counter))
        return false;
    return Mix_PlayChannel(mixerChannel, chunk, 0) == mixerChannel;
}

void ChunkPlayer::Pause() {
    Mix_Pause(mixerChannel);
}

void ChunkPlayer::Resume() {
    Mix_Resume(mixerChannel);
}

void ChunkPlayer::Halt() {
    Mix_HaltChannel(mixerChannel);
}

int ChunkPlayer::PlayingPosition(const SdlChannel::Shared& counter) const {
    return MsAt(startBytes + counter.playedBytes.load());
}

void ChunkPlayer::SetVolume(int mixerVolume) {
    Mix_Volume(mixerChannel, mixerVolume);
}

SdlSoundChannel::SdlSoundChannel(PostToMainThread post, int mixerChannel, int frequency,
                                 int frameBytes)
    : SdlChannel(std::move(post)), player(mixerChannel, frequency, frameBytes) {
    sdl_hooks::SetSoundTarget(mixerChannel, shared.get());
    // The mixer channel may keep the volume of the channel that had it before.
    ApplyVolume(MixerVolume());
}

SdlSoundChannel::~SdlSoundChannel() {
    Shutdown();
    sdl_hooks::SetSoundTarget(player.MixerChannel(), nullptr);
}
