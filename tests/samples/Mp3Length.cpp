/*
 * Works out how long an MP3 plays without decoding it. The whole file is read into memory and any
 * leading ID3v2 tag is skipped. Then one frame header is read at a time, and each header gives the
 * frame's byte length, so the walk jumps straight to the next header. The walk stops at the first
 * bytes that are not a usable Layer III header. The samples counted so far are divided by the
 * sample rate; a rate that changes partway, or no frame at all, gives nullopt.
 */
#include "Mp3Length.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Layer III bitrates in kbit/s by header index, for MPEG-1 and for MPEG-2 and 2.5.
constexpr std::array<int, 15> bitratesV1 = {0,   32,  40,  48,  56,  64,  80, 96,
                                            112, 128, 160, 192, 224, 256, 320};
constexpr std::array<int, 15> bitratesV2 = {0,  8,  16, 24,  32,  40,  48, 56,
                                            64, 80, 96, 112, 128, 144, 160};

struct Frame {
    int bytes = 0;
    int samples = 0;
    int rate = 0;
};

// A header needs four bytes and the 11 set sync bits. The reserved version, other layers, the free
// and bad bitrate indexes and the reserved rate index all end the walk.
std::optional<Frame> ReadHeader(const std::vector<std::uint8_t>& data, std::size_t at) {
    if (at + 4 > data.size() || data[at] != 0xFF || (data[at + 1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int version = (data[at + 1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (data[at + 1] >> 1) & 3;   // 1: Layer III
    const int bitrateIndex = data[at + 2] >> 4;
    const int rateIndex = (data[at + 2] >> 2) & 3;
    const int padding = (data[at + 2] >> 1) & 1;
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    constexpr std::array<int, 3> ratesV1 = {44100, 48000, 32000};
    // The same rate index halves for MPEG-2 and quarters for MPEG-2.5, so index 0 gives 44100,
    // 22050 or 11025 Hz.
    const int divisor = version == 3 ? 1 : version == 2 ? 2 : 4;
    Frame frame;
    frame.rate = ratesV1[rateIndex] / divisor;
    const bool v1 = version == 3;
    const int kbits = (v1 ? bitratesV1 : bitratesV2)[bitrateIndex];
    frame.samples = v1 ? 1152 : 576;
    // For MPEG-1 at 128 kbit/s and 44100 Hz, 144 * 128 * 1000 / 44100 truncates to 417 bytes, plus
    // one when the padding bit is set.
    frame.bytes = (v1 ? 144 : 72) * kbits * 1000 / frame.rate + padding;
    return frame;
}

} // namespace

std::optional<int> Mp3Milliseconds(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
    std::size_t at = 0;
    if (data.size() >= 10 && data[0] == 'I' && data[1] == 'D' && data[2] == '3') {
        // ID3v2 sizes are synchsafe, with seven bits per byte: bytes 00 00 02 01 give 2 << 7 | 1 =
        // 257 tag bytes after the 10-byte header.
        const std::size_t size = (std::size_t{data[6]} << 21) | (std::size_t{data[7]} << 14) |
                                 (std::size_t{data[8]} << 7) | std::size_t{data[9]};
        const bool footer = (data[5] & 0x10) != 0;
        at = 10 + size + (footer ? 10 : 0);
    }
    long long samples = 0;
    int rate = 0;
    while (const auto frame = ReadHeader(data, at)) {
        if (rate != 0 && frame->rate != rate)
            return std::nullopt;
        rate = frame->rate;
        samples += frame->samples;
        at += static_cast<std::size_t>(frame->bytes);
    }
    if (rate == 0)
        return std::nullopt;
    // For example, 100 MPEG-1 frames at 44100 Hz give 115200 samples, and 115200 * 1000 / 44100
    // truncates to 2612 ms.
    return static_cast<int>(samples * 1000 / rate);
}
