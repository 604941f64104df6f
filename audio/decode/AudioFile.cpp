/*
 * Decides from a file's first bytes and header whether the channels would refuse it, which decoder
 * takes it, and how long it plays. ChannelRefusal checks existence, readability and size.
 * SoundFileRefused adds header checks for WAV and Ogg Vorbis. SniffSoundFormat picks a format by
 * its magic bytes, and SoundDecoder::Open hands the path to that format's decoder.
 * AudioFileSeconds chains refusal, opening and the decoder's own frame count.
 */
#include "AudioFile.h"

#include "MpegDecoder.h"
#include "SoundDecoder.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Every sound format's header is longer; the mixer's loaders need this much to tell the type.
constexpr std::size_t shortestSound = 12;
// The mixer converts every sound to the device's rate when it loads it: a rate of a few hertz
// turns a few hundred bytes into minutes of sound.
constexpr std::uint32_t lowestRate = 1000;
// Ogg's first page: 27 bytes of header and a segment table of one, then the stream's first
// packet, whose first bytes name the codec.
constexpr std::size_t oggCodecAt = 28;

// Little-endian, as RIFF and Vorbis headers store numbers. The top byte is cast before shifting so
// that a byte of 0x80 or more does not shift into an int's sign bit.
std::uint32_t Le32(const unsigned char* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Walks the RIFF chunks after the 12-byte RIFF/WAVE head; each chunk is an 8-byte id and size. In
// "fmt ", bytes 2–3 hold the channel count and 4–7 the rate. Running out of data, a fmt chunk
// under 8 bytes, or 64 chunks without one all count as playable.
bool WavHeaderUnplayable(std::ifstream& file) {
    file.seekg(shortestSound);
    for (int chunk = 0; chunk < 64; ++chunk) {
        unsigned char head[8];
        if (!file.read(reinterpret_cast<char*>(head), sizeof head))
            return false;
        const std::uint32_t size = Le32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            unsigned char format[8];
            if (size < sizeof format || !file.read(reinterpret_cast<char*>(format), sizeof format))
                return false;
            const int channels = format[2] | format[3] << 8;
            return channels == 0 || channels > 255 || Le32(format + 4) < lowestRate;
        }
        // Chunks are padded to an even length, so a 7-byte chunk is skipped as 8.
        file.seekg(size + (size & 1), std::ios::cur);
    }
    return false;
}

// Looks for the identification packet, type 1 then "vorbis". After the marker come a 4-byte
// version, the channel byte at offset 11 and the rate at 12..15, hence at + 16 must fit in what
// was read. Finding no packet counts as playable.
bool VorbisHeaderUnplayable(std::ifstream& file) {
    unsigned char page[4096];
    file.seekg(shortestSound);
    file.read(reinterpret_cast<char*>(page), sizeof page);
    const auto got = static_cast<std::size_t>(file.gcount());
    static const unsigned char identification[] = {1, 'v', 'o', 'r', 'b', 'i', 's'};
    for (std::size_t at = 0; at + 16 <= got; ++at) {
        if (std::memcmp(page + at, identification, sizeof identification) == 0)
            return page[at + 11] == 0 || Le32(page + at + 12) < lowestRate;
    }
    return false;
}

} // namespace

std::string ChannelRefusal(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) {
        return "the file does not exist";
    }
    if (!std::filesystem::is_regular_file(status)) {
        return "the path is not a file";
    }
    std::ifstream file(path, std::ios::binary);
    char head[shortestSound];
    // A short file is not an error here: only badbit counts, and gcount tells how many bytes came.
    if (!file.is_open() || file.read(head, sizeof head).bad()) {
        return "the file cannot be read";
    }
    const auto got = static_cast<std::size_t>(file.gcount());
    if (got == 0) {
        return "the file is empty";
    }
    if (got < shortestSound) {
        // A 5-byte file gives "the file is 5 bytes long, shorter than any sound"; a 1-byte file
        // takes "byte".
        return "the file is " + std::to_string(got) + (got == 1 ? " byte" : " bytes") +
               " long, shorter than any sound";
    }
    return "";
}

bool SoundFileRefused(const std::string& path) {
    if (!ChannelRefusal(path).empty())
        return true;
    std::ifstream file(path, std::ios::binary);
    unsigned char magic[shortestSound];
    if (!file.read(reinterpret_cast<char*>(magic), sizeof magic))
        return true;
    if (std::memcmp(magic, "RIFF", 4) == 0 && std::memcmp(magic + 8, "WAVE", 4) == 0)
        return WavHeaderUnplayable(file);
    if (std::memcmp(magic, "OggS", 4) == 0)
        return VorbisHeaderUnplayable(file);
    return false;
}

// WAV needs all 12 bytes, as its WAVE tag sits at 8. Ogg needs only 4 and counts as Opus only when
// "OpusHead" starts at byte 28, so an Ogg head too short to show that is taken as Vorbis.
bool SniffSoundFormat(const unsigned char* head, std::size_t size, SoundFormat& format) {
    if (size >= shortestSound && std::memcmp(head, "RIFF", 4) == 0 &&
        std::memcmp(head + 8, "WAVE", 4) == 0) {
        format = SoundFormat::Wav;
    } else if (size >= 4 && std::memcmp(head, "OggS", 4) == 0) {
        const bool opus =
            size >= oggCodecAt + 8 && std::memcmp(head + oggCodecAt, "OpusHead", 8) == 0;
        format = opus ? SoundFormat::Opus : SoundFormat::Vorbis;
    } else if (size >= 4 && std::memcmp(head, "fLaC", 4) == 0) {
        format = SoundFormat::Flac;
    } else if (MpegDecoder::LooksLikeMpeg(head, size)) {
        format = SoundFormat::Mpeg;
    } else {
        return false;
    }
    return true;
}

std::unique_ptr<SoundDecoder> SoundDecoder::Open(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // 36 bytes are read, enough to reach the Ogg codec name; a shorter file passes only the gcount
    // bytes it holds.
    unsigned char head[oggCodecAt + 8] = {};
    file.read(reinterpret_cast<char*>(head), sizeof head);
    SoundFormat format{};
    if (!SniffSoundFormat(head, static_cast<std::size_t>(file.gcount()), format))
        return nullptr;
    switch (format) {
    case SoundFormat::Wav:
        return OpenWavDecoder(path);
    case SoundFormat::Mpeg:
        return MpegDecoder::Open(path);
    case SoundFormat::Vorbis:
        return OpenVorbisDecoder(path);
    case SoundFormat::Opus:
        return OpenOpusDecoder(path);
    case SoundFormat::Flac:
        return OpenFlacDecoder(path);
    }
    return nullptr;
}

// Refusal comes first, so a file the channels would not play has no length even where a decoder
// could open it.
std::optional<double> AudioFileSeconds(const std::string& path) {
    if (SoundFileRefused(path))
        return std::nullopt;
    const auto decoder = SoundDecoder::Open(path);
    if (!decoder)
        return std::nullopt;
    return decoder->Seconds();
}
