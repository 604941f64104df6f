#include "SdlChannels.h"

#include "MpegDecoder.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace {

std::int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// After each buffer the mixer has mixed, on the audio thread: how much of the track it took.
void StampMixedBuffer(int, void*, int length, void* target) {
    auto& clock = *static_cast<SdlMusicChannel::MixClock*>(target);
    switch (clock.source.load()) {
    case SdlMusicChannel::MixClock::Music:
        // Music that is paused or has ended was not mixed. The mixer's lock, which these
        // take, is this thread's already.
        if (Mix_PlayingMusic() == 0 || Mix_PausedMusic() != 0)
            return;
        clock.Write(clock.musicBytes.fetch_add(length) + length, length);
        return;
    case SdlMusicChannel::MixClock::Chunk: {
        // The chunk's own effect has counted this buffer already, if the chunk was in it.
        const std::int64_t bytes = clock.chunkCounter->playedBytes.load();
        if (bytes > clock.bytes.load())
            clock.Write(bytes, length);
        return;
    }
    default:
        return;
    }
}

} // namespace

std::int64_t LeadBytes(const MixStamp& last, std::int64_t nowNs, int bytesPerSecond) {
    if (last.atNs == 0 || bytesPerSecond <= 0 || nowNs <= last.atNs)
        return 0;
    // Past a second the mixer has stalled: no need to count on.
    const std::int64_t sinceNs = std::min<std::int64_t>(nowNs - last.atNs, 1'000'000'000);
    return std::min(sinceNs * bytesPerSecond / 1'000'000'000, last.buffer);
}

int PositionBetweenBuffers(int startMs, const MixStamp& last, std::int64_t nowNs,
                           int bytesPerSecond) {
    if (last.atNs == 0 || bytesPerSecond <= 0)
        return startMs;
    const std::int64_t bytes = last.bytes + LeadBytes(last, nowNs, bytesPerSecond);
    const std::int64_t at = startMs + bytes * 1000 / bytesPerSecond;
    return static_cast<int>(std::min<std::int64_t>(at, std::numeric_limits<int>::max()));
}

MixStamp SdlMusicChannel::MixClock::Read() const {
    while (true) {
        const std::uint32_t before = sequence.load();
        const MixStamp stamp{bytes.load(), atNs.load(), buffer.load()};
        if (before % 2 == 0 && sequence.load() == before)
            return stamp;
        std::this_thread::yield(); // the audio thread is writing it
    }
}

void SdlMusicChannel::MixClock::Write(std::int64_t mixedBytes, std::int64_t bufferBytes) {
    const std::int64_t now = SteadyNs();
    const std::int64_t gap = now - atNs.load();
    // Within a quarter of this buffer's time of the last one: the same request of the device.
    const bool backToBack =
        mixed.load() && gap < 1'000'000'000 && gap * bytesPerSecond < bufferBytes * 250'000'000;
    const std::int64_t step = backToBack ? buffer.load() + bufferBytes : bufferBytes;
    sequence.fetch_add(1);
    bytes.store(mixedBytes);
    atNs.store(now);
    buffer.store(step);
    mixed.store(true);
    sequence.fetch_add(1);
}

void SdlMusicChannel::MixClock::Retime() {
    if (atNs.load() == 0)
        return;
    sequence.fetch_add(1);
    atNs.store(SteadyNs());
    sequence.fetch_add(1);
}

void SdlMusicChannel::MixClock::Restart(Source from, std::int64_t deviceBuffer) {
    source.store(None);
    musicBytes.store(0);
    sequence.fetch_add(1);
    bytes.store(0);
    atNs.store(deviceBuffer > 0 ? SteadyNs() : 0);
    buffer.store(deviceBuffer);
    mixed.store(false);
    sequence.fetch_add(1);
    source.store(from);
}

SdlMusicChannel::SdlMusicChannel(PostToMainThread post, int mixerChannel, int frequency,
                                 int frameBytes)
    : SdlChannel(std::move(post)), wav(mixerChannel, frequency, frameBytes),
      bytesPerSecond(frequency * frameBytes), bytesPerFrame(frameBytes) {
    clock.bytesPerSecond = bytesPerSecond;
    sdl_hooks::SetMusicTarget(shared.get());
    sdl_hooks::SetSoundTarget(mixerChannel, shared.get());
    // The mixer may keep the volume of the channel that was here before.
    ApplyVolume(MixerVolume());
}

SdlMusicChannel::~SdlMusicChannel() {
    Shutdown();
    // Takes the mixer's lock: the hook is not running when the clock goes.
    Mix_UnregisterEffect(MIX_CHANNEL_POST, StampMixedBuffer);
    sdl_hooks::SetMusicTarget(nullptr);
    sdl_hooks::SetSoundTarget(wav.MixerChannel(), nullptr);
}

namespace {

// The length in seconds of `music`, loaded from `path`, as AudioFileSeconds counts it: for MPEG
// audio the decoder's count of its frames rather than the mixer's estimate. -1 when unknown.
double MusicSeconds(Mix_Music* music, const std::string& path) {
    if (Mix_GetMusicType(music) == MUS_MP3) {
        if (const auto file = MpegDecoder::Open(path))
            return file->Seconds();
    }
    return Mix_MusicDuration(music);
}

} // namespace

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
    startMs = fromMs;
    furthestMs = fromMs;
    clock.Restart(MixClock::None,
                  static_cast<std::int64_t>(sdl_device::BufferFrames()) * bytesPerFrame);
    // Again for each play: the mixer drops its hooks when its device closes.
    Mix_UnregisterEffect(MIX_CHANNEL_POST, StampMixedBuffer);
    stamping = Mix_RegisterEffect(MIX_CHANNEL_POST, StampMixedBuffer, nullptr, &clock) != 0;
    if (!music) {
        if (!wav.Start(fromMs, shared.get()))
            return false;
        // Only now: until the chunk starts, its count may still be the last play's.
        clock.chunkCounter = shared.get();
        clock.source.store(MixClock::Chunk);
        return true;
    }
    // Before the start, so that its first buffer counts.
    clock.source.store(MixClock::Music);
    // Starting at the position, rather than seeking after the start, plays no blip from 0;
    // and seeking does not work on music that has not started or has halted.
    startTicks = SDL_GetTicks64();
    return Mix_FadeInMusicPos(music, 0, 0, fromMs / 1000.0) == 0;
}

bool SdlMusicChannel::StartAgain(int pausedAtMs) {
    int fromMs = pausedAtMs;
    if (stamping) {
        // Paused, nothing more is mixed: the last stamp ends where the mixer left the play.
        const std::int64_t mixedMs = startMs + clock.Read().bytes * 1000 / bytesPerSecond;
        fromMs = static_cast<int>(std::min<std::int64_t>(mixedMs, pausedAtMs));
    }
    if (!Start(fromMs))
        return false;
    furthestMs = std::max(furthestMs, pausedAtMs);
    return true;
}

std::int64_t SdlMusicChannel::LeadBytes() const {
    if (!stamping || Mode() != ChannelMode::Playing)
        return 0;
    return ::LeadBytes(clock.Read(), SteadyNs(), bytesPerSecond);
}

void SdlMusicChannel::PauseSound() {
    if (!music)
        return wav.Pause();
    Mix_PauseMusic();
}

void SdlMusicChannel::ResumeSound() {
    if (stamping) {
        // The next buffer goes on from the last one's end however long the pause was, so the
        // position moves on from there, not a whole buffer ahead at once.
        sdl_device::LockMixer();
        clock.Retime();
        if (music)
            Mix_ResumeMusic();
        else
            wav.Resume();
        sdl_device::UnlockMixer();
        return;
    }
    if (!music)
        return wav.Resume();
    // The clock fallback of UnstampedPosition must not count the pause.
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
    if (!stamping)
        return UnstampedPosition();
    const int at = PositionBetweenBuffers(startMs, clock.Read(), SteadyNs(), bytesPerSecond);
    furthestMs = std::max(furthestMs, at);
    return furthestMs;
}

int SdlMusicChannel::UnstampedPosition() const {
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
