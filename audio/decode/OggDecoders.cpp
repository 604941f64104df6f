// Ogg Vorbis through libvorbisfile and Opus through libopusfile, the libraries the mixer plays
// them with, and their lengths as it counts them: the PCM total of the whole stream, at the
// stream's rate for Vorbis and at 48 kHz, the rate Opus always decodes at, for Opus.

#include "SoundDecoder.h"

#include <opusfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <bit>
#include <climits>

namespace {

// Passed to ov_read so that samples come out in the host's byte order for int16_t.
constexpr int bigEndian = std::endian::native == std::endian::big;

class VorbisDecoder final : public SoundDecoder {
public:
    static std::unique_ptr<SoundDecoder> Open(const std::string& path) {
        // The OggVorbis_File lives inside the decoder. `opened` records that ov_fopen succeeded,
        // so the destructor clears only an opened file.
        std::unique_ptr<VorbisDecoder> decoder(new VorbisDecoder());
        if (ov_fopen(path.c_str(), &decoder->file) != 0)
            return nullptr;
        decoder->opened = true;
        const vorbis_info* info = ov_info(&decoder->file, -1);
        const ogg_int64_t total = ov_pcm_total(&decoder->file, -1);
        // The rate must fit Rate()'s int; a negative total is ov_pcm_total's error return.
        if (!info || info->rate <= 0 || info->rate > INT_MAX || info->channels <= 0 || total < 0)
            return nullptr;
        decoder->rate = static_cast<int>(info->rate);
        decoder->channels = info->channels;
        decoder->frames = total;
        return decoder;
    }
    ~VorbisDecoder() override {
        if (opened)
            ov_clear(&file);
    }

    SoundFormat Format() const override { return SoundFormat::Vorbis; }
    int Rate() const override { return rate; }
    int Channels() const override { return channels; }
    std::int64_t Frames() const override { return frames; }
    // ov_read counts bytes, not frames, and may return less than asked, so it loops. Each request
    // is capped at INT_MAX bytes because the size is an int. The 2 and 1 ask for 16-bit signed
    // words; for example, 1024 stereo frames ask for 4096 bytes.
    std::size_t Read(std::int16_t* out, std::size_t count) override {
        const std::size_t frameBytes = sizeof(std::int16_t) * static_cast<std::size_t>(channels);
        std::size_t done = 0;
        while (done < count) {
            const std::size_t room = std::min<std::size_t>((count - done) * frameBytes, INT_MAX);
            int section = 0;
            const long got = ov_read(&file, reinterpret_cast<char*>(out + done * channels),
                                     static_cast<int>(room), bigEndian, 2, 1, &section);
            // A stream whose later section changes its channels is not read on.
            if (got <= 0 || ov_info(&file, section)->channels != channels)
                break;
            // 4096 bytes of stereo come to 1024 frames.
            done += static_cast<std::size_t>(got) / frameBytes;
        }
        return done;
    }
    bool Seek(std::int64_t frame) override {
        return frame >= 0 && frame <= frames && ov_pcm_seek(&file, frame) == 0;
    }

private:
    VorbisDecoder() = default;
    OggVorbis_File file{};
    bool opened = false;
    int rate = 0;
    int channels = 0;
    std::int64_t frames = 0;
};

// Opus decodes at 48 kHz whatever rate the file was made at, so Rate is fixed and the length is
// op_pcm_total in 48 kHz frames.
class OpusFileDecoder final : public SoundDecoder {
public:
    static std::unique_ptr<SoundDecoder> Open(const std::string& path) {
        int error = 0;
        OggOpusFile* file = op_open_file(path.c_str(), &error);
        if (!file)
            return nullptr;
        std::unique_ptr<OpusFileDecoder> decoder(new OpusFileDecoder(file));
        const OpusHead* head = op_head(file, -1);
        const ogg_int64_t total = op_pcm_total(file, -1);
        if (!head || head->channel_count <= 0 || total < 0)
            return nullptr;
        decoder->channels = head->channel_count;
        decoder->frames = total;
        return decoder;
    }
    ~OpusFileDecoder() override { op_free(file); }

    SoundFormat Format() const override { return SoundFormat::Opus; }
    int Rate() const override { return opusRate; }
    int Channels() const override { return channels; }
    std::int64_t Frames() const override { return frames; }
    // op_read takes its buffer size in samples across all channels but returns frames per channel.
    // So `room` counts samples while `got` adds frames: 960 stereo frames wanted give a room of
    // 1920.
    std::size_t Read(std::int16_t* out, std::size_t count) override {
        std::size_t done = 0;
        // After a seek to the end no library seek was made, so without this flag reading would
        // carry on from wherever the stream last stood.
        while (done < count && !ended) {
            const std::size_t room =
                std::min<std::size_t>((count - done) * static_cast<std::size_t>(channels), INT_MAX);
            int link = 0;
            const int got = op_read(file, out + done * channels, static_cast<int>(room), &link);
            // A later link with another channel count ends the read, as its frames would not fit
            // this layout.
            if (got <= 0 || op_head(file, link)->channel_count != channels)
                break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }
    bool Seek(std::int64_t frame) override {
        if (frame < 0 || frame > frames)
            return false;
        // The library seeks only to a sample it can decode; at the end there is none.
        ended = frame == frames;
        // `ended` is recomputed on every in-range seek, so seeking back from the end makes Read
        // work again.
        return ended || op_pcm_seek(file, frame) == 0;
    }

private:
    static constexpr int opusRate = 48000;
    explicit OpusFileDecoder(OggOpusFile* opened) : file(opened) {}
    OggOpusFile* file;
    bool ended = false; // sought to the end
    int channels = 0;
    std::int64_t frames = 0;
};

} // namespace

std::unique_ptr<SoundDecoder> OpenVorbisDecoder(const std::string& path) {
    return VorbisDecoder::Open(path);
}

std::unique_ptr<SoundDecoder> OpenOpusDecoder(const std::string& path) {
    return OpusFileDecoder::Open(path);
}
