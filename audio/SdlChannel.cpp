#include "SdlChannels.h"

#include "MpegAudio.h"

#include <cstring>

#include <algorithm>

std::uint64_t SdlChannel::lastPlayId = 0;

SdlChannel::SdlChannel(PostToMainThread post) : shared(std::make_shared<Shared>()) {
    shared->post = std::move(post);
    shared->self = shared;
    shared->owner = this;
}

void SdlChannel::Finished(Shared* target) {
    const std::uint64_t id = target->active.load();
    if (id == 0)
        return;
    target->ended.store(id);
    if (!target->post)
        return;
    std::weak_ptr<Shared> weak = target->self;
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

namespace {

Uint32 ReadLE32(const Uint8* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<Uint32>(bytes[3]) << 24;
}

// The mixer converts every sound to the device's rate and channels when it loads it. A header
// with a channel count that does not fit its byte makes the music loader divide by zero; a
// rate of a few hertz turns a few hundred bytes into minutes of sound and stalls the player
// while it converts them. No real sound has either, so such files are refused unread.
constexpr Uint32 lowestRate = 1000;

bool WavHeaderUnplayable(SDL_RWops* source) {
    for (int chunk = 0; chunk < 64; ++chunk) {
        Uint8 head[8];
        if (SDL_RWread(source, head, 1, sizeof head) != sizeof head)
            return false;
        const Uint32 size = ReadLE32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            Uint8 format[8];
            if (size < sizeof format ||
                SDL_RWread(source, format, 1, sizeof format) != sizeof format)
                return false;
            const int channels = format[2] | format[3] << 8;
            return channels == 0 || channels > 255 || ReadLE32(format + 4) < lowestRate;
        }
        if (SDL_RWseek(source, size + (size & 1), RW_SEEK_CUR) < 0)
            return false;
    }
    return false;
}

bool VorbisHeaderUnplayable(SDL_RWops* source) {
    Uint8 page[4096];
    const size_t got = SDL_RWread(source, page, 1, sizeof page);
    static const Uint8 identification[] = {1, 'v', 'o', 'r', 'b', 'i', 's'};
    for (size_t at = 0; at + 16 <= got; ++at) {
        if (std::memcmp(page + at, identification, sizeof identification) == 0)
            return page[at + 11] == 0 || ReadLE32(page + at + 12) < lowestRate;
    }
    return false;
}

bool HeaderUnplayable(SDL_RWops* source) {
    Uint8 magic[12];
    if (SDL_RWread(source, magic, 1, sizeof magic) != sizeof magic)
        return false;
    if (std::memcmp(magic, "RIFF", 4) == 0 && std::memcmp(magic + 8, "WAVE", 4) == 0)
        return WavHeaderUnplayable(source);
    if (std::memcmp(magic, "OggS", 4) == 0)
        return VorbisHeaderUnplayable(source);
    return false;
}

} // namespace

SDL_RWops* OpenSoundSource(const std::string& path) {
    SDL_RWops* source = SDL_RWFromFile(path.c_str(), "rb");
    if (!source)
        return nullptr;
    // Every sound format's header is longer than this; the loaders' type detection needs it.
    constexpr Sint64 shortestSound = 12;
    if (SDL_RWsize(source) < shortestSound || HeaderUnplayable(source) ||
        SDL_RWseek(source, 0, RW_SEEK_SET) != 0) {
        SDL_RWclose(source);
        return nullptr;
    }
    return source;
}

bool LoadShortSound(const std::string& path, const std::function<bool()>& streamMpeg,
                    Mix_Chunk*& decoded) {
    SDL_RWops* source = OpenSoundSource(path);
    if (!source)
        return false;
    Uint8 head[4] = {};
    const std::size_t got = SDL_RWread(source, head, 1, sizeof head);
    if (MpegFile::LooksLikeMpeg(head, got) && streamMpeg()) {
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
    return std::clamp(milliseconds, 0, length >= 0 ? length : milliseconds);
}

bool SdlChannel::Open(const std::string& path) {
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
            if (!Start(pausedAt)) {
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
    if (length >= 0 && stoppedAt >= length)
        stoppedAt = 0;
    Wake();
    playId = ++lastPlayId;
    shared->active.store(playId);
    // Again before each start: the music's volume is one for the whole mixer, which resets it
    // when the device opens.
    ApplyVolume(MixerVolume());
    if (!Start(stoppedAt)) {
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
    const int at = mode == ChannelMode::Paused ? pausedAt : Clamp(PlayingPosition());
    Halt();
    EndPlay(at);
}

ChannelMode SdlChannel::Mode() const {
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
    restartAt = mode == ChannelMode::Playing && !Ended() ? Clamp(PlayingPosition()) : -1;
}

void SdlChannel::AfterReopen() {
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
    return stream ? std::min(stream->Ready(), bytes) : bytes;
}

void ShortSound::DecodeAhead(std::int64_t from, std::int64_t lead) const {
    if (stream)
        stream->WaitFor(from + lead);
}
