// WAV files, read as SDL's own reader (SDL_LoadWAV) reads them for the mixer's loaders, with its
// default settings: the same files taken and refused, the same sample frames counted. What it
// counts is what the channels play, so that is what a WAV file's length is here; the SDL test
// of the channels holds the two together on sox's files and on damaged ones.

#include "SoundDecoder.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

enum Encoding : std::uint16_t {
    Pcm = 0x0001,
    MsAdpcm = 0x0002,
    IeeeFloat = 0x0003,
    ALaw = 0x0006,
    MuLaw = 0x0007,
    ImaAdpcm = 0x0011,
    Extensible = 0xFFFE,
    Unknown = 0,
};

std::uint16_t Le16(const unsigned char* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}
std::uint32_t Le32(const unsigned char* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}
constexpr std::uint32_t FourCc(const char (&text)[5]) {
    return static_cast<unsigned char>(text[0]) | static_cast<unsigned char>(text[1]) << 8 |
           static_cast<unsigned char>(text[2]) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

// The reader stops looking for its chunks after this many, so that a damaged file ends soon.
constexpr int chunkLimit = 10000;
// Of the fmt chunk only this much is read: the largest header taken (MS ADPCM's coefficients).
constexpr std::size_t fmtBytesRead = 1046;
// The samples come out as one buffer whose size must fit 32 bits.
constexpr std::int64_t largestOutput = 0xFFFFFFFF;

// The extensible header's subformat: the format tag in the first two bytes of a fixed GUID.
Encoding SubformatEncoding(const unsigned char* guid) {
    static const unsigned char tail[14] = {0, 0, 0, 0, 16, 0, 128, 0, 0, 170, 0, 56, 155, 113};
    if (std::memcmp(guid + 2, tail, sizeof tail) != 0)
        return Unknown;
    switch (const std::uint16_t tag = Le16(guid)) {
    case Pcm:
    case MsAdpcm:
    case IeeeFloat:
    case ALaw:
    case MuLaw:
    case ImaAdpcm:
        return static_cast<Encoding>(tag);
    default:
        return Unknown;
    }
}

struct Chunk {
    std::uint32_t id = 0;
    std::uint32_t length = 0;
    std::int64_t position = 0; // of its data
    bool found = false;
};

std::int16_t ALawSample(unsigned char byte) {
    byte ^= 0x55;
    const int exponent = (byte >> 4) & 7;
    int magnitude = (byte & 0x0F) << 4 | 8;
    if (exponent > 0)
        magnitude = (magnitude | 0x100) << (exponent - 1);
    return static_cast<std::int16_t>(byte & 0x80 ? magnitude : -magnitude);
}

std::int16_t MuLawSample(unsigned char byte) {
    byte = static_cast<unsigned char>(~byte);
    const int exponent = (byte >> 4) & 7;
    const int magnitude = (((byte & 0x0F) << 3) + 0x84) << exponent;
    return static_cast<std::int16_t>(byte & 0x80 ? 0x84 - magnitude : magnitude - 0x84);
}

std::int16_t Clamp16(std::int32_t value) {
    return static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
}

class WavDecoder final : public SoundDecoder {
public:
    static std::unique_ptr<SoundDecoder> Open(const std::string& path);

    SoundFormat Format() const override { return SoundFormat::Wav; }
    int Rate() const override { return rate; }
    int Channels() const override { return channels; }
    std::int64_t Frames() const override { return frames; }
    std::size_t Read(std::int16_t* out, std::size_t count) override;
    bool Seek(std::int64_t frame) override;

private:
    WavDecoder() = default;
    bool ReadHeader();
    bool ReadFormat(const Chunk& fmt);
    bool CountFrames(std::int64_t dataBytes);
    bool CountMsAdpcmFrames(std::int64_t dataBytes);
    bool CountImaAdpcmFrames(std::int64_t dataBytes);
    bool Adpcm() const { return encoding == MsAdpcm || encoding == ImaAdpcm; }
    // Bytes of one frame in the file, for the encodings that store samples whole.
    int FrameBytes() const { return channels * bits / 8; }
    bool DecodeBlock(std::int64_t index);
    void DecodeMsBlock(const unsigned char* in);
    void DecodeImaBlock(const unsigned char* in);
    bool ReadAt(std::int64_t at, unsigned char* into, std::size_t bytes);

    std::ifstream file;
    std::int64_t fileSize = 0;
    Encoding encoding = Unknown;
    std::uint16_t tag = 0;
    int channels = 0;
    int rate = 0;
    int blockAlign = 0;
    int bits = 0;
    int extraSize = 0;
    std::int64_t samplesPerBlock = 0;
    std::vector<std::int16_t> coefficients; // MS ADPCM: pairs
    std::int64_t dataStart = 0;
    std::int64_t frames = 0;
    std::int64_t next = 0;                 // the frame the next Read starts at
    std::vector<std::int16_t> blockFrames; // ADPCM: the block decoded last
    std::int64_t decodedBlock = -1;
};

std::unique_ptr<SoundDecoder> WavDecoder::Open(const std::string& path) {
    std::unique_ptr<WavDecoder> decoder(new WavDecoder());
    decoder->file.open(path, std::ios::binary);
    if (!decoder->file)
        return nullptr;
    decoder->file.seekg(0, std::ios::end);
    decoder->fileSize = decoder->file.tellg();
    if (decoder->fileSize < 0 || !decoder->ReadHeader())
        return nullptr;
    return decoder;
}

bool WavDecoder::ReadAt(std::int64_t at, unsigned char* into, std::size_t bytes) {
    file.clear();
    file.seekg(at);
    file.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(bytes));
    return static_cast<std::size_t>(file.gcount()) == bytes;
}

