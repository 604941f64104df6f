/*
 * Runs the play state machine that the SDL channels share, plus helpers that open and load short
 * sounds. Each start takes a new number from a counter kept for the whole process. The
 * finished-hook only records that number as ended and posts Settle to the main thread, which stops
 * the channel at the end and posts one end report. Play, Pause, Stop and SetPosition each settle a
 * pending end first, so they act on the channel's real mode. Derived classes load, start, halt and
 * read the live position.
 */
#include "SdlChannels.h"

#include "AudioFile.h"
#include "MpegAudio.h"

#include <cstring>

#include <algorithm>

// Shared by all channels, so no two plays share a number; the first play gets 1, leaving 0 to mean
// none.
std::uint64_t SdlChannel::lastPlayId = 0;

// `self` lets posted callbacks hold only a weak reference; `owner` is read only after that
// reference locks.
SdlChannel::SdlChannel(PostToMainThread post) : shared(std::make_shared<Shared>()) {
    shared->post = std::move(post);
    shared->self = shared;
    shared->owner = this;
}

void SdlChannel::Finished(Shared* target) {
    // A halt from Stop or Open finds 0 here, so it marks no end.
    const std::uint64_t id = target->active.load();
    if (id == 0)
        return;
    target->ended.store(id);
    if (!target->post)
        return;
    std::weak_ptr<Shared> weak = target->self;
    // If the channel is destroyed before the main thread runs this, the lock fails and nothing is
    // settled.
    target->post([weak] {
        if (auto alive = weak.lock())
            alive->owner->Settle();
    });
}

void SdlChannel::Shutdown() {
    shared->active.store(0);
    if (mode == ChannelMode::Playing || mode == ChannelMode::Paused)
        Halt();
    if (mode != ChannelMode::NoDevice)
        Unload();
    mode = ChannelMode::NoDevice;
}

bool SdlChannel::Ended() const {
    // Only an end marked for the current play counts: `ended` 3 while `playId` is 4 is ignored.
    return (mode == ChannelMode::Playing || mode == ChannelMode::Paused) &&
           shared->ended.load() == playId;
}

// The natural end of the play in progress, once the main thread learns of it.
void SdlChannel::Settle() {
    if (Ended())
        EndPlay(length >= 0 ? length : PlayingPosition());
}

void SdlChannel::EndPlay(int positionMs) {
    shared->active.store(0);
    mode = ChannelMode::Stopped;
    restartOnResume = false;
    stoppedAt = positionMs;
    PostReport();
    sdl_device::Quieted();
}

void SdlChannel::PostReport() {
    if (!shared->post)
        return;
    std::weak_ptr<Shared> weak = shared;
    shared->post([weak] {
        if (auto alive = weak.lock())
            alive->owner->ReportEnd();
    });
}

SDL_RWops* OpenSoundSource(const std::string& path) {
    if (SoundFileRefused(path))
        return nullptr;
    return SDL_RWFromFile(path.c_str(), "rb");
}

bool LoadShortSound(const std::string& path, const std::function<bool()>& streamMpeg,
                    Mix_Chunk*& decoded) {
    SDL_RWops* source = OpenSoundSource(path);
    if (!source)
        return false;
    Uint8 head[4] = {};
    const std::size_t got = SDL_RWread(source, head, 1, sizeof head);
    // When the stream path declines, the file is rewound and passed to the mixer's decoder
    // instead.
    if (MpegDecoder::LooksLikeMpeg(head, got) && streamMpeg()) {
        SDL_RWclose(source);
        return true;
    }
    if (SDL_RWseek(source, 0, RW_SEEK_SET) != 0) {
        SDL_RWclose(source);
        return false;
    }
    decoded = Mix_LoadWAV_RW(source, 1);
    return decoded != nullptr;
}

int SdlChannel::Clamp(int milliseconds) const {
    // With an unknown length (-1) the upper bound is the value itself, so only negatives change:
    // with length 3000, 3500 gives 3000 and -20 gives 0.
    return std::clamp(milliseconds, 0, length >= 0 ? length : milliseconds);
}

bool SdlChannel::Open(const std::string& path) {
    // A running play is stopped and reported before its sound is unloaded; the mode stays NoDevice
    // if Load fails, so Play refuses.
    Stop();
    if (mode != ChannelMode::NoDevice)
        Unload();
    mode = ChannelMode::NoDevice;
    length = -1;
    stoppedAt = 0;
    int loadedLength = -1;
    if (!Load(path, loadedLength))
        return false;
    length = loadedLength;
    mode = ChannelMode::Stopped;
    return true;
}

