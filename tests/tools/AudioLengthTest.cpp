#include "AudioFile.h"
#include "StoryFixture.h"

#include <gtest/gtest.h>

namespace {

// MPEG-1 layer III, 128 kbit/s, 44.1 kHz, no CRC: 417-byte frames of 1152 samples.
const std::string kFrameHeader("\xFF\xFB\x90\x00", 4);
constexpr double kFrameSeconds = 1152.0 / 44100.0;

std::string Frame(const std::string& body = "") {
    std::string frame = kFrameHeader + body;
    frame.resize(417, '\0');
    return frame;
}

std::string Frames(int count) {
    std::string frames;
    for (int i = 0; i < count; ++i) {
        frames += Frame();
    }
    return frames;
}

// An Info frame claiming `frames` frames: side info of a stereo MPEG-1 frame is 32 bytes.
std::string XingFrame(std::uint32_t frames) {
    const std::string be = {static_cast<char>(frames >> 24), static_cast<char>(frames >> 16),
                            static_cast<char>(frames >> 8), static_cast<char>(frames)};
    return Frame(std::string(32, '\0') + "Xing" + std::string("\0\0\0\1", 4) + be);
}

std::string Id3Tag(std::size_t size) {
    return "ID3" + std::string("\x03\x00\x00", 3) +
           std::string{0, 0, static_cast<char>(size >> 7), static_cast<char>(size & 0x7F)} +
           std::string(size, '\xFF'); // sync-like bytes inside the tag must not count
}

// The tools take a file's length from the audio layer, which counts what its decoders play.
TEST(AudioLength, IsWhatTheDecodersPlay) {
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<double> seconds;
    };
    StoryFixture dir;
    const std::string wav = StoryFixture::Read(dir.Sine("a.wav", 2.5));
    const Case cases[] = {
        {"wav", wav, 2.5},
        {"wav whose header claims more than was written", wav.substr(0, 44 + 1000), 1.0},
        {"mp3 frames counted", Frames(100), 100 * kFrameSeconds},
        {"mp3 behind an ID3v2 tag", Id3Tag(300) + Frames(10), 10 * kFrameSeconds},
        {"mp3 whose Info header claims more frames than follow", XingFrame(1000) + Frames(3),
         3 * kFrameSeconds},
        {"text", "not audio at all", std::nullopt},
        {"empty", "", std::nullopt},
        {"a lone frame header, shorter than any sound", Frame().substr(0, 11), std::nullopt},
    };
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto seconds = AudioFileSeconds(dir.Write(std::to_string(++file) + ".mp3", c.bytes));
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value());
        if (seconds) {
            EXPECT_NEAR(*seconds, *c.seconds, 1e-6);
        }
    }
    EXPECT_FALSE(AudioFileSeconds(dir.Path("none.wav")));
}

// The player's channels refuse these files before a decoder sees them.
TEST(AudioLength, ChannelRefusals) {
    StoryFixture dir;
    dir.Write("empty.wav", "");
    dir.Write("short.mp3", Frame().substr(0, 11));
    dir.Write("twelve.mp3", Frame().substr(0, 12));
    dir.Write("locked.wav", StoryFixture::Read(dir.Sine("a.wav", 1)));
    std::filesystem::permissions(dir.Path("locked.wav"), std::filesystem::perms::none);
    std::filesystem::create_directories(dir.Path("folder.wav"));
    const struct {
        const char* file;
        std::string refusal;
    } cases[] = {
        {"a.wav", ""},
        {"twelve.mp3", ""},
        {"empty.wav", "the file is empty"},
        {"short.mp3", "the file is 11 bytes long, shorter than any sound"},
        {"none.wav", "the file does not exist"},
        {"folder.wav", "the path is not a file"},
        {"locked.wav", "the file cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        if (std::string(c.file) == "locked.wav" && ::access(dir.Path(c.file).c_str(), R_OK) == 0) {
            continue; // run with the right to read everything
        }
        EXPECT_EQ(ChannelRefusal(dir.Path(c.file)), c.refusal);
    }
}

} // namespace