bool WavDecoder::ReadHeader() {
    unsigned char riff[12];
    if (!ReadAt(0, riff, sizeof riff) || Le32(riff) != FourCc("RIFF") ||
        Le32(riff + 8) != FourCc("WAVE"))
        return false;
    // The chunks are looked for within the size the RIFF header gives, or within 4 GiB of its
    // start when it gives none.
    const std::uint32_t riffLength = Le32(riff + 4);
    const std::int64_t riffEnd =
        8 + static_cast<std::int64_t>(riffLength ? riffLength : 0xFFFFFFFF);
    Chunk chunk{0, 0, 12, false};
    Chunk fmt;
    Chunk data;
    for (int count = 0; riffEnd > chunk.position + chunk.length + (chunk.length & 1); ++count) {
        if (count >= chunkLimit)
            return false;
        const std::int64_t at = chunk.position + chunk.length + (chunk.length & 1);
        unsigned char head[8];
        if (!ReadAt(at, head, sizeof head))
            break; // the file ends early; what was found may do
        chunk = {Le32(head), Le32(head + 4), at + 8, true};
        if (chunk.id == FourCc("fmt ")) {
            if (data.found)
                return false;
            if (!fmt.found)
                fmt = chunk;
        } else if (chunk.id == FourCc("data") && !data.found) {
            data = chunk;
        }
        if (fmt.found && data.found)
            break;
    }
    if (!fmt.found || !data.found || !ReadFormat(fmt) || !CountFrames(data.length))
        return false;
    dataStart = data.position;
    // A data chunk that claims more than the file holds counts what is there.
    const std::int64_t present = std::clamp<std::int64_t>(fileSize - data.position, 0, data.length);
    if (present != data.length && !CountFrames(present))
        return false;
    const std::int64_t outputSampleBytes =
        encoding == Pcm && bits == 24 ? 4
                                      : (encoding == Pcm || encoding == IeeeFloat ? bits / 8 : 2);
    if (frames * channels * outputSampleBytes > largestOutput)
        return false;
    if (encoding == MsAdpcm) {
        // A block that names a coefficient pair past the header's refuses the whole file.
        std::vector<unsigned char> predictors(static_cast<std::size_t>(channels));
        for (std::int64_t block = 0; block * samplesPerBlock < frames; ++block) {
            if (!ReadAt(dataStart + block * blockAlign, predictors.data(), predictors.size()))
                return false;
            for (unsigned char predictor : predictors) {
                if (predictor > coefficients.size() / 2)
                    return false;
            }
        }
    }
    return true;
}

