/*
 * Writes a 44-byte canonical PCM header followed by the samples, with each field in host byte
 * order.
 */
#pragma once

// Writes the benchmarks' sounds: 16-bit PCM WAV files.

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

// `samples` interleaved, `channels` of them a frame.
inline void WriteWav(const std::string& path, int rate, int channels,
                     const std::vector<std::int16_t>& samples) {
    std::ofstream out(path, std::ios::binary);
    auto put32 = [&](std::uint32_t value) { out.write(reinterpret_cast<const char*>(&value), 4); };
    auto put16 = [&](std::uint16_t value) { out.write(reinterpret_cast<const char*>(&value), 2); };
    // Two bytes per sample; this value is the data chunk's size.
    const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size counts the 36 header bytes after this field plus the data.
    put32(36 + bytes);
    out.write("WAVEfmt ", 8);
    put32(16);
    put16(1);
    put16(static_cast<std::uint16_t>(channels));
    put32(static_cast<std::uint32_t>(rate));
    // Byte rate: for example, 22050 Hz mono gives 44100.
    put32(static_cast<std::uint32_t>(rate * channels * 2));
    put16(static_cast<std::uint16_t>(channels * 2));
    put16(16);
    out.write("data", 4);
    put32(bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), bytes);
    // Checked once, after every write, so any failure throws.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}