bool SdlChannel::Play() {
    Settle();
    switch (mode) {
    case ChannelMode::NoDevice:
        return false;
    case ChannelMode::Playing:
        return true;
    case ChannelMode::Paused:
        Wake();
        if (restartOnResume) {
            // The device that held the paused play was closed since.
            restartOnResume = false;
            ApplyVolume(MixerVolume());
            // If the restart is refused, the play ends at the paused position and is reported.
            if (!StartAgain(pausedAt)) {
                EndPlay(pausedAt);
                return true;
            }
        } else {
            ResumeSound();
        }
        mode = ChannelMode::Playing;
        return true;
    case ChannelMode::Stopped:
        break;
    }
    // A play stopped at its end starts over: `stoppedAt` 5000 with length 5000 becomes 0.
    if (length >= 0 && stoppedAt >= length)
        stoppedAt = 0;
    Wake();
    playId = ++lastPlayId;
    // Set before Start, so a hook firing for this play can mark it.
    shared->active.store(playId);
    // Again before each start: the music's volume is one for the whole mixer, which resets it
    // when the device opens.
    ApplyVolume(MixerVolume());
    if (!Start(stoppedAt)) {
        // A refused start still posts an end report; the mode stays Stopped.
        shared->active.store(0);
        PostReport();
        return true;
    }
    mode = ChannelMode::Playing;
    return true;
}

void SdlChannel::Pause() {
    Settle();
    if (mode != ChannelMode::Playing)
        return;
    pausedAt = Clamp(PlayingPosition());
    PauseSound();
    mode = ChannelMode::Paused;
    sdl_device::Quieted();
}

void SdlChannel::Stop() {
    Settle();
    if (mode != ChannelMode::Playing && mode != ChannelMode::Paused)
        return;
    // Nothing is active while halting: the hook that the halt calls marks nothing.
    shared->active.store(0);
    const bool sounding = mode == ChannelMode::Playing;
    const int at = mode == ChannelMode::Paused ? pausedAt : Clamp(PlayingPosition());
    Halt();
    // A stop is heard at once, a chapter's or a seek's as the listener's, unless the handler
    // plays on.
    if (sounding && OnMixer())
        sdl_device::HushIfQuiet();
    EndPlay(at);
}

void SdlChannel::Hush() {
    if (OnMixer())
        sdl_device::Hush();
}

ChannelMode SdlChannel::Mode() const {
    // A play that is marked but not yet settled already reads as Stopped, and Position gives its
    // end.
    return Ended() ? ChannelMode::Stopped : mode;
}

int SdlChannel::Position() const {
    if (Ended())
        return length >= 0 ? length : Clamp(PlayingPosition());
    switch (mode) {
    case ChannelMode::NoDevice:
        return 0;
    case ChannelMode::Stopped:
        return stoppedAt;
    case ChannelMode::Paused:
        return pausedAt;
    case ChannelMode::Playing:
        break;
    }
    return Clamp(PlayingPosition());
}

void SdlChannel::SetPosition(int milliseconds) {
    Settle();
    // Out-of-range seeks are ignored; with an unknown length any non-negative value passes.
    if (mode == ChannelMode::NoDevice || milliseconds < 0 || (length >= 0 && milliseconds > length))
        return;
    Stop();
    stoppedAt = milliseconds;
}

void SdlChannel::SetVolume(int percent) {
    volume = std::clamp(percent, 0, 100);
    ApplyVolume(MixerVolume());
}

int SdlChannel::MixerVolume() const {
    // Rounds to the nearest step: with MIX_MAX_VOLUME 128, 50 percent gives (6400+50)/100 = 64.
    return (volume * MIX_MAX_VOLUME + 50) / 100;
}

int SdlChannel::Length() const {
    return mode == ChannelMode::NoDevice ? -1 : length;
}

void SdlChannel::Wake() {
    if (OnMixer())
        sdl_device::Wake(*this);
}

void SdlChannel::BeforeReopen() {
    // A play that has ended but is not yet settled gets -1, so it is not restarted.
    restartAt = mode == ChannelMode::Playing && !Ended() ? Clamp(PlayingPosition()) : -1;
}

void SdlChannel::AfterReopen() {
    // The paused play cannot resume on the reopened device, so the next Play starts it again from
    // `pausedAt`.
    if (mode == ChannelMode::Paused)
        restartOnResume = true;
    if (restartAt < 0)
        return;
    const int at = restartAt;
    restartAt = -1;
    ApplyVolume(MixerVolume());
    if (!Start(at))
        EndPlay(at);
}

ShortSound ShortSound::Of(SoundStream* stream, const Mix_Chunk* decoded) {
    if (stream)
        return {stream->Data(), stream->Bytes(), stream};
    return {decoded->abuf, static_cast<std::int64_t>(decoded->alen), nullptr};
}

std::int64_t ShortSound::Ready() const {
    // A streamed sound is capped at its full size; a sound decoded whole is ready at once.
    return stream ? std::min(stream->Ready(), bytes) : bytes;
}

void ShortSound::DecodeAhead(std::int64_t from, std::int64_t lead) const {
    if (stream)
        stream->WaitFor(from + lead);
}