bool WavDecoder::ReadFormat(const Chunk& fmt) {
    unsigned char header[fmtBytesRead] = {};
    const std::size_t wanted = std::min<std::size_t>(fmt.length, sizeof header);
    file.clear();
    file.seekg(fmt.position);
    file.read(reinterpret_cast<char*>(header), static_cast<std::streamsize>(wanted));
    const auto size = static_cast<std::size_t>(file.gcount());
    if (fmt.length < 14 || size < 14)
        return false;
    tag = Le16(header);
    encoding = static_cast<Encoding>(tag);
    channels = Le16(header + 2);
    const std::uint32_t frequency = Le32(header + 4);
    blockAlign = Le16(header + 12);
    if (size >= 16)
        bits = Le16(header + 14);
    else if (tag == Pcm)
        return false;
    if (size >= 18)
        extraSize = Le16(header + 16);
    if (tag == Extensible) {
        if (size < 40 || extraSize < 22)
            return false;
        samplesPerBlock = Le16(header + 18); // the valid bits, read as this by IMA ADPCM
        encoding = SubformatEncoding(header + 24);
    }
    if (channels == 0 || channels > 255 || frequency == 0 || frequency > INT_MAX)
        return false;
    rate = static_cast<int>(frequency);
    if (encoding == Unknown || encoding == Extensible)
        return false;
    if (size < 16 || bits == 0 || blockAlign == 0)
        return false;
    switch (encoding) {
    case Pcm:
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return false;
        // A frame may span several blocks: what counts is that blocks add up to whole frames.
        return channels * bits % (blockAlign * 8) == 0;
    case IeeeFloat:
        return bits == 32 && channels * bits % (blockAlign * 8) == 0;
    case ALaw:
    case MuLaw:
        return bits == 8 && blockAlign == channels;
    case MsAdpcm: {
        if (channels > 2 || bits != 4 || blockAlign < 7 * channels || tag == Extensible ||
            size < 22)
            return false;
        samplesPerBlock = Le16(header + 18);
        const std::size_t pairs = std::min<std::size_t>(Le16(header + 20), 256);
        if (size < 22 + pairs * 4 || static_cast<std::size_t>(extraSize) < 4 + pairs * 4 ||
            pairs < 7)
            return false;
        static const std::int16_t preset[14] = {256, 0,   512, -256, 0,    0,   192,
                                                64,  240, 0,   460,  -208, 392, -232};
        for (std::size_t i = 0; i < pairs * 2; ++i) {
            const auto value = static_cast<std::int16_t>(Le16(header + 22 + i * 2));
            if (i < 14 && value != preset[i])
                return false;
            coefficients.push_back(value);
        }
        const std::int64_t dataSamples = (blockAlign - 7 * channels) * 8 / (4 * channels);
        if (samplesPerBlock == 0)
            samplesPerBlock = dataSamples + 2;
        return samplesPerBlock != 1 && dataSamples >= samplesPerBlock - 2;
    }
    case ImaAdpcm: {
        if (bits != 4 || blockAlign < 4 * channels || blockAlign % 4 != 0)
            return false;
        if (tag != Extensible && size >= 20 && extraSize >= 2)
            samplesPerBlock = Le16(header + 18);
        const std::int64_t dataSamples = (blockAlign - 4 * channels) * 8 / (4 * channels);
        if (samplesPerBlock == 0)
            samplesPerBlock = dataSamples + 1;
        return dataSamples >= samplesPerBlock - 1;
    }
    default:
        return false;
    }
}

