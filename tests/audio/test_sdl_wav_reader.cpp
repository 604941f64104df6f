// The WAV reader of the audio files' target takes the files SDL's reader takes, which the
// channels play WAV content with, counts the same sample frames and decodes the same samples:
// sox's encodings, and headers that are damaged or merely unusual.
#include "SoundDecoder.h"
#include "TempFolder.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// Two bytes, low byte first. Only the low 16 bits survive, so Le16(-100) gives 0x9C 0xFF and
// larger values wrap.
std::string Le16(int value) {
    return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}
// Low half first, so Le32(8000) gives 0x40 0x1F 0x00 0x00.
std::string Le32(std::uint32_t value) {
    return Le16(static_cast<int>(value & 0xFFFF)) + Le16(static_cast<int>(value >> 16));
}
// The size field counts the body only, and an odd body gets one zero pad byte after it:
// Chunk("LIST", "abc") is 4 + 4 + 3 + 1 = 12 bytes.
std::string Chunk(const std::string& id, const std::string& body) {
    return id + Le32(static_cast<std::uint32_t>(body.size())) + body +
           (body.size() % 2 ? std::string(1, '\0') : "");
}
// Writes the 16-byte fmt body in field order and derives the byte rate as rate times blockAlign,
// so Fmt(1, 2, 4, 16) says 32000. A block size that disagrees with channels and bits goes into
// that rate unchanged.
std::string Fmt(int tag, int channels, int blockAlign, int bits, int rate = 8000) {
    return Chunk("fmt ", Le16(tag) + Le16(channels) + Le32(static_cast<std::uint32_t>(rate)) +
                             Le32(static_cast<std::uint32_t>(rate * blockAlign)) +
                             Le16(blockAlign) + Le16(bits));
}
// `frames` 16-bit frames of a ramp in each of `channels`.
std::string Samples(int frames, int channels) {
    // Sample i is i * 97 - 3000, so the first are -3000 and -2903. From i = 369 the value passes
    // 32767, and Le16 keeps only its low 16 bits.
    std::string bytes;
    for (int i = 0; i < frames * channels; ++i)
        bytes += Le16(i * 97 - 3000);
    return bytes;
}
// The default size counts the "WAVE" form type plus the chunks; a given size is written as it is,
// however wrong.
std::string Riff(const std::string& chunks, std::optional<std::uint32_t> size = {}) {
    return "RIFF" + Le32(size ? *size : static_cast<std::uint32_t>(chunks.size() + 4)) + "WAVE" +
           chunks;
}
std::string Data(const std::string& samples) {
    return Chunk("data", samples);
}

// One reader's outcome for one file: whether it opened it, the whole frames it counts, and, when
// available, its interleaved samples.
struct Loaded {
    bool taken = false;
    std::int64_t frames = 0;
    std::vector<std::int16_t> samples; // when SDL gives 16-bit samples
};

// A failed SDL load leaves taken false and frames 0. The frame count divides with integers, so
// 3998 bytes of 16-bit stereo count 999 frames.
Loaded BySdl(const std::string& path) {
    Loaded loaded;
    SDL_AudioSpec format{};
    Uint8* buffer = nullptr;
    Uint32 bytes = 0;
    if (!SDL_LoadWAV(path.c_str(), &format, &buffer, &bytes))
        return loaded;
    loaded.taken = true;
    // As the mixer takes the buffer: whole frames of the format SDL tells.
    loaded.frames = bytes / (SDL_AUDIO_BITSIZE(format.format) / 8 * format.channels);
    // Samples are kept only for native-endian 16-bit output; otherwise the vector stays empty and
    // the tests compare just taken and frames.
    if (format.format == AUDIO_S16SYS) {
        const auto* samples = reinterpret_cast<const std::int16_t*>(buffer);
        loaded.samples.assign(samples, samples + loaded.frames * format.channels);
    }
    SDL_FreeWAV(buffer);
    return loaded;
}

