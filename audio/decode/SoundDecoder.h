#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The content kinds the player's channels play, told by the file's first bytes, never its name.
enum class SoundFormat { Wav, Mpeg, Vorbis, Opus, Flac };

// One audio file opened for decoding to interleaved signed 16-bit samples at its own rate and
// channels. No sound device is involved: the authors' tools count lengths with it, and a channel
// that plays decoded samples (rather than the mixer's own decoders) may read it.
class SoundDecoder {
public:
    // The decoder for the file's content. Null when no decoder here takes it, or it finds no
    // sound in it. Files the channels refuse unread (SoundFileRefused) are not refused here.
    static std::unique_ptr<SoundDecoder> Open(const std::string& path);
    virtual ~SoundDecoder() = default;
    SoundDecoder(const SoundDecoder&) = delete;
    SoundDecoder& operator=(const SoundDecoder&) = delete;

    virtual SoundFormat Format() const = 0;
    // Sample frames a second; the rate Frames() and Seek() count in.
    virtual int Rate() const = 0;
    virtual int Channels() const = 0;
    // Sample frames in the whole file, as the player's channels count them (see AudioFile.h).
    virtual std::int64_t Frames() const = 0;
    double Seconds() const { return static_cast<double>(Frames()) / Rate(); }
    // Decodes up to `frames` frames into `out` (room for frames * Channels() samples); the
    // frames written, 0 at the end or on an error. Never more than Frames() in all.
    virtual std::size_t Read(std::int16_t* out, std::size_t frames) = 0;
    // The next Read starts at `frame` (0..Frames()); false when the decoder cannot go there.
    virtual bool Seek(std::int64_t frame) = 0;

protected:
    SoundDecoder() = default;
};

// The format of the content whose first bytes are `head`; false when none of them.
bool SniffSoundFormat(const unsigned char* head, std::size_t size, SoundFormat& format);

// Each decoder, for a file already known to hold its content; null when it cannot open it.
std::unique_ptr<SoundDecoder> OpenWavDecoder(const std::string& path);
std::unique_ptr<SoundDecoder> OpenVorbisDecoder(const std::string& path);
std::unique_ptr<SoundDecoder> OpenOpusDecoder(const std::string& path);
std::unique_ptr<SoundDecoder> OpenFlacDecoder(const std::string& path);
