#include "MpegAudio.h"
#include "SdlChannels.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

#include <sys/mman.h>

namespace {

// Counts the bytes the mixer takes from the playing chunk; runs on the audio thread.
void CountMixedBytes(int, void*, int length, void* target) {
    static_cast<SdlChannel::Shared*>(target)->playedBytes.fetch_add(length);
}

// Puts the streamed samples in place of the silent chunk's, as far as they are decoded, and
// counts the bytes; runs on the audio thread and never waits. A part not decoded in time plays
// as silence.
void FeedStream(int, void* out, int length, void* target) {
    const auto* feed = static_cast<const ChunkPlayer::Feed*>(target);
    const std::int64_t at = feed->startBytes + feed->counter->playedBytes.load();
    const std::int64_t ready = feed->stream->Ready();
    const std::int64_t bytes = std::clamp<std::int64_t>(ready - at, 0, length);
    if (bytes > 0)
        std::memcpy(out, feed->stream->Data() + at, static_cast<std::size_t>(bytes));
    feed->counter->playedBytes.fetch_add(length);
}

// Decoded ahead of a play that starts past what is decoded, before it starts.
constexpr int startLeadMs = 200;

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
    if (!LoadShortSound(
            path, [&] { return LoadStream(path, lengthMs); }, sound))
        return false;
    if (!stream)
        lengthMs = MsAt(sound->alen);
    return true;
}

bool ChunkPlayer::LoadStream(const std::string& path, int& lengthMs) {
    stream = SoundStream::Open(path, DeviceFormat::OfMixer());
    if (!stream)
        return false;
    // Pages that are only ever read map the system's one zero page and take no memory; a heap
    // buffer might be reused memory that has to be cleared first.
    silenceBytes = static_cast<std::size_t>(stream->Bytes());
    silence = mmap(nullptr, silenceBytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (silence == MAP_FAILED)
        silence = nullptr;
    else
        sound = Mix_QuickLoad_RAW(static_cast<Uint8*>(silence), static_cast<Uint32>(silenceBytes));
    if (!sound) {
        Unload();
        return false;
    }
    lengthMs = MsAt(stream->Bytes());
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
    // The chunks are freed, so the mixer no longer plays them nor runs the feed.
    stream.reset();
    if (silence)
        munmap(silence, silenceBytes);
    silence = nullptr;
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
    if (stream) {
        stream->WaitFor(startBytes + BytesAt(startLeadMs));
        feed = {counter, stream.get(), startBytes};
        if (!Mix_RegisterEffect(mixerChannel, FeedStream, nullptr, &feed))
            return false;
    } else if (!Mix_RegisterEffect(mixerChannel, CountMixedBytes, nullptr, counter)) {
        return false;
    }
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