bool WavDecoder::CountFrames(std::int64_t dataBytes) {
    if (encoding == MsAdpcm)
        return CountMsAdpcmFrames(dataBytes);
    if (encoding == ImaAdpcm)
        return CountImaAdpcmFrames(dataBytes);
    // An incomplete last block is not played. The blocks are then played as frames of all the
    // channels' samples, and what does not fill a frame at the end is not played either; 24-bit
    // samples are widened to 32 bits sample by sample.
    const std::int64_t blocks = dataBytes / blockAlign;
    frames = encoding == Pcm && bits == 24 ? blocks : blocks * blockAlign / FrameBytes();
    return true;
}

bool WavDecoder::CountMsAdpcmFrames(std::int64_t dataBytes) {
    // An incomplete last block is not played.
    frames = dataBytes / blockAlign * samplesPerBlock;
    return true;
}

bool WavDecoder::CountImaAdpcmFrames(std::int64_t dataBytes) {
    frames = dataBytes / blockAlign * samplesPerBlock;
    // The samples after each block's header come in groups of 8 per channel, 4 bytes each; a
    // block too small for the groups its count needs plays nothing, and none after it either.
    const std::int64_t groupBytes = 4 * channels;
    if ((samplesPerBlock - 1 + 7) / 8 * groupBytes > blockAlign - groupBytes)
        frames = 0;
    return true;
}

bool WavDecoder::Seek(std::int64_t frame) {
    if (frame < 0 || frame > frames)
        return false;
    next = frame;
    return true;
}

