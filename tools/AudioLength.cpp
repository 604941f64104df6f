#include "AudioLength.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// As the player's channels count it: every sound format's header is longer.
constexpr std::size_t kShortestSound = 12;

std::uint32_t BigEndian32(const std::string& b, std::size_t at) {
    return (std::uint32_t(static_cast<unsigned char>(b[at])) << 24) |
           (std::uint32_t(static_cast<unsigned char>(b[at + 1])) << 16) |
           (std::uint32_t(static_cast<unsigned char>(b[at + 2])) << 8) |
           std::uint32_t(static_cast<unsigned char>(b[at + 3]));
}

std::uint32_t LittleEndian32(const std::string& b, std::size_t at) {
    return std::uint32_t(static_cast<unsigned char>(b[at])) |
           (std::uint32_t(static_cast<unsigned char>(b[at + 1])) << 8) |
           (std::uint32_t(static_cast<unsigned char>(b[at + 2])) << 16) |
           (std::uint32_t(static_cast<unsigned char>(b[at + 3])) << 24);
}

std::optional<double> WavSeconds(const std::string& b) {
    std::uint32_t byteRate = 0;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::string id = b.substr(at, 4);
        const std::uint32_t size = LittleEndian32(b, at + 4);
        if (id == "fmt " && size >= 16 && at + 16 <= b.size()) {
            byteRate = LittleEndian32(b, at + 16);
        } else if (id == "data") {
            if (byteRate == 0) {
                return std::nullopt;
            }
            // A header written before the recording ended may claim more than there is.
            const std::size_t available = b.size() - (at + 8);
            const std::size_t bytes = size < available ? size : available;
            return double(bytes) / byteRate;
        }
        at += 8 + std::size_t(size) + (size & 1); // chunks are padded to even sizes
    }
    return std::nullopt;
}

struct FrameHeader {
    int version = 0; // 1: MPEG-1, 2: MPEG-2, 25: MPEG-2.5
    int layer = 0;
    int sampleRate = 0;
    int samplesPerFrame = 0;
    bool mono = false;
    std::size_t length = 0; // bytes, header included
};

std::optional<FrameHeader> ReadFrameHeader(const std::string& b, std::size_t at) {
    if (at + 4 > b.size()) {
        return std::nullopt;
    }
    const std::uint32_t h = BigEndian32(b, at);
    if ((h >> 21) != 0x7FF) {
        return std::nullopt;
    }
    const int versionBits = (h >> 19) & 3;
    const int layerBits = (h >> 17) & 3;
    const int bitrateIndex = (h >> 12) & 15;
    const int rateIndex = (h >> 10) & 3;
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 ||
        rateIndex == 3) {
        return std::nullopt; // reserved values, or a free bitrate whose frames cannot be walked
    }
    static const int kBitrates[2][3][15] = {
        // MPEG-1: layer I, II, III
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        // MPEG-2 and 2.5: layer I, II, III
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const int kRates[3] = {44100, 48000, 32000};
    FrameHeader frame;
    frame.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    frame.layer = 4 - layerBits;
    frame.sampleRate = kRates[rateIndex] / (frame.version == 1 ? 1 : frame.version == 2 ? 2 : 4);
    const int bitrate = kBitrates[frame.version == 1 ? 0 : 1][frame.layer - 1][bitrateIndex] * 1000;
    const int padding = (h >> 9) & 1;
    frame.mono = ((h >> 6) & 3) == 3;
    if (frame.layer == 1) {
        frame.samplesPerFrame = 384;
        frame.length = std::size_t((12 * bitrate / frame.sampleRate + padding) * 4);
    } else if (frame.layer == 2 || frame.version == 1) {
        frame.samplesPerFrame = 1152;
        frame.length = std::size_t(144 * bitrate / frame.sampleRate + padding);
    } else {
        frame.samplesPerFrame = 576;
        frame.length = std::size_t(72 * bitrate / frame.sampleRate + padding);
    }
    return frame;
}

// The frame count of a Xing/Info or VBRI header in the first frame, when it carries one.
std::optional<std::uint32_t> HeaderFrameCount(const std::string& b, std::size_t at,
                                              const FrameHeader& frame) {
    const std::size_t sideInfo =
        frame.version == 1 ? (frame.mono ? 17 : 32) : (frame.mono ? 9 : 17);
    const std::size_t xing = at + 4 + sideInfo;
    if (xing + 12 <= b.size()) {
        const std::string tag = b.substr(xing, 4);
        if ((tag == "Xing" || tag == "Info") && (BigEndian32(b, xing + 4) & 1)) {
            return BigEndian32(b, xing + 8);
        }
    }
    const std::size_t vbri = at + 4 + 32;
    if (vbri + 18 <= b.size() && b.compare(vbri, 4, "VBRI") == 0) {
        return BigEndian32(b, vbri + 14);
    }
    return std::nullopt;
}

std::optional<double> Mp3Seconds(const std::string& b) {
    std::size_t at = 0;
    // An ID3v2 tag in front: its size is written in 7-bit bytes.
    if (b.size() >= 10 && b.compare(0, 3, "ID3") == 0) {
        std::size_t size = 0;
        for (int i = 6; i < 10; ++i) {
            size = (size << 7) | (static_cast<unsigned char>(b[i]) & 0x7F);
        }
        at = 10 + size + ((static_cast<unsigned char>(b[5]) & 0x10) ? 10 : 0);
    }
    // The first frame is where two frame headers follow one another, so that stray sync bits
    // in a tag or junk are not taken for one. A file of one frame has only the one.
    std::optional<FrameHeader> first;
    for (; at + 4 <= b.size(); ++at) {
        first = ReadFrameHeader(b, at);
        if (first && (at + first->length >= b.size() || ReadFrameHeader(b, at + first->length))) {
            break;
        }
        first.reset();
    }
    if (!first) {
        return std::nullopt;
    }
    if (auto frames = HeaderFrameCount(b, at, *first)) {
        return double(*frames) * first->samplesPerFrame / first->sampleRate;
    }
    double seconds = 0;
    for (auto frame = first; frame && at + frame->length <= b.size();
         at += frame->length, frame = ReadFrameHeader(b, at)) {
        seconds += double(frame->samplesPerFrame) / frame->sampleRate;
    }
    return seconds;
}

} // namespace

std::optional<double> AudioSecondsOf(const std::string& bytes) {
    if (bytes.size() < kShortestSound) {
        return std::nullopt; // no sound is this short, and the player opens no such file
    }
    if (bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "WAVE") == 0) {
        return WavSeconds(bytes);
    }
    return Mp3Seconds(bytes);
}

std::optional<double> ReadAudioSeconds(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    return AudioSecondsOf(bytes);
}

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
    char head[kShortestSound];
    if (!file.is_open() || file.read(head, sizeof head).bad()) {
        return "the file cannot be read";
    }
    const auto got = static_cast<std::size_t>(file.gcount());
    if (got == 0) {
        return "the file is empty";
    }
    if (got < kShortestSound) {
        return "the file is " + std::to_string(got) + (got == 1 ? " byte" : " bytes") +
               " long, shorter than any sound";
    }
    return "";
}
