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

// Puts the sound's samples in place of the silent chunk's: those of the stream as far as they
// are decoded (a part not decoded in time plays as silence), after the play's delay; and counts
// the bytes. Runs on the audio thread and never waits.
void FeedSound(int, void* out, int length, void* target) {
    const auto* feed = static_cast<const ChunkPlayer::Feed*>(target);
    const std::int64_t at = feed->from + feed->counter->playedBytes.load();
    const std::int64_t ready = feed->sound.Ready();
    const std::int64_t first = std::max<std::int64_t>(at, 0);
    const std::int64_t last = std::min<std::int64_t>(at + length, ready);
    if (last > first)
        std::memcpy(static_cast<Uint8*>(out) + (first - at), feed->sound.data + first,
                    static_cast<std::size_t>(last - first));
    feed->counter->playedBytes.fetch_add(length);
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
    if (!LoadShortSound(
            path, [&] { return LoadStream(path, lengthMs); }, sound))
        return false;
    if (!stream) {
        lengthMs = MsAt(sound->alen);
        // Without room for a delay, a sound placed on the track starts at the next buffer.
        MapSilence(sound->alen);
    }
    return true;
}

bool ChunkPlayer::LoadStream(const std::string& path, int& lengthMs) {
    stream = SoundStream::Open(path, DeviceFormat::OfMixer());
    if (!stream)
        return false;
    if (MapSilence(stream->Bytes()))
        sound =
            Mix_QuickLoad_RAW(static_cast<Uint8*>(silence), static_cast<Uint32>(stream->Bytes()));
    if (!sound) {
        Unload();
        return false;
    }
    lengthMs = MsAt(stream->Bytes());
    return true;
}

bool ChunkPlayer::MapSilence(std::int64_t bytes) {
    // Pages that are only ever read map the system's one zero page and take no memory; a heap
    // buffer might be reused memory that has to be cleared first. A second's room for the
    // delay: more than any buffer of the mixer's.
    silenceBytes =
        static_cast<std::size_t>(bytes + static_cast<std::int64_t>(frequency) * frameBytes);
    silence = mmap(nullptr, silenceBytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (silence != MAP_FAILED)
        return true;
    silence = nullptr;
    silenceBytes = 0;
    return false;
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

bool ChunkPlayer::Start(int fromMs, SdlChannel::Shared* counter, bool placedOnTrack) {
    // Only called on a halted channel, so the old tail is no longer mixed.
    if (tail) {
        Mix_FreeChunk(tail);
        tail = nullptr;
    }
    const ShortSound samples = ShortSound::Of(stream.get(), sound);
    const std::int64_t soundBytes = samples.bytes;
    startBytes = std::min<std::int64_t>(BytesAt(fromMs), soundBytes);
    counter->playedBytes.store(0);
    // Effects go when a play ends, but not when a halt finds the channel already done.
    Mix_UnregisterAllEffects(mixerChannel);
    samples.DecodeAhead(startBytes, BytesAt(streamStartLeadMs));
    // From the delay to the play's start no buffer may be mixed, or the sound would meet the
    // track a buffer late.
    if (placedOnTrack)
        sdl_device::LockMixer();
    delayBytes = 0;
    if (placedOnTrack && silence) {
        const std::int64_t room = static_cast<std::int64_t>(silenceBytes) - soundBytes;
        delayBytes = std::clamp<std::int64_t>(sdl_device::TrackLeadBytes(), 0, room);
        delayBytes -= delayBytes % frameBytes;
    }
    bool started = false;
    if (stream || delayBytes > 0) {
        feed = {counter, samples, startBytes - delayBytes};
        tail = Mix_QuickLoad_RAW(static_cast<Uint8*>(silence),
                                 static_cast<Uint32>(soundBytes - startBytes + delayBytes));
        started = tail && Mix_RegisterEffect(mixerChannel, FeedSound, nullptr, &feed) &&
                  Mix_PlayChannel(mixerChannel, tail, 0) == mixerChannel;
    } else {
        Mix_Chunk* chunk = sound;
        if (startBytes > 0)
            chunk = tail = Mix_QuickLoad_RAW(sound->abuf + startBytes,
                                             static_cast<Uint32>(sound->alen - startBytes));
        started = chunk && Mix_RegisterEffect(mixerChannel, CountMixedBytes, nullptr, counter) &&
                  Mix_PlayChannel(mixerChannel, chunk, 0) == mixerChannel;
    }
    if (placedOnTrack)
        sdl_device::UnlockMixer();
    return started;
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
    return MsAt(startBytes + std::max<std::int64_t>(counter.playedBytes.load() - delayBytes, 0));
}

void ChunkPlayer::SetVolume(int mixerVolume) {
    Mix_Volume(mixerChannel, mixerVolume);
}

ShortSound ChunkPlayer::Samples() const {
    return ShortSound::Of(stream.get(), sound);
}

SdlSoundChannel::SdlSoundChannel(PostToMainThread post, int mixerChannel, int frequency,
                                 int frameBytes, bool placedOnTrack)
    : SdlChannel(std::move(post)), player(mixerChannel, frequency, frameBytes),
      placed(placedOnTrack) {
    sdl_hooks::SetSoundTarget(mixerChannel, shared.get());
    // The mixer channel may keep the volume of the channel that had it before.
    ApplyVolume(MixerVolume());
}

SdlSoundChannel::~SdlSoundChannel() {
    Shutdown();
    sdl_hooks::SetSoundTarget(player.MixerChannel(), nullptr);
}

bool SdlSoundChannel::OnMixer() const {
    const ChannelMode now = Mode();
    const bool sounding = now == ChannelMode::Playing || now == ChannelMode::Paused;
    return !(placed && (sounding ? onStream : sdl_stretch::OnStream()));
}

void SdlSoundChannel::Unload() {
    if (onStream)
        sdl_stretch::HaltPlaced(player.MixerChannel());
    player.Unload();
}

bool SdlSoundChannel::Start(int fromMs) {
    onStream = placed && sdl_stretch::OnStream();
    if (!onStream)
        return player.Start(fromMs, shared.get(), placed);
    const ShortSound samples = player.Samples();
    const std::int64_t from = std::min(player.BytesAt(fromMs), samples.bytes);
    samples.DecodeAhead(from, player.BytesAt(streamStartLeadMs));
    sdl_stretch::StartPlaced(player.MixerChannel(), samples, from, shared.get());
    return true;
}

void SdlSoundChannel::PauseSound() {
    if (onStream)
        sdl_stretch::PausePlaced(player.MixerChannel(), true);
    else
        player.Pause();
}

void SdlSoundChannel::ResumeSound() {
    if (onStream)
        sdl_stretch::PausePlaced(player.MixerChannel(), false);
    else
        player.Resume();
}

void SdlSoundChannel::Halt() {
    if (onStream)
        sdl_stretch::HaltPlaced(player.MixerChannel());
    else
        player.Halt();
}

int SdlSoundChannel::PlayingPosition() const {
    if (onStream)
        return player.MsAt(sdl_stretch::PlacedBytes(player.MixerChannel()));
    return player.PlayingPosition(*shared);
}

void SdlSoundChannel::ApplyVolume(int mixerVolume) {
    player.SetVolume(mixerVolume);
    sdl_stretch::SetPlacedVolume(player.MixerChannel(), mixerVolume);
}
