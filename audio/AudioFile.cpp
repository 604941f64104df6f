/*
 * A file's playing length is measured by choosing a decoder from its first bytes. RIFF/WAVE files
 * go to SDL's WAV reader, MPEG audio goes to MpegFile, and everything else goes to the mixer,
 * which may need a silent device opened just for the call. Every source is opened through
 * OpenSoundSource, so a file the channels refuse gives nullopt before any decoder sees it.
 */
#include "AudioFile.h"

#include "MpegAudio.h"
#include "SdlChannels.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <cstring>

namespace {

std::optional<double> WavSeconds(SDL_RWops* source) {
    SDL_AudioSpec wav{};
    Uint8* samples = nullptr;
    Uint32 bytes = 0;
    // SDL's own reader, as the channels' loaders use it: a header that claims more than the
    // file holds counts what is there.
    if (!SDL_LoadWAV_RW(source, 1, &wav, &samples, &bytes))
        return std::nullopt;
    SDL_FreeWAV(samples);
    const int frameBytes = SDL_AUDIO_BITSIZE(wav.format) / 8 * wav.channels;
    if (frameBytes <= 0 || wav.freq <= 0)
        return std::nullopt;
    // Only whole frames are counted. With 16-bit stereo a frame is 4 bytes, so 176402 bytes at
    // 44100 Hz make 44100 frames, exactly one second, and the leftover half frame is dropped.
    return static_cast<double>(bytes / frameBytes) / wav.freq;
}

// The mixer, open for as long as it is needed: the device that is open, or SDL's silent driver.
class OpenMixer {
public:
    OpenMixer() {
        // A nonzero answer means a mixer is already open. It is used as it is, and the destructor
        // leaves it open.
        if (Mix_QuerySpec(nullptr, nullptr, nullptr) != 0) {
            usable = true;
            return;
        }
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            opened = Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) == 0;
            if (!opened)
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        usable = opened;
    }
    ~OpenMixer() {
        if (opened) {
            Mix_CloseAudio();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        // If the mixer was not open already, Mix_Init is balanced by Mix_Quit and the hint is
        // reset here, whether or not the silent device opened.
        if (opened || !usable) {
            Mix_Quit();
            SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        }
    }
    OpenMixer(const OpenMixer&) = delete;
    OpenMixer& operator=(const OpenMixer&) = delete;
    bool usable = false;

private:
    bool opened = false;
};

std::optional<double> MixerSeconds(const std::string& path) {
    OpenMixer mixer;
    if (!mixer.usable)
        return std::nullopt;
    if (SDL_RWops* source = OpenSoundSource(path)) {
        if (Mix_Music* music = Mix_LoadMUS_RW(source, 1)) {
            const double seconds = MusicSeconds(music, path);
            Mix_FreeMusic(music);
            // A negative duration means the music decoder cannot tell, so the file is tried again
            // as a short sound.
            if (seconds >= 0)
                return seconds;
        }
    }
    // What only the short-sound loader takes, it decodes whole.
    SDL_RWops* source = OpenSoundSource(path);
    if (!source)
        return std::nullopt;
    Mix_Chunk* chunk = Mix_LoadWAV_RW(source, 1);
    if (!chunk)
        return std::nullopt;
    const DeviceFormat device = DeviceFormat::OfMixer();
    // The chunk is already converted to the device's format, so its bytes divide by the device's
    // frame size and rate, not the file's.
    const double seconds =
        static_cast<double>(chunk->alen / device.FrameBytes()) / device.frequency;
    Mix_FreeChunk(chunk);
    return seconds;
}

} // namespace

double MusicSeconds(Mix_Music* music, const std::string& path) {
    // MP3 music is timed by MpegFile, with encoder delay and padding left out. The mixer's
    // duration is used only when that file cannot be opened.
    if (Mix_GetMusicType(music) == MUS_MP3) {
        if (const auto file = MpegFile::Open(path))
            return file->Seconds();
    }
    return Mix_MusicDuration(music);
}

std::optional<double> AudioFileSeconds(const std::string& path) {
    SDL_RWops* source = OpenSoundSource(path);
    if (!source)
        return std::nullopt;
    Uint8 head[12] = {};
    // The header is read first. For a WAV file the source is then rewound so that SDL reads the
    // header itself and closes the source.
    const std::size_t got = SDL_RWread(source, head, 1, sizeof head);
    if (got == sizeof head && std::memcmp(head, "RIFF", 4) == 0 &&
        std::memcmp(head + 8, "WAVE", 4) == 0 && SDL_RWseek(source, 0, RW_SEEK_SET) == 0)
        return WavSeconds(source);
    SDL_RWclose(source);
    if (MpegFile::LooksLikeMpeg(head, got)) {
        if (const auto file = MpegFile::Open(path))
            return file->Seconds();
    }
    return MixerSeconds(path);
}