Loaded ByOurs(const std::string& path, bool wantSamples) {
    Loaded loaded;
    auto decoder = OpenWavDecoder(path);
    if (!decoder)
        return loaded;
    loaded.taken = true;
    loaded.frames = decoder->Frames();
    // Reads in calls of 777 frames into a buffer sized for the counted frames. Each call returns
    // the frames it wrote and 0 ends the loop, so the write offset is got times the channel count.
    if (wantSamples) {
        loaded.samples.resize(static_cast<std::size_t>(decoder->Frames() * decoder->Channels()));
        std::size_t got = 0;
        while (const std::size_t step =
                   decoder->Read(loaded.samples.data() + got * decoder->Channels(), 777))
            got += step;
        // Shrinks to what Read gave, so a decoder delivering fewer frames than Frames() claims
        // yields a shorter vector and fails the comparison.
        loaded.samples.resize(got * static_cast<std::size_t>(decoder->Channels()));
    }
    return loaded;
}

// What sox writes: SDL's reader gives 16-bit samples for the ADPCM and companded encodings.
TEST(WavReader, TakesSoxsEncodingsAsSdlDoes) {
    TempFolder folder;
    const char* encodings[] = {
        "-b 8",
        "-b 16",
        "-b 24",
        "-b 32",
        "-e floating-point -b 32",
        "-e floating-point -b 64",
        "-e a-law",
        "-e u-law",
        "-e ms-adpcm",
        "-e ima-adpcm",
        "-c 1 -e ms-adpcm",
        "-c 1 -e ima-adpcm",
        "-c 3 -b 16",
        "-t wavpcm -b 24",
    };
    int made = 0;
    for (const char* encoding : encodings) {
        SCOPED_TRACE(encoding);
        const std::string path = folder / (std::to_string(++made) + ".wav");
        // Each file is 0.3 s of a 440 Hz sine at half volume, 11025 Hz, two channels unless the
        // encoding gives its own -c after this one. sox's stderr is discarded.
        const std::string command = std::string("sox -q -n -r 11025 -c 2 ") + encoding + " '" +
                                    path + "' synth 0.3 sine 440 vol 0.5 2>/dev/null";
        // GTEST_SKIP returns from the test, so one encoding sox cannot write leaves the later ones
        // unchecked too.
        if (std::system(command.c_str()) != 0)
            GTEST_SKIP() << "sox could not write " << encoding;
        const Loaded sdl = BySdl(path);
        const Loaded ours = ByOurs(path, true);
        // ASSERT rather than EXPECT: once the readers disagree on taking a file, the frame and
        // sample checks would compare a loaded file with an empty result.
        ASSERT_EQ(ours.taken, sdl.taken);
        EXPECT_EQ(ours.frames, sdl.frames);
        if (!sdl.samples.empty()) {
            EXPECT_EQ(ours.samples, sdl.samples);
        }
    }
}

