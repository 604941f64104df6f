#include "SoundLevels.h"

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>

namespace {

constexpr double kVoiceFrom = 500; // Hz
constexpr float kSilent = -120;

float Decibels(double sumOfSquares, std::size_t count) {
    if (count == 0 || sumOfSquares <= 0) {
        return kSilent;
    }
    return std::max(kSilent, static_cast<float>(10 * std::log10(sumOfSquares / count)));
}

// A second-order high-pass filter (Butterworth), run twice for a steep edge.
class HighPass {
public:
    HighPass(double cutoff, double rate) {
        const double pi = std::acos(-1.0);
        const double w = 2 * pi * std::min(cutoff, rate * 0.45) / rate;
        const double alpha = std::sin(w) / std::sqrt(2.0);
        const double a0 = 1 + alpha;
        b0 = (1 + std::cos(w)) / 2 / a0;
        b1 = -(1 + std::cos(w)) / a0;
        b2 = b0;
        a1 = -2 * std::cos(w) / a0;
        a2 = (1 - alpha) / a0;
    }
    double operator()(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

private:
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// Takes mono samples in [-1, 1] and makes the blocks.
class Blocks {
public:
    explicit Blocks(int rate)
        : size(
              std::max<std::size_t>(1, static_cast<std::size_t>(rate * SoundLevels::blockSeconds))),
          first(kVoiceFrom, rate), second(kVoiceFrom, rate) {}

    void Add(double x) {
        const double v = second(first(x));
        whole += x * x;
        voice += v * v;
        if (++count == size) {
            Flush();
        }
    }
    SoundLevels Finish() {
        if (count * 2 >= size) {
            Flush(); // a last block of at least half the length counts
        }
        return std::move(levels);
    }

private:
    void Flush() {
        levels.whole.push_back(Decibels(whole, count));
        levels.voice.push_back(Decibels(voice, count));
        whole = voice = 0;
        count = 0;
    }

    const std::size_t size;
    HighPass first;
    HighPass second;
    double whole = 0;
    double voice = 0;
    std::size_t count = 0;
    SoundLevels levels;
};

std::uint32_t Little(const unsigned char* bytes, int size) {
    std::uint32_t value = 0;
    for (int i = size; i-- > 0;) {
        value = value << 8 | bytes[i];
    }
    return value;
}

double WavSample(const unsigned char* bytes, int bits, bool isFloat) {
    if (isFloat) {
        if (bits == 64) {
            double value;
            std::memcpy(&value, bytes, sizeof value);
            return std::isfinite(value) ? value : 0;
        }
        float value;
        std::memcpy(&value, bytes, sizeof value);
        return std::isfinite(value) ? value : 0;
    }
    if (bits == 8) {
        return (bytes[0] - 128) / 128.0;
    }
    const std::uint32_t raw = Little(bytes, bits / 8) << (32 - bits);
    return static_cast<std::int32_t>(raw) / 2147483648.0;
}

std::optional<SoundLevels> ReadWav(std::ifstream& file) {
    unsigned char header[12];
    if (!file.read(reinterpret_cast<char*>(header), sizeof header)) {
        return std::nullopt;
    }
    int format = 0, channels = 0, rate = 0, bits = 0;
    unsigned char chunk[8];
    while (file.read(reinterpret_cast<char*>(chunk), sizeof chunk)) {
        const std::uint32_t size = Little(chunk + 4, 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && size <= 1024) {
            unsigned char fmt[1024];
            if (!file.read(reinterpret_cast<char*>(fmt), size)) {
                return std::nullopt;
            }
            format = static_cast<int>(Little(fmt, 2));
            channels = static_cast<int>(Little(fmt + 2, 2));
            rate = static_cast<int>(Little(fmt + 4, 4));
            bits = static_cast<int>(Little(fmt + 14, 2));
            if (format == 0xFFFE && size >= 26) {
                format = static_cast<int>(Little(fmt + 24, 2)); // the sub-format's tag
            }
            if (size % 2 != 0) {
                file.ignore(1);
            }
            continue;
        }
        if (std::memcmp(chunk, "data", 4) != 0) {
            file.ignore(static_cast<std::streamsize>(size) + size % 2);
            continue;
        }
        const bool isFloat = format == 3 && (bits == 32 || bits == 64);
        const bool isInteger = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
        if ((!isFloat && !isInteger) || channels <= 0 || channels > 32 || rate <= 0) {
            return std::nullopt;
        }
        const std::size_t frameBytes = static_cast<std::size_t>(bits / 8 * channels);
        Blocks blocks(rate);
        std::vector<unsigned char> buffer(frameBytes * 4096);
        std::uint64_t left = size - size % frameBytes;
        while (left > 0) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
            file.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(want));
            const auto got = static_cast<std::size_t>(file.gcount());
            for (std::size_t at = 0; at + frameBytes <= got; at += frameBytes) {
                double sum = 0;
                for (int c = 0; c < channels; ++c) {
                    sum += WavSample(&buffer[at + static_cast<std::size_t>(c * bits / 8)], bits,
                                     isFloat);
                }
                blocks.Add(sum / channels);
            }
            if (got < want) {
                break; // the data ends early, as the file does
            }
            left -= got;
        }
        return blocks.Finish();
    }
    return std::nullopt;
}

std::optional<SoundLevels> ReadMpeg(const std::string& path) {
    static const bool ready = mpg123_init() == MPG123_OK;
    if (!ready) {
        return std::nullopt;
    }
    const std::unique_ptr<mpg123_handle, void (*)(mpg123_handle*)> handle(
        mpg123_new(nullptr, nullptr), mpg123_delete);
    if (!handle) {
        return std::nullopt;
    }
    mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    mpg123_format_none(handle.get());
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i) {
        mpg123_format(handle.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    if (mpg123_open(handle.get(), path.c_str()) != MPG123_OK) {
        return std::nullopt;
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(handle.get(), &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
        channels <= 0) {
        mpg123_close(handle.get());
        return std::nullopt;
    }
    Blocks blocks(static_cast<int>(rate));
    std::vector<std::int16_t> buffer(8192);
    bool any = false;
    for (;;) {
        std::size_t done = 0;
        const int result =
            mpg123_read(handle.get(), buffer.data(), buffer.size() * sizeof buffer[0], &done);
        const std::size_t frames = done / sizeof buffer[0] / static_cast<std::size_t>(channels);
        for (std::size_t f = 0; f < frames; ++f) {
            double sum = 0;
            for (int c = 0; c < channels; ++c) {
                sum += buffer[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
            }
            blocks.Add(sum / channels / 32768.0);
        }
        any = any || frames > 0;
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT) {
            break;
        }
    }
    mpg123_close(handle.get());
    if (!any) {
        return std::nullopt;
    }
    return blocks.Finish();
}

} // namespace

std::size_t SoundLevels::BlockAt(double seconds) const {
    if (whole.empty() || !(seconds > 0)) {
        return 0;
    }
    return std::min(whole.size() - 1, static_cast<std::size_t>(seconds / blockSeconds));
}

std::optional<SoundLevels> ReadSoundLevels(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    char head[12] = {};
    if (!file.read(head, sizeof head)) {
        return std::nullopt;
    }
    if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) {
        file.seekg(0);
        return ReadWav(file);
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(head);
    const bool mpeg =
        std::memcmp(head, "ID3", 3) == 0 || (bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0);
    if (!mpeg) {
        return std::nullopt;
    }
    file.close();
    return ReadMpeg(path);
}
