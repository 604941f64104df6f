// FLAC through libFLAC, the library the mixer plays it with. Its length is the sample count the
// stream's header gives, as the mixer counts it; a header that gives none (a stream written
// without knowing its end) is counted by decoding it, since the mixer plays it to its end.

#include "SoundDecoder.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

// Decodes FLAC to interleaved 16-bit frames. libFLAC pushes each decoded block into Write, which
// appends it to `pending`. Read copies out of `pending` and asks for one more block when it runs
// dry, never handing out frames past `frames`.
class FlacDecoder final : public SoundDecoder {
public:
    // The decoder is passed as client data so the static callbacks reach it. A zero total from
    // STREAMINFO means the length is unknown, so it is counted by decoding. Every early return
    // destroys the decoder.
    static std::unique_ptr<SoundDecoder> Open(const std::string& path) {
        FLAC__StreamDecoder* handle = FLAC__stream_decoder_new();
        if (!handle)
            return nullptr;
        std::unique_ptr<FlacDecoder> decoder(new FlacDecoder(handle));
        if (FLAC__stream_decoder_init_file(handle, path.c_str(), &FlacDecoder::Write,
                                           &FlacDecoder::Metadata, &FlacDecoder::Error,
                                           decoder.get()) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            return nullptr;
        decoder->initialised = true;
        if (!FLAC__stream_decoder_process_until_end_of_metadata(handle) || !decoder->haveInfo ||
            decoder->failed)
            return nullptr;
        if (decoder->frames == 0 && !decoder->CountByDecoding())
            return nullptr;
        return decoder;
    }
    // finish belongs only after a successful init; delete frees the handle either way.
    ~FlacDecoder() override {
        if (initialised)
            FLAC__stream_decoder_finish(handle);
        FLAC__stream_decoder_delete(handle);
    }

    SoundFormat Format() const override { return SoundFormat::Flac; }
    int Rate() const override { return rate; }
    int Channels() const override { return channels; }
    std::int64_t Frames() const override { return frames; }
    std::size_t Read(std::int16_t* out, std::size_t count) override {
        std::size_t done = 0;
        while (done < count && next < frames) {
            // pendingAt reaching the buffer's size in frames means it is drained. At the start
            // both are 0, so the first pass decodes a block.
            if (pendingAt == pending.size() / static_cast<std::size_t>(channels)) {
                pending.clear();
                pendingAt = 0;
                // A call that yields no samples, as at the end of the stream, ends the read short.
                if (!FLAC__stream_decoder_process_single(handle) || failed || pending.empty())
                    break;
            }
            // The smallest of what the caller still wants, what the block still holds, and what
            // remains before `frames`. For example, 4096 asked, 1152 left in the block and 500 to
            // the end gives 500.
            const std::size_t take =
                std::min<std::size_t>({count - done, pending.size() / channels - pendingAt,
                                       static_cast<std::size_t>(frames - next)});
            std::copy_n(pending.begin() + static_cast<std::ptrdiff_t>(pendingAt * channels),
                        take * channels, out + done * channels);
            pendingAt += take;
            done += take;
            next += static_cast<std::int64_t>(take);
        }
        return done;
    }
    // Seeking to exactly `frames` is done without the library: next equals frames, so Read then
    // returns 0.
    bool Seek(std::int64_t frame) override {
        if (frame < 0 || frame > frames)
            return false;
        pending.clear();
        pendingAt = 0;
        if (frame == frames) {
            next = frame;
            return true;
        }
        // The decoder hands the frame it lands in to Write, from the sample sought.
        if (!FLAC__stream_decoder_seek_absolute(handle, static_cast<FLAC__uint64>(frame))) {
            // libFLAC needs a flush after a failed seek before it decodes again; next keeps its
            // old value.
            FLAC__stream_decoder_flush(handle);
            return false;
        }
        next = frame;
        return true;
    }

private:
    explicit FlacDecoder(FLAC__StreamDecoder* decoder) : handle(decoder) {}

    // Decodes every block to count its frames, dropping the samples. It then resets and rereads
    // the metadata so that Read starts at frame 0; Metadata ignores the repeated STREAMINFO
    // because haveInfo is set. A stream that decodes to no frames fails Open.
    bool CountByDecoding() {
        std::int64_t counted = 0;
        frames = INT64_MAX;
        while (FLAC__stream_decoder_get_state(handle) != FLAC__STREAM_DECODER_END_OF_STREAM) {
            if (!FLAC__stream_decoder_process_single(handle) || failed)
                return false;
            counted += static_cast<std::int64_t>(pending.size()) / channels;
            pending.clear();
        }
        frames = counted;
        return counted > 0 && FLAC__stream_decoder_reset(handle) &&
               FLAC__stream_decoder_process_until_end_of_metadata(handle);
    }

    // Aborts on a block whose channel count or bit depth differs from STREAMINFO, as `pending` is
    // read in frames of `channels` samples. Samples are scaled to 16 bits: 24-bit 0x123456 shifts
    // right by 8 to 0x1234, and 8-bit 100 is multiplied by 256 to 25600. Multiplying keeps
    // negative samples well defined where a left shift would not be.
    static FLAC__StreamDecoderWriteStatus Write(const FLAC__StreamDecoder*,
                                                const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* self) {
        auto* decoder = static_cast<FlacDecoder*>(self);
        const unsigned blockChannels = frame->header.channels;
        if (static_cast<int>(blockChannels) != decoder->channels ||
            frame->header.bits_per_sample != static_cast<unsigned>(decoder->bits)) {
            decoder->failed = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        const int shift = decoder->bits - 16;
        for (unsigned i = 0; i < frame->header.blocksize; ++i) {
            for (unsigned c = 0; c < blockChannels; ++c) {
                const FLAC__int32 sample = buffer[c][i];
                decoder->pending.push_back(static_cast<std::int16_t>(
                    shift >= 0 ? sample >> shift : sample * (1 << -shift)));
            }
        }
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    // Only the first STREAMINFO is taken. One with a zero or out-of-int rate, no channels, or a
    // total too large for int64 is ignored, leaving haveInfo false so that Open fails.
    static void Metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata,
                         void* self) {
        auto* decoder = static_cast<FlacDecoder*>(self);
        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO || decoder->haveInfo)
            return;
        const auto& info = metadata->data.stream_info;
        if (info.sample_rate == 0 || info.sample_rate > INT_MAX || info.channels == 0 ||
            info.total_samples > INT64_MAX)
            return;
        decoder->haveInfo = true;
        decoder->rate = static_cast<int>(info.sample_rate);
        decoder->channels = static_cast<int>(info.channels);
        decoder->bits = static_cast<int>(info.bits_per_sample);
        decoder->frames = static_cast<std::int64_t>(info.total_samples);
    }
    static void Error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {
        // A damaged frame is skipped by the decoder, which goes on at the next one.
    }

    FLAC__StreamDecoder* handle;
    bool initialised = false;
    bool haveInfo = false;
    bool failed = false;
    int rate = 0;
    int channels = 0;
    int bits = 0;
    std::int64_t frames = 0;
    std::int64_t next = 0;
    std::vector<std::int16_t> pending; // decoded, interleaved, from pendingAt on not yet read
    std::size_t pendingAt = 0;         // in frames
};

} // namespace

std::unique_ptr<SoundDecoder> OpenFlacDecoder(const std::string& path) {
    return FlacDecoder::Open(path);
}
