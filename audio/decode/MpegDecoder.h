#pragma once

// MPEG audio through libmpg123, the decoder the mixer plays MP3 with, but driven here: the mixer
// tells a length from the decoder's estimate before any frame was counted.

#include "SoundDecoder.h"

struct mpg123_handle_struct;

class MpegDecoder final : public SoundDecoder {
public:
    // What the mixer takes for MPEG audio by its first bytes: an ID3v2 tag or a frame header.
    static bool LooksLikeMpeg(const unsigned char* head, std::size_t size);
    // Null when the decoder finds no audio in the file. Counts every frame first (a read of the
    // whole file, no decoding), so that the length is exact.
    static std::unique_ptr<MpegDecoder> Open(const std::string& path);
    ~MpegDecoder() override;

    SoundFormat Format() const override { return SoundFormat::Mpeg; }
    int Rate() const override { return rate; }
    int Channels() const override { return channels; }
    // Without the encoder's delay and padding: what decoding it gives, as the mixer plays it.
    std::int64_t Frames() const override { return frames; }
    std::size_t Read(std::int16_t* out, std::size_t count) override;
    bool Seek(std::int64_t frame) override;

private:
    explicit MpegDecoder(mpg123_handle_struct* decoder) : handle(decoder) {}
    mpg123_handle_struct* handle;
    int rate = 0;
    int channels = 0;
    std::int64_t frames = 0;
};