std::size_t WavDecoder::Read(std::int16_t* out, std::size_t count) {
    count = static_cast<std::size_t>(std::min<std::int64_t>(count, frames - next));
    std::size_t done = 0;
    if (Adpcm()) {
        while (done < count) {
            const std::int64_t block = next / samplesPerBlock;
            if (!DecodeBlock(block))
                break;
            const std::int64_t offset = next - block * samplesPerBlock;
            const auto take = static_cast<std::size_t>(
                std::min<std::int64_t>(count - done, samplesPerBlock - offset));
            std::copy_n(blockFrames.begin() + offset * channels, take * channels,
                        out + done * channels);
            done += take;
            next += static_cast<std::int64_t>(take);
        }
        return done;
    }
    const auto frameBytes = static_cast<std::size_t>(FrameBytes());
    const std::size_t sampleBytes = frameBytes / static_cast<std::size_t>(channels);
    std::vector<unsigned char> bytes(count * frameBytes);
    file.clear();
    file.seekg(dataStart + next * static_cast<std::int64_t>(frameBytes));
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    done = static_cast<std::size_t>(file.gcount()) / frameBytes;
    const std::size_t samples = done * static_cast<std::size_t>(channels);
    for (std::size_t i = 0; i < samples; ++i) {
        const unsigned char* in = bytes.data() + i * sampleBytes;
        switch (encoding) {
        case ALaw:
            out[i] = ALawSample(*in);
            break;
        case MuLaw:
            out[i] = MuLawSample(*in);
            break;
        case IeeeFloat: {
            float value;
            const std::uint32_t raw = Le32(in);
            std::memcpy(&value, &raw, sizeof value);
            out[i] =
                std::isnan(value)
                    ? 0
                    : Clamp16(static_cast<std::int32_t>(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
            break;
        }
        default: // PCM: 8 bits unsigned, the wider ones signed; the top 16 bits are kept
            out[i] =
                sampleBytes == 1
                    ? static_cast<std::int16_t>((in[0] - 128) * 256)
                    : static_cast<std::int16_t>(in[sampleBytes - 2] | in[sampleBytes - 1] << 8);
        }
    }
    next += static_cast<std::int64_t>(done);
    return done;
}

bool WavDecoder::DecodeBlock(std::int64_t index) {
    if (index == decodedBlock)
        return true;
    std::vector<unsigned char> in(static_cast<std::size_t>(blockAlign));
    if (!ReadAt(dataStart + index * blockAlign, in.data(), in.size()))
        return false;
    blockFrames.assign(static_cast<std::size_t>(samplesPerBlock * channels), 0);
    if (encoding == MsAdpcm)
        DecodeMsBlock(in.data());
    else
        DecodeImaBlock(in.data());
    decodedBlock = index;
    return true;
}

// A block: per channel a predictor index, then per channel the step (delta), then per channel
// the second sample, then per channel the first; then nibbles, high first, channels alternating.
void WavDecoder::DecodeMsBlock(const unsigned char* in) {
    static const int adaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                       768, 614, 512, 409, 307, 230, 230, 230};
    struct State {
        int first = 0, second = 0, delta = 0;
    };
    std::array<State, 2> state{};
    const std::size_t n = static_cast<std::size_t>(channels);
    for (std::size_t c = 0; c < n; ++c) {
        const std::size_t pair = in[c] * 2u;
        state[c].first = pair + 1 < coefficients.size() ? coefficients[pair] : 0;
        state[c].second = pair + 1 < coefficients.size() ? coefficients[pair + 1] : 0;
        state[c].delta = Le16(in + n + c * 2);
        blockFrames[n + c] = static_cast<std::int16_t>(Le16(in + 3 * n + c * 2));
        blockFrames[c] = static_cast<std::int16_t>(Le16(in + 5 * n + c * 2));
    }
    const unsigned char* nibbles = in + 7 * n;
    std::size_t nibble = 0;
    for (std::size_t at = 2 * n; at < blockFrames.size(); ++at, ++nibble) {
        State& s = state[at % n];
        const int code = (nibbles[nibble / 2] >> (nibble % 2 ? 0 : 4)) & 0x0F;
        const int predicted =
            (blockFrames[at - n] * s.first + blockFrames[at - 2 * n] * s.second) / 256;
        blockFrames[at] = Clamp16(predicted + s.delta * (code >= 8 ? code - 16 : code));
        s.delta = std::clamp(s.delta * adaptation[code] / 256, 16, 65535);
    }
}

// A block: per channel the first sample and a step index; then, per channel in turn, 4 bytes
// holding the next 8 samples of that channel, low nibble first.
void WavDecoder::DecodeImaBlock(const unsigned char* in) {
    static const int indexChange[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
    static const int steps[89] = {
        7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
        25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
        88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
        307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
        1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
        3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
        12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
    const std::size_t n = static_cast<std::size_t>(channels);
    std::vector<int> index(n);
    for (std::size_t c = 0; c < n; ++c) {
        blockFrames[c] = static_cast<std::int16_t>(Le16(in + c * 4));
        index[c] = static_cast<std::int8_t>(in[c * 4 + 2]);
    }
    const unsigned char* group = in + 4 * n;
    const auto total = static_cast<std::size_t>(samplesPerBlock);
    for (std::size_t frame = 1; frame < total; frame += 8) {
        // A last group of fewer than 8 holds only the bytes its samples need, channel by channel.
        const std::size_t samples = std::min<std::size_t>(8, total - frame);
        const std::size_t channelBytes = (samples + 1) / 2;
        for (std::size_t c = 0; c < n; ++c) {
            int sample = blockFrames[(frame - 1) * n + c];
            for (std::size_t i = 0; i < samples; ++i) {
                const int code = (group[c * channelBytes + i / 2] >> (i % 2 ? 4 : 0)) & 0x0F;
                const int clamped = std::clamp(index[c], 0, 88);
                const int step = steps[clamped];
                index[c] = clamped + indexChange[code & 7];
                int difference = step >> 3;
                if (code & 4)
                    difference += step;
                if (code & 2)
                    difference += step >> 1;
                if (code & 1)
                    difference += step >> 2;
                sample = Clamp16(sample + (code & 8 ? -difference : difference));
                blockFrames[(frame + i) * n + c] = static_cast<std::int16_t>(sample);
            }
        }
        group += channelBytes * n;
    }
}

} // namespace

std::unique_ptr<SoundDecoder> OpenWavDecoder(const std::string& path) {
    return WavDecoder::Open(path);
}
