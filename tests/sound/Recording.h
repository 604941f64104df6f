#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A recording of the null sink's monitor as the sound tests make it (16-bit little-endian stereo
// at 44.1 kHz), heard in 20 ms blocks.
struct Recording {
    static constexpr int rate = 44100;
    static constexpr int blockFrames = rate / 50; // 20 ms

    std::vector<double> mono; // (left + right) / 2, full scale 1

    static Recording Read(const std::string& raw) {
        std::ifstream in(raw, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        Recording recording;
        for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
            auto sample = [&](std::size_t i) {
                return static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                 (static_cast<std::uint8_t>(bytes[i + 1]) << 8));
            };
            recording.mono.push_back((sample(at) + sample(at + 2)) / 65536.0);
        }
        return recording;
    }

    // The amplitude of one frequency in the block that starts at `frame`, through a Hann
    // window, so that the cues' nearby notes do not leak into it.
    double Amplitude(std::size_t frame, double hertz) const {
        const double w = 2 * M_PI * hertz / rate;
        double re = 0, im = 0, weights = 0;
        for (int i = 0; i < blockFrames && frame + i < mono.size(); ++i) {
            const double window = 0.5 - 0.5 * std::cos(2 * M_PI * i / (blockFrames - 1));
            const double sample = mono[frame + i] * window;
            re += sample * std::cos(w * i);
            im -= sample * std::sin(w * i);
            weights += window;
        }
        return 2 * std::hypot(re, im) / weights;
    }

    double Rms(std::size_t frame) const {
        double sum = 0;
        for (int i = 0; i < blockFrames && frame + i < mono.size(); ++i)
            sum += mono[frame + i] * mono[frame + i];
        return std::sqrt(sum / blockFrames);
    }

    // True when 2 ms or more of digital silence lies between two frames: a buffer the sound
    // server did not get in time, and played silence for, moving all that came after it.
    bool HasGap(std::size_t from, std::size_t to) const {
        int run = 0;
        for (std::size_t i = from; i < mono.size() && i < to; ++i) {
            run = mono[i] == 0 ? run + 1 : 0;
            if (run >= rate / 500)
                return true;
        }
        return false;
    }
};
