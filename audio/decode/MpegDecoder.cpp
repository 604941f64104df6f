#include "MpegDecoder.h"

#include <mpg123.h>

#include <cstring>
#include <mutex>

bool MpegDecoder::LooksLikeMpeg(const unsigned char* head, std::size_t size) {
    if (size >= 3 && std::memcmp(head, "ID3", 3) == 0)
        return true;
    if (size < 3 || head[0] != 0xFF || (head[1] & 0xE0) != 0xE0)
        return false;
    const int version = (head[1] >> 3) & 3;
    const int layer = (head[1] >> 1) & 3;
    const int bitrate = head[2] >> 4;
    const int rateIndex = (head[2] >> 2) & 3;
    return version != 1 && layer != 0 && bitrate != 15 && rateIndex != 3;
}

std::unique_ptr<MpegDecoder> MpegDecoder::Open(const std::string& path) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });
    int error = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (!handle)
        return nullptr;
    std::unique_ptr<MpegDecoder> file(new MpegDecoder(handle));
    // Gapless, as the mixer plays MP3 music: the encoder's delay and padding are not heard.
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    // One encoding at the file's own rate and channels; a device's format is reached later.
    mpg123_format_none(handle);
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(handle, path.c_str()) != MPG123_OK)
        return nullptr;
    long frameRate = 0;
    int encoding = 0;
    if (mpg123_getformat(handle, &frameRate, &file->channels, &encoding) != MPG123_OK ||
        frameRate <= 0 || file->channels <= 0)
        return nullptr;
    file->rate = static_cast<int>(frameRate);
    // Without a scan the length is guessed from the first frame and the file's size.
    if (mpg123_scan(handle) != MPG123_OK)
        return nullptr;
    const off_t length = mpg123_length(handle);
    if (length <= 0)
        return nullptr;
    file->frames = length;
    return file;
}

MpegDecoder::~MpegDecoder() {
    mpg123_close(handle);
    mpg123_delete(handle);
}

std::size_t MpegDecoder::Read(std::int16_t* out, std::size_t count) {
    const std::size_t frameBytes = sizeof(std::int16_t) * static_cast<std::size_t>(channels);
    for (;;) {
        std::size_t done = 0;
        const int result = mpg123_read(handle, out, count * frameBytes, &done);
        if (done > 0)
            return done / frameBytes;
        // The format was fixed before the first frame; a later change announces itself once
        // with no samples.
        if (result != MPG123_NEW_FORMAT)
            return 0;
    }
}

bool MpegDecoder::Seek(std::int64_t frame) {
    return frame >= 0 && frame <= frames &&
           mpg123_seek(handle, static_cast<off_t>(frame), SEEK_SET) == frame;
}
