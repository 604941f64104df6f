/*
 * Decodes a sound file through SoundDecoder, mixes each frame's channels into one sample scaled to
 * [-1, 1), and feeds it to Blocks. Blocks cuts the stream into 0.1-second blocks and records two
 * levels per block: the raw signal, and the signal after two cascaded 500 Hz high-pass stages.
 * Each level is an RMS in decibels with a floor of -120. ReadSoundLevels returns nothing when the
 * file cannot be opened or yields no frames. BlockAt maps a time back to a block index.
 */
#include "SoundLevels.h"

#include "SoundDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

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
        // The cutoff is capped at 0.45 of the rate so w stays below π (the Nyquist frequency). At
        // 44100 Hz the cap does not bind, and w = 2π·500/44100 ≈ 0.071 rad.
        const double w = 2 * pi * std::min(cutoff, rate * 0.45) / rate;
        // With Q = 1/√2, this is sin(w)/(2Q).
        const double alpha = std::sin(w) / std::sqrt(2.0);
        const double a0 = 1 + alpha;
        // Every coefficient is divided by a0 so the recurrence's own output term has weight 1.
        // Because b0 = b2 and b1 = -2·b0, the numerator sums to zero and the gain at DC is zero.
        b0 = (1 + std::cos(w)) / 2 / a0;
        b1 = -(1 + std::cos(w)) / a0;
        b2 = b0;
        a1 = -2 * std::cos(w) / a0;
        a2 = (1 - alpha) / a0;
    }
    double operator()(double x) {
        // The recurrence keeps x1 and x2 as the last two inputs and y1 and y2 as the last two
        // outputs. The state starts at zero, so the first samples carry a start-up transient.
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
    // size is the number of samples per block: 44100 · 0.1 = 4410. The max with 1 keeps a block
    // from having zero length when the rate is below 10.
    explicit Blocks(int rate)
        : size(
              std::max<std::size_t>(1, static_cast<std::size_t>(rate * SoundLevels::blockSeconds))),
          first(kVoiceFrom, rate), second(kVoiceFrom, rate) {}

    void Add(double x) {
        // The two stages run in series on the same sample, which gives a steeper edge than one
        // stage. The whole level uses the unfiltered x.
        const double v = second(first(x));
        whole += x * x;
        voice += v * v;
        if (++count == size) {
            Flush();
        }
    }
    SoundLevels Finish() {
        // With size 4410, a tail of 2205 samples is flushed (2205·2 = 4410), while a tail of 2204
        // is dropped. An empty tail never flushes.
        if (count * 2 >= size) {
            Flush(); // a last block of at least half the length counts
        }
        // levels is moved out, so Finish is meant to be called once.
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

} // namespace

std::size_t SoundLevels::BlockAt(double seconds) const {
    // The negated test also sends NaN and negative times to block 0.
    if (whole.empty() || !(seconds > 0)) {
        return 0;
    }
    // For example, 0.35 s gives block 3. Times past the end clamp to the last block.
    return std::min(whole.size() - 1, static_cast<std::size_t>(seconds / blockSeconds));
}

std::optional<SoundLevels> ReadSoundLevels(const std::string& path) {
    const std::unique_ptr<SoundDecoder> decoder = SoundDecoder::Open(path);
    if (!decoder) {
        return std::nullopt;
    }
    const auto channels = static_cast<std::size_t>(decoder->Channels());
    Blocks blocks(decoder->Rate());
    // The buffer holds 4096 interleaved frames of every channel. Read returns how many frames it
    // filled, and the loop ends when that is 0.
    std::vector<std::int16_t> buffer(4096 * channels);
    bool any = false;
    while (const std::size_t frames = decoder->Read(buffer.data(), 4096)) {
        for (std::size_t f = 0; f < frames; ++f) {
            double sum = 0;
            for (std::size_t c = 0; c < channels; ++c) {
                sum += buffer[f * channels + c];
            }
            // The channel average is an int16 value in [-32768, 32767], so dividing by 32768 maps
            // it into [-1, 1).
            blocks.Add(sum / static_cast<double>(channels) / 32768.0);
        }
        any = true;
    }
    // This is only false when the very first Read gave no frames.
    if (!any) {
        return std::nullopt;
    }
    return blocks.Finish();
}
