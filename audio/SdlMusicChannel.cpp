#include "SdlChannels.h"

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
    const std::int64_t bytes =
        last.bytes + std::llround(LeadBytes(last, nowNs, bytesPerSecond) * last.speed);
    const std::int64_t at = startMs + bytes * 1000 / bytesPerSecond;
    return static_cast<int>(std::min<std::int64_t>(at, std::numeric_limits<int>::max()));
}

MixStamp SdlMusicChannel::MixClock::Read() const {
    while (true) {
        const std::uint32_t before = sequence.load();
        const MixStamp stamp{bytes.load(), atNs.load(), buffer.load(), speed.load()};
        if (before % 2 == 0 && sequence.load() == before)
            return stamp;
        std::this_thread::yield(); // the audio thread is writing it
    }
}

void SdlMusicChannel::MixClock::Write(std::int64_t trackBytes, double trackSpeed,
                                      std::int64_t bufferBytes) {
    const std::int64_t now = SteadyNs();
    const std::int64_t gap = now - atNs.load();
    // Within a quarter of this buffer's time of the last one: the same request of the device.
    const bool backToBack =
        mixed.load() && gap < 1'000'000'000 && gap * bytesPerSecond < bufferBytes * 250'000'000;
    const std::int64_t step = backToBack ? buffer.load() + bufferBytes : bufferBytes;
    sequence.fetch_add(1);
    bytes.store(trackBytes);
    speed.store(trackSpeed);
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

void SdlMusicChannel::MixClock::Restart(std::int64_t deviceBuffer, double trackSpeed) {
    sequence.fetch_add(1);
    bytes.store(0);
    atNs.store(deviceBuffer > 0 ? SteadyNs() : 0);
    buffer.store(deviceBuffer);
    speed.store(trackSpeed);
    mixed.store(false);
    sequence.fetch_add(1);
}

SdlMusicChannel::SdlMusicChannel(PostToMainThread post, int stretchVoice, int frequency,
                                 int frameBytes)
    : SdlChannel(std::move(post)), voice(stretchVoice), bytesPerSecond(frequency * frameBytes),
      bytesPerFrame(frameBytes) {
    clock.bytesPerSecond = bytesPerSecond;
    // The voice may keep the volume of the channel that was here before.
    ApplyVolume(MixerVolume());
}

SdlMusicChannel::~SdlMusicChannel() {
    Shutdown();
}

bool SdlMusicChannel::Load(const std::string& path, int& lengthMs) {
    // From the content, not the extension: a WAV named .mp3 still plays.
    if (!sound.Load(path))
        return false;
    lengthMs = sound.LengthMs();
    return true;
}

void SdlMusicChannel::Unload() {
    sound.Unload();
}

bool SdlMusicChannel::OnMixer() const {
    return !sdl_stretch::OnStream();
}

bool SdlMusicChannel::SetSpeed(double speed) {
    if (!sound.SetSpeed(speed))
        return false;
    if (onStream && Mode() == ChannelMode::Playing)
        sdl_stretch::SpeedChanged();
    return true;
}

bool SdlMusicChannel::Start(int fromMs) {
    moving = false;
    startMs = fromMs;
    furthestMs = fromMs;
    onStream = sdl_stretch::OnStream();
    // Halted already: neither the hook nor the stream touches the sound while it is set up.
    if (!sound.Start(fromMs))
        return false;
    if (onStream) {
        sdl_stretch::Start(voice, &sound, shared.get(), &clock, true);
        return true;
    }
    sdl_device::LockMixer();
    clock.Restart(static_cast<std::int64_t>(sdl_device::BufferFrames()) * bytesPerFrame,
                  sound.Speed());
    sdl_stretch::Start(voice, &sound, shared.get(), &clock, false);
    sdl_device::UnlockMixer();
    return true;
}

void SdlMusicChannel::MoveRoad() {
    const bool toStream = sdl_stretch::OnStream();
    if (toStream == onStream)
        return;
    const bool playing = Mode() == ChannelMode::Playing;
    const int at = Position();
    if (playing || Mode() == ChannelMode::Paused)
        sdl_stretch::Halt(voice, onStream);
    onStream = toStream;
    // As if nothing of a play from `at` had been mixed yet, until it starts again.
    startMs = at;
    furthestMs = at;
    clock.Restart(0, sound.Speed());
    moving = true;
    if (!toStream && playing)
        sdl_device::Wake(*this);
    // Unless waking the mixer's device started it again already; a paused play starts again
    // when it is resumed.
    if (!playing || !sdl_stretch::Active(voice)) {
        BeforeReopen();
        AfterReopen();
    }
    moving = false;
}

bool SdlMusicChannel::StartAgain(int pausedAtMs) {
    if (sdl_stretch::OnStream())
        return Start(pausedAtMs);
    // Paused, nothing more is mixed: the last stamp ends where the mixer left the play.
    const std::int64_t mixedMs = startMs + clock.Read().bytes * 1000 / bytesPerSecond;
    const int fromMs = static_cast<int>(std::min<std::int64_t>(mixedMs, pausedAtMs));
    if (!Start(fromMs))
        return false;
    furthestMs = std::max(furthestMs, pausedAtMs);
    return true;
}

std::int64_t SdlMusicChannel::LeadBytes() const {
    if (Mode() != ChannelMode::Playing || onStream)
        return 0;
    return ::LeadBytes(clock.Read(), SteadyNs(), bytesPerSecond);
}

void SdlMusicChannel::PauseSound() {
    sdl_stretch::Pause(voice, true, onStream);
}

void SdlMusicChannel::ResumeSound() {
    if (onStream) {
        sdl_stretch::Pause(voice, false, true);
        return;
    }
    // The next buffer goes on from the last one's end however long the pause was, so the
    // position moves on from there, not a whole buffer ahead at once.
    sdl_device::LockMixer();
    clock.Retime();
    sdl_stretch::Pause(voice, false, false);
    sdl_device::UnlockMixer();
}

void SdlMusicChannel::Halt() {
    sdl_stretch::Halt(voice, onStream);
}

int SdlMusicChannel::PlayingPosition() const {
    if (moving)
        return startMs;
    // On the stream, where the track is heard, as a sound started now meets it.
    const int at = onStream
                       ? static_cast<int>(std::lround(sdl_stretch::HeardMs(voice)))
                       : PositionBetweenBuffers(startMs, clock.Read(), SteadyNs(), bytesPerSecond);
    furthestMs = std::max(furthestMs, at);
    return furthestMs;
}

void SdlMusicChannel::ApplyVolume(int mixerVolume) {
    sdl_stretch::SetVolume(voice, mixerVolume,
                           sdl_stretch::Active(voice) ? onStream : sdl_stretch::OnStream());
}