TEST(WavReader, TakesAndCountsDamagedAndUnusualHeadersAsSdlDoes) {
    // whole is the 12-byte RIFF header, the 24-byte fmt chunk and a data chunk of 8 + 4000 bytes,
    // 4044 in all. Dropping 1001 bytes leaves 2999 of the 4000 data bytes claimed, and dropping 2
    // leaves the last frame half there.
    const std::string pcm = Fmt(1, 2, 4, 16);
    const std::string samples = Samples(1000, 2);
    const std::string whole = Riff(pcm + Data(samples));
    // A MS ADPCM mono header with the seven standard coefficient pairs, 256-byte blocks.
    const std::string coefficients = Le16(256) + Le16(0) + Le16(512) + Le16(-256) + Le16(0) +
                                     Le16(0) + Le16(192) + Le16(64) + Le16(240) + Le16(0) +
                                     Le16(460) + Le16(-208) + Le16(392) + Le16(-232);
    // Extra size 32 covers the samples-per-block field, the pair count and 7 pairs of 4 bytes. 500
    // samples per block is 2 header samples plus 249 bytes of two nibbles each, and 4096 bytes a
    // second is 16 blocks of 256.
    const std::string msFmt =
        Chunk("fmt ", Le16(2) + Le16(1) + Le32(8000) + Le32(4096) + Le16(256) + Le16(4) + Le16(32) +
                          Le16(500) + Le16(7) + coefficients);
    std::string msBlocks;
    // Each 256-byte block holds predictor index 0, delta 16, starting samples 100 and -100, then
    // 249 nibble bytes that differ per block; three blocks make 768 bytes.
    for (int block = 0; block < 3; ++block)
        msBlocks += std::string(1, '\0') + Le16(16) + Le16(100) + Le16(-100) +
                    std::string(249, static_cast<char>(0x17 + block));
    std::string msBadPredictor = msBlocks;
    // Byte 256 is the second block's first byte, its predictor index.
    msBadPredictor[256] = 9; // the second block names pair 9 of 7
    // The fmt cases take pcm from byte 8, past its id and size. So 14 bytes end before bits per
    // sample, and 12 bytes end before the block size too.
    const struct {
        const char* what;
        // The MS ADPCM cases cut the data at 700 bytes, two whole blocks and 188 bytes of the
        // third, or overwrite bytes 10 and 11 of msFmt, its channel count, with 3.
        std::string bytes;
    } cases[] = {
        {"whole", whole},
        {"the data claims more than the file holds", whole.substr(0, whole.size() - 1001)},
        {"the file ends inside a frame's samples", whole.substr(0, whole.size() - 2)},
        {"an odd chunk before fmt, padded", Riff(Chunk("LIST", "abc") + pcm + Data(samples))},
        {"an unknown chunk between fmt and data", Riff(pcm + Chunk("junk", "12") + Data(samples))},
        {"data before fmt", Riff(Data(samples) + pcm)},
        {"no data", Riff(pcm + Chunk("junk", samples))},
        {"no fmt", Riff(Data(samples))},
        {"RIFF size 0: the chunks are looked for anyway", Riff(pcm + Data(samples), 0)},
        {"RIFF size ending before the data", Riff(pcm + Data(samples), 20)},
        {"fmt of 14 bytes", Riff(Chunk("fmt ", pcm.substr(8, 14)) + Data(samples))},
        {"fmt of 12 bytes", Riff(Chunk("fmt ", pcm.substr(8, 12)) + Data(samples))},
        {"an empty data chunk", Riff(pcm + Data(""))},
        {"4 channels of 16 bits in 2-byte blocks", Riff(Fmt(1, 4, 2, 16) + Data(samples))},
        {"3 channels of 16 bits in 4-byte blocks", Riff(Fmt(1, 3, 4, 16) + Data(samples))},
        {"24 bits in 2-byte blocks", Riff(Fmt(1, 2, 2, 24) + Data(samples))},
        {"12-bit samples", Riff(Fmt(1, 2, 3, 12) + Data(samples))},
        {"no channels", Riff(Fmt(1, 0, 4, 16) + Data(samples))},
        {"256 channels", Riff(Fmt(1, 256, 512, 16) + Data(samples))},
        {"rate 0", Riff(Fmt(1, 2, 4, 16, 0) + Data(samples))},
        {"an unknown format tag", Riff(Fmt(0x55, 2, 4, 16) + Data(samples))},
        {"a-law with wider blocks", Riff(Fmt(6, 2, 4, 8) + Data(samples))},
        {"MS ADPCM", Riff(msFmt + Data(msBlocks))},
        {"MS ADPCM, its last block cut", Riff(msFmt + Data(msBlocks.substr(0, 700)))},
        {"MS ADPCM naming a coefficient pair past its header's",
         Riff(msFmt + Data(msBadPredictor))},
        {"MS ADPCM with 3 channels",
         Riff(msFmt.substr(0, 10) + Le16(3) + msFmt.substr(12) + Data(msBlocks))},
    };
    TempFolder folder;
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.Write(std::to_string(++file) + ".wav", c.bytes);
        const Loaded sdl = BySdl(path);
        const Loaded ours = ByOurs(path, true);
        ASSERT_EQ(ours.taken, sdl.taken);
        EXPECT_EQ(ours.frames, sdl.frames);
        if (!sdl.samples.empty()) {
            EXPECT_EQ(ours.samples, sdl.samples);
        }
    }
}

} // namespace
