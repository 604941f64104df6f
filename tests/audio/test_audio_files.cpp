// The decoders of the audio files' target, without a sound device: each format sox (and opusenc)
// writes opens as its content, reads whole to the length it tells, and seeks to a frame.
#include "AudioFile.h"
#include "SoundDecoder.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Made {
    const char* file;
    const char* command; // from a 0.6 s tone at 22.05 kHz in tone.wav, "%s" the file made
    SoundFormat format;
    int rate;
    int channels;
    bool exactSeek;
};

const Made madeFiles[] = {
    {"pcm.wav", "sox tone.wav %s", SoundFormat::Wav, 22050, 2, true},
    {"adpcm.wav", "sox tone.wav -e ima-adpcm %s", SoundFormat::Wav, 22050, 2, true},
    {"tone.mp3", "sox tone.wav %s", SoundFormat::Mpeg, 22050, 2, false},
    {"tone.ogg", "sox tone.wav %s", SoundFormat::Vorbis, 22050, 2, false},
    {"tone.flac", "sox tone.wav %s", SoundFormat::Flac, 22050, 2, true},
    {"tone.opus", "opusenc --quiet tone.wav %s", SoundFormat::Opus, 48000, 2, false},
    // Named for another format: the content decides.
    {"ogg-named.mp3", "sox tone.wav -t ogg %s", SoundFormat::Vorbis, 22050, 2, false},
};

void PrintTo(const Made& made, std::ostream* out) {
    *out << made.file;
}

class AudioFiles : public testing::TestWithParam<Made> {
protected:
    static void SetUpTestSuite() {
        folder = new TempFolder();
        Run("sox -q -n -r 22050 -c 2 -b 16 tone.wav synth 0.6 sine 440 vol 0.5");
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    static bool Run(const std::string& command) {
        const std::string line =
            "cd '" + folder->path.string() + "' && " + command + " 2>/dev/null";
        return std::system(line.c_str()) == 0;
    }
    static std::vector<std::int16_t> ReadAll(SoundDecoder& decoder) {
        std::vector<std::int16_t> samples;
        std::vector<std::int16_t> block(1000 * decoder.Channels());
        while (const std::size_t got = decoder.Read(block.data(), 1000))
            samples.insert(samples.end(), block.begin(), block.begin() + got * decoder.Channels());
        return samples;
    }
    static TempFolder* folder;
};
TempFolder* AudioFiles::folder = nullptr;

TEST_P(AudioFiles, ReadsToItsLengthAndSeeksToAFrame) {
    const Made& file = GetParam();
    char command[200];
    std::snprintf(command, sizeof command, file.command, file.file);
    if (!Run(command))
        GTEST_SKIP() << "could not make " << file.file << ": " << command;
    const std::string path = *folder / file.file;
    auto decoder = SoundDecoder::Open(path);
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->Format(), file.format);
    EXPECT_EQ(decoder->Rate(), file.rate);
    EXPECT_EQ(decoder->Channels(), file.channels);
    // MP3 from sox keeps the encoder's padding: no header tells it.
    EXPECT_NEAR(decoder->Seconds(), 0.63, 0.035);
    EXPECT_EQ(AudioFileSeconds(path), decoder->Seconds());

    const std::vector<std::int16_t> whole = ReadAll(*decoder);
    const std::size_t channels = static_cast<std::size_t>(decoder->Channels());
    ASSERT_EQ(static_cast<std::int64_t>(whole.size() / channels), decoder->Frames());
    const auto loudest = std::max_element(whole.begin(), whole.end());
    EXPECT_GT(*loudest, 12000) << "the tone at half of full scale is not heard";

    const std::int64_t middle = decoder->Frames() / 2 + 3;
    ASSERT_TRUE(decoder->Seek(middle));
    std::vector<std::int16_t> after(100 * channels);
    ASSERT_EQ(decoder->Read(after.data(), 100), 100u);
    // Lossy decoders settle in after a seek rather than land bit for bit: the samples read must
    // match those read straight through best where they stand, not a few frames to either side.
    auto distance = [&](int shift) {
        long sum = 0;
        for (std::size_t i = 0; i < after.size(); ++i) {
            const auto at =
                static_cast<std::int64_t>(middle + shift) * static_cast<std::int64_t>(channels) +
                static_cast<std::int64_t>(i);
            sum += std::abs(after[i] - whole[static_cast<std::size_t>(at)]);
        }
        return sum;
    };
    if (file.exactSeek) {
        EXPECT_EQ(distance(0), 0) << "the seek did not land on its frame";
    }
    for (int shift = -20; shift <= 20; ++shift) {
        if (shift != 0) {
            EXPECT_LT(distance(0), distance(shift)) << "the seek landed " << shift << " frames off";
        }
    }

    ASSERT_TRUE(decoder->Seek(decoder->Frames()));
    EXPECT_EQ(decoder->Read(after.data(), 100), 0u);
    EXPECT_FALSE(decoder->Seek(decoder->Frames() + 1));
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioFiles, testing::ValuesIn(madeFiles), [](const auto& row) {
    std::string name = row.param.file;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
    return name;
});

// Bytes that only look like a format, at its start, are no sound of it.
TEST(AudioFileSniffing, FirstBytesThatOnlyLookLikeAFormatOpenNothing) {
    TempFolder folder;
    const std::string heads[] = {
        std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(30, '\0'),
        "OggS" + std::string(40, '\x01'),
        "OggS" + std::string(24, '\0') + "OpusHead" + std::string(20, '\0'),
        "fLaC" + std::string(40, '\0'),
        std::string("\xFF\xFB\x90\x00", 4) + std::string(20, '\x55'),
        "ID3" + std::string(7, '\0'),
    };
    int file = 0;
    for (const std::string& head : heads) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(SoundDecoder::Open(folder.Write(std::to_string(++file) + ".mp3", head)));
    }
}

} // namespace
