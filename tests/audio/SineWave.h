/*
 * Writes 16-bit stereo PCM WAV files. WriteStereoWav writes a 44-byte little-endian header, then
 * asks its callback for each frame's left and right samples in order. WriteSineWav turns a
 * duration into a frame count and passes a callback that puts the same sine sample on both
 * channels.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>

// Writes a 16-bit stereo PCM WAV file of `frames` frames, each (left, right) from `frame`.
template <typename FrameAt>
void WriteStereoWav(const std::string& path, std::uint32_t frames, FrameAt frame,
                    int frequency = 44100) {
    // Four bytes per frame, two 16-bit channels: one second at 44100 Hz is 176400 bytes.
    const std::uint32_t dataBytes = frames * 4;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.put(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](std::uint16_t v) {
        out.put(static_cast<char>(v & 0xff));
        out.put(static_cast<char>(v >> 8));
    };
    out << "RIFF";
    // The RIFF size counts what follows it: 4 for WAVE, 24 for the fmt chunk and 8 for the data
    // header, so 36 plus the samples.
    u32(36 + dataBytes);
    out << "WAVEfmt ";
    u32(16);
    u16(1); // PCM
    u16(2);
    u32(static_cast<std::uint32_t>(frequency));
    u32(static_cast<std::uint32_t>(frequency) * 4);
    u16(4);
    u16(16);
    out << "data";
    u32(dataBytes);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const auto [left, right] = frame(i);
        u16(static_cast<std::uint16_t>(left));
        u16(static_cast<std::uint16_t>(right));
    }
}

// Writes a 16-bit stereo PCM WAV file of a sine tone.
inline void WriteSineWav(const std::string& path, int milliseconds, double hertz = 440,
                         int frequency = 44100) {
    // Multiplies in 64 bits before dividing: 44100 Hz for 1000 ms gives 44100 frames, and 150 ms
    // gives 6615.
    const std::uint32_t frames = static_cast<std::uint32_t>(1LL * frequency * milliseconds / 1000);
    WriteStereoWav(
        path, frames,
        [&](std::uint32_t i) {
            const double t = static_cast<double>(i) / frequency;
            const auto sample = static_cast<std::int16_t>(
                std::lround(12000 * std::sin(2 * 3.14159265358979323846 * hertz * t)));
            return std::pair<std::int16_t, std::int16_t>{sample, sample};
        },
        frequency);
}
