#pragma once

// The kinds of SDL channel. Private to this folder: only SdlAudio makes them.

#include "MediaChannel.h"

#include <SDL2/SDL_mixer.h>

struct sonicStreamStruct;
class SoundDecoder;

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Opens a file for the mixer's loaders, which take ownership of it; null when it cannot be read
// or is too short to be any sound (the loaders leak such a source instead of closing it).
SDL_RWops* OpenSoundSource(const std::string& path);

// A short sound, by its content, not its extension: MPEG audio goes to `streamMpeg`, which says
// whether it took it; what it does not take the mixer decodes whole into `decoded`. False when
// neither could, or the file is refused unread (OpenSoundSource).
bool LoadShortSound(const std::string& path, const std::function<bool()>& streamMpeg,
                    Mix_Chunk*& decoded);

// The state machine both kinds share. Plays are numbered; the mixer's finished-hooks, which
// run on the audio thread (natural end) or inside a halt, only mark the play that was active
// as ended and post a request to settle it. The main thread settles: stopped at the end, one
// end report posted. Stop, seek and open mark nothing active before they halt, so the hook
// that their halt calls marks nothing, and they post their report themselves.
class SdlChannel : public MediaChannel {
public:
    bool Open(const std::string& path) final;
    bool Play() final;
    void Pause() final;
    void Stop() final;
    ChannelMode Mode() const final;
    int Position() const final;
    void SetPosition(int milliseconds) final;
    void SetVolume(int percent) final;
    int Length() const final;
    void Hush() final;

    // What the audio thread may touch.
    struct Shared {
        std::atomic<std::uint64_t> active{0};     // the play in progress, 0 for none
        std::atomic<std::uint64_t> ended{0};      // the last play that ended by itself
        std::atomic<std::int64_t> playedBytes{0}; // sound channels: bytes mixed of this play
        PostToMainThread post;
        std::weak_ptr<Shared> self;
        SdlChannel* owner = nullptr; // touched on the main thread only
    };
    // Called by the mixer's finished-hooks, on any thread.
    static void Finished(Shared* shared);

    // The mixer's device is opened again, which halts everything the mixer plays: before, with
    // that device already closed, a play in progress notes where it is; after, it starts again
    // from there, and a paused play starts again from where it paused when it is resumed.
    void BeforeReopen();
    void AfterReopen();
    // Whether the mixer's device plays this channel; false for one with a device of its own.
    virtual bool OnMixer() const { return true; }

protected:
    explicit SdlChannel(PostToMainThread post);
    // Quiets and unloads; for the derived destructors, while their members still live.
    void Shutdown();

    // Loads `path` in place of what was loaded; the length in ms, or -1 when unknown.
    // False when the file cannot be decoded; then nothing is loaded.
    virtual bool Load(const std::string& path, int& lengthMs) = 0;
    virtual void Unload() = 0;
    // Starts playing at `fromMs`; false when the mixer refuses.
    virtual bool Start(int fromMs) = 0;
    // Starts again a play paused at `pausedAtMs` whose device was closed meanwhile, from where
    // the mixer left it; false when the mixer refuses.
    virtual bool StartAgain(int pausedAtMs) { return Start(pausedAtMs); }
    virtual void PauseSound() = 0;
    virtual void ResumeSound() = 0;
    virtual void Halt() = 0;
    // Where a started play is now, in ms.
    virtual int PlayingPosition() const = 0;
    // Sets the mixer's volume (0..MIX_MAX_VOLUME) for what this channel plays.
    virtual void ApplyVolume(int mixerVolume) = 0;
    // The volume set, on the mixer's scale.
    int MixerVolume() const;

    std::shared_ptr<Shared> shared;

private:
    bool Ended() const;
    void Settle();
    void EndPlay(int positionMs);
    void PostReport();
    int Clamp(int milliseconds) const;
    // Opens the device that plays this channel, if it sleeps.
    void Wake();

    ChannelMode mode = ChannelMode::NoDevice;
    int length = -1;              // ms; -1 when the decoder cannot tell
    int stoppedAt = 0;            // ms, while stopped
    int pausedAt = 0;             // ms, while paused
    int volume = 100;             // percent
    int restartAt = -1;           // ms, while the mixer's device opens again; -1: nothing to start
    bool restartOnResume = false; // paused while the mixer's device opened again
    std::uint64_t playId = 0;
    static std::uint64_t lastPlayId;
};

class SoundStream;

// A short sound's samples in the mixer's format, as the audio thread reads them: decoded whole,
// or streamed, when only the first Ready() bytes are decoded yet.
struct ShortSound {
    const Uint8* data = nullptr;
    std::int64_t bytes = 0;        // the whole sound
    SoundStream* stream = nullptr; // set while it may still be decoding
    // Those of `stream` when there is one, else those of `decoded`.
    static ShortSound Of(SoundStream* stream, const Mix_Chunk* decoded);
    // How many bytes from the start can be read now; any thread.
    std::int64_t Ready() const;
    // Blocks until a play from `from` can begin without running into what is not decoded:
    // `lead` bytes past it, or the end.
    void DecodeAhead(std::int64_t from, std::int64_t lead) const;
};

// How much of a streamed sound is decoded past where a play starts, before it starts.
inline constexpr int streamStartLeadMs = 200;

// A sound played on one reserved mixer channel. Mixed bytes are counted for the position; a
// play from a position starts a chunk that begins at that offset into the sound.
//
// MPEG audio is streamed: decoded into a buffer on a thread of its own, the first part before
// Load returns, so that it sounds at once however long it is. The mixer plays a silent chunk of
// the sound's length, and an effect on the mixer channel puts in the samples decoded so far.
// Other content is decoded whole into memory by the mixer.
//
// A sound placed on the track starts where the main track's position stands when it starts,
// rather than at the start of the next buffer the mixer mixes: it is delayed into that buffer
// (sdl_device::TrackLeadBytes), by a silent chunk longer by the delay whose effect puts the
// sound in after it.
class ChunkPlayer {
public:
    ChunkPlayer(int mixerChannel, int frequency, int frameBytes);
    ~ChunkPlayer();
    ChunkPlayer(const ChunkPlayer&) = delete;
    ChunkPlayer& operator=(const ChunkPlayer&) = delete;

    bool Load(const std::string& path, int& lengthMs);
    void Unload();
    // Counts into `counter->playedBytes`, the delay included.
    bool Start(int fromMs, SdlChannel::Shared* counter, bool placedOnTrack = false);
    void Pause();
    void Resume();
    void Halt();
    int PlayingPosition(const SdlChannel::Shared& counter) const;
    // Holds for later plays on the mixer channel too.
    void SetVolume(int mixerVolume);
    int MixerChannel() const { return mixerChannel; }
    // The loaded sound's samples, for a play that is not the mixer's (sdl_stretch::StartPlaced).
    ShortSound Samples() const;
    std::int64_t BytesAt(int ms) const;
    int MsAt(std::int64_t bytes) const;

    // What the feeding effect reads on the audio thread. Written only while the mixer channel
    // is halted, before the effect is registered.
    struct Feed {
        SdlChannel::Shared* counter = nullptr;
        ShortSound sound;
        std::int64_t from = 0; // the sound's byte at the play's first; below 0 while delayed
    };

private:
    bool LoadStream(const std::string& path, int& lengthMs);
    // A silent chunk of `bytes`, as long as the sound and the longest delay at most.
    bool MapSilence(std::int64_t bytes);

    int mixerChannel;
    int frequency;              // frames per second
    int frameBytes;             // bytes per frame, all channels
    Mix_Chunk* sound = nullptr; // the whole decoded file, or silence as long as the stream; owned
    Mix_Chunk* tail = nullptr;  // a view into `sound` or `silence`; owned, not its buffer
    std::int64_t startBytes = 0;
    std::int64_t delayBytes = 0;         // of silence before the play's first byte of the sound
    std::unique_ptr<SoundStream> stream; // null unless streamed
    void* silence = nullptr; // zero pages, mapped: never written, so they take no memory
    std::size_t silenceBytes = 0;
    Feed feed;
};

// What the mixer had mixed of a play when it last mixed a buffer of it. Before the play's first
// buffer: none of it, as of when the play started, and the device's buffer; for the first
// buffer begins where the play starts, whenever it is mixed.
struct MixStamp {
    std::int64_t bytes = 0;  // of the track played, up to the end of that buffer
    std::int64_t atNs = 0;   // steady clock, when the buffer was mixed; 0: nothing to tell
    std::int64_t buffer = 0; // bytes in that buffer, as mixed
    double speed = 1.0;      // of the track in that buffer: track bytes per byte mixed
};

// How far the mixed output has moved on past the end of `last`, its last mixed buffer, at
// `nowNs`: with the clock, from none as the buffer is mixed to its whole length a buffer's time
// later, where it waits for the mixer's next buffer. In bytes of the mixer's format, as mixed
// (the track moves on by `last.speed` times as much).
std::int64_t LeadBytes(const MixStamp& last, std::int64_t nowNs, int bytesPerSecond);

// Where a play that started at `startMs` stands at `nowNs`, `last` being its last mixed buffer:
// the end of `last` and the lead past it. A sound started now is mixed from the start of the
// next buffer, where the track stands at the end of `last`, and a sound placed on the track
// (ChunkPlayer) is delayed into that buffer by the lead: it meets the track at this position.
// So the position runs up to a buffer ahead of what is mixed; the device's latency does not
// count, as everything mixed reaches the ear through it alike.
int PositionBetweenBuffers(int startMs, const MixStamp& last, std::int64_t nowNs,
                           int bytesPerSecond);

// A file decoded here (SoundDecoder), time-stretched with its pitch kept (Sonic) and converted to
// the mixer's format, for the mixer's music hook to mix (sdl_stretch). All but SetSpeed is
// touched by one thread at a time: the main thread while no voice plays it, the mixer's audio
// thread, under the mixer's lock, while one does.
//
// The track's position is what the device took, less what Sonic and the converter hold: each
// stretched frame stands for `speed` frames of the track, held within what Sonic can hold.
class StretchedSound {
public:
    static constexpr int deviceRate = 44100;
    static constexpr int deviceChannels = 2;
    static constexpr int deviceFrameBytes = 4;

    StretchedSound();
    ~StretchedSound();
    StretchedSound(const StretchedSound&) = delete;
    StretchedSound& operator=(const StretchedSound&) = delete;

    // False when the file is refused unread or no decoder takes it; then nothing is loaded.
    bool Load(const std::string& path);
    void Unload();
    int LengthMs() const;
    // The next Fill starts at `fromMs` of the track.
    bool Start(double fromMs);
    // Any thread; taken up by the next block stretched.
    bool SetSpeed(double speed);
    double Speed() const { return speed.load(); }
    // Up to `frames` frames of the mixer's format; fewer once the track has ended.
    int Fill(Sint16* out, int frames);
    // Frames of the track up to the last frame filled since Start, at the device's rate.
    std::int64_t TrackFramesMixed() const;
    // Where the track stands at the last frame filled, in ms of the track.
    double TrackMs() const;

private:
    void Stretch();
    void Drain();
    struct Mark {
        std::int64_t converted; // stretched frames given to the converter
        double track;           // the track's frame they end at
    };

    std::unique_ptr<SoundDecoder> decoder;
    sonicStreamStruct* stretcher = nullptr;
    SDL_AudioStream* converter = nullptr;
    int rate = 0;
    int channels = 0;
    std::int64_t frames = 0;
    int maxHeld = 0;
    std::atomic<double> speed{1.0};
    double nominal = 1.0; // the speed of what is being stretched
    double applied = 1.0; // Sonic's, leaning from `nominal` to keep the count true
    std::int64_t startFrame = 0;
    std::int64_t written = 0; // the track's frame after the last one given to Sonic
    double track = 0;         // the track's frame after the last one Sonic gave
    std::int64_t converted = 0;
    std::int64_t deviceOut = 0;
    std::int64_t trackMixed = 0;
    bool decoded = false;
    bool flushed = false;
    std::deque<Mark> marks;
    std::vector<std::int16_t> input;
    std::vector<std::int16_t> output;
};

// The main track, or the sound a choice plays: decoded here and stretched to the speed set
// (StretchedSound), mixed by the mixer's music hook as one of its voices (sdl_stretch).
//
// The position is not the decoder's, which runs ahead of what is mixed: the hook stamps how
// much of the track each buffer took and when, and PositionBetweenBuffers reads it.
class SdlMusicChannel : public SdlChannel {
public:
    SdlMusicChannel(PostToMainThread post, int voice, int frequency, int frameBytes);
    ~SdlMusicChannel() override;
    bool SetSpeed(double speed) override;
    // On the track's own stream (sdl_stretch::OnStream) rather than the mixer's device.
    bool OnMixer() const override;
    // The play in progress, or paused, goes on where it was on the road now taken: the track's
    // stream opened or was lost. On the mixer, its device is woken.
    void MoveRoad();

    // How far into the mixer's next buffer a sound started now meets the track, in bytes of
    // the mixer's format; 0 unless the track plays. Only with the mixer's lock held, so that
    // no buffer is mixed before the sound starts.
    std::int64_t LeadBytes() const;

    // Written on the audio thread after each mixed buffer, read on the main thread.
    struct MixClock {
        int bytesPerSecond = 0;
        // The last stamp, guarded by `sequence` (odd while it is written). Buffers mixed back
        // to back, as a device that asks for several at once has them, make one stamp.
        std::atomic<std::uint32_t> sequence{0};
        std::atomic<std::int64_t> bytes{0};
        std::atomic<std::int64_t> atNs{0};
        std::atomic<std::int64_t> buffer{0};
        std::atomic<double> speed{1.0};
        std::atomic<bool> mixed{false}; // a buffer of the play was, since the last Restart
        MixStamp Read() const;
        // After a buffer of `bufferBytes` that took the track to `trackBytes` at `speed`.
        void Write(std::int64_t trackBytes, double speed, std::int64_t bufferBytes);
        // The last stamp's time made now, as if its buffer had just been mixed: on resuming,
        // when the track goes on from its end. Only with the mixer's lock held.
        void Retime();
        // Forgets every stamp, for a play that starts now on a device of `deviceBuffer` bytes
        // (0: unknown); only while nothing of this channel is being mixed.
        void Restart(std::int64_t deviceBuffer, double speed);
    };

protected:
    bool Load(const std::string& path, int& lengthMs) override;
    void Unload() override;
    bool Start(int fromMs) override;
    // The position runs up to a buffer or two ahead of what the mixer has taken: the play goes
    // on from the end of what it took, as Mix_ResumeMusic would, and its position from
    // `pausedAtMs` once the play has caught up with it.
    bool StartAgain(int pausedAtMs) override;
    void PauseSound() override;
    void ResumeSound() override;
    void Halt() override;
    int PlayingPosition() const override;
    void ApplyVolume(int mixerVolume) override;

private:
    int voice;
    bool onStream = false; // where the play in progress, or paused, is mixed
    bool moving = false;   // to the other road: the position stays where it was
    StretchedSound sound;
    int startMs = 0;
    int bytesPerSecond;
    int bytesPerFrame;
    MixClock clock;
    mutable int furthestMs = 0; // a smaller buffer must not take the position back
};

// The voices of the mixer's music hook, which mixes the stretched sounds; main thread, with
// the mixer's lock held while its device is open. Where SDL plays through PulseAudio, the voices
// are mixed instead into the track's own stream (PulseTrackStream.h), which the server wakes for
// a few times a second: every change is written over what the stream holds from the first frame
// it can still reach, so that it is heard at once, and the positions and ends are those heard.
namespace sdl_stretch {
inline constexpr int trackVoice = 0;
inline constexpr int auxVoice = 1;
inline constexpr int voices = 2;
// Sets the hook; again after the mixer opens, which forgets it.
void Install();
// Opens the track's stream if SDL plays through PulseAudio; `lost` runs on the main thread
// (through `post`) if its server goes away. Closes it.
bool OpenStream(const PostToMainThread& post, std::function<void()> lost);
void CloseStream();
// Whether the voices are mixed into the track's stream.
bool OnStream();
// Where `voice`'s track is heard, in ms: where a sound started now meets it; on the stream only.
double HeardMs(int voice);
// The speed of a voice on the stream changed: heard at once.
void SpeedChanged();
// Whether `voice` has a play to mix.
bool Active(int voice);
// A short sound placed on the track, mixed into the track's stream from the frame where a sound
// started now meets the track: on mixer channel `slot`'s behalf, from byte `from`, counting
// nothing; SdlChannel::Finished(counter) once its end is heard. With the stream open only.
void StartPlaced(int slot, const ShortSound& sound, std::int64_t from, SdlChannel::Shared* counter);
void PausePlaced(int slot, bool paused);
void HaltPlaced(int slot);
void SetPlacedVolume(int slot, int mixerVolume);
// The byte of the sound heard where a sound started now meets the track.
std::int64_t PlacedBytes(int slot);
// Mixes `sound` from where it was started, counting into `clock` and calling
// SdlChannel::Finished(counter) on the audio thread once it has all been mixed.
void Start(int voice, StretchedSound* sound, SdlChannel::Shared* counter,
           SdlMusicChannel::MixClock* clock, bool onStream);
void Pause(int voice, bool paused, bool onStream);
void Halt(int voice, bool onStream);
void SetVolume(int voice, int mixerVolume, bool onStream);
int Volume(int voice);
} // namespace sdl_stretch

// A short sound on one reserved mixer channel. One placed on the track starts where the main
// track's position stands, as the sounds that the story's timeline starts must.
//
// Where the main track plays on its own stream (sdl_stretch::OnStream), a sound placed on the
// track is mixed into that stream instead, where it meets the track to the frame.
class SdlSoundChannel : public SdlChannel {
public:
    SdlSoundChannel(PostToMainThread post, int mixerChannel, int frequency, int frameBytes,
                    bool placedOnTrack = false);
    ~SdlSoundChannel() override;
    bool OnMixer() const override;

protected:
    bool Load(const std::string& path, int& lengthMs) override {
        return player.Load(path, lengthMs);
    }
    void Unload() override;
    bool Start(int fromMs) override;
    void PauseSound() override;
    void ResumeSound() override;
    void Halt() override;
    int PlayingPosition() const override;
    void ApplyVolume(int mixerVolume) override;

private:
    ChunkPlayer player;
    bool placed;
    bool onStream = false; // the play in progress, or paused, is on the track's stream
};

// A short sound that answers the listener at once. The mixer's device holds a buffer or two of
// what it has mixed, a large one while the main track plays, and a sound started there is heard
// only behind it; a device that has just opened plays its first buffer at once. So this channel
// is mixed on a device of its own, opened when a play starts or resumes and closed once nothing
// plays on it. Decoded as the mixer's short sounds are; the position counts the bytes mixed.
class QuickSoundChannel : public SdlChannel {
public:
    // `voice` is one of the quick device's sdl_hooks::soundChannels voices.
    QuickSoundChannel(PostToMainThread post, int voice, int frequency, int frameBytes);
    ~QuickSoundChannel() override;
    bool OnMixer() const override { return false; }

protected:
    bool Load(const std::string& path, int& lengthMs) override;
    void Unload() override;
    bool Start(int fromMs) override;
    void PauseSound() override;
    void ResumeSound() override;
    void Halt() override;
    int PlayingPosition() const override;
    void ApplyVolume(int mixerVolume) override;

private:
    std::int64_t BytesAt(int ms) const;
    int MsAt(std::int64_t bytes) const;

    int voice;
    int frequency;                       // frames per second
    int frameBytes;                      // bytes per frame, all channels
    Mix_Chunk* sound = nullptr;          // decoded whole, unless streamed; owned
    std::unique_ptr<SoundStream> stream; // MPEG audio, decoded on a thread of its own
    std::int64_t startBytes = 0;
};

// The quick device's voices, one per QuickSoundChannel; main thread. The device opens when a
// voice starts or resumes, on SDL's first device number, which the mixer never takes.
namespace sdl_quick {
// Plays `sound` from byte `from`, counting the bytes mixed into `counter->playedBytes` and
// calling SdlChannel::Finished(counter) on the device's thread once the sound is all mixed.
bool Start(int voice, const ShortSound& sound, std::int64_t from, SdlChannel::Shared* counter);
void Pause(int voice);
bool Resume(int voice);
void Halt(int voice);
void SetVolume(int voice, int mixerVolume);
int Volume(int voice);
// True while some voice plays, not paused.
bool Busy();
// Closes the device once what it holds has played; nothing must be playing.
void Close();
// Whether its own device is open.
bool IsOpen();
// Whether the voices are mixed into the mixer's output instead, where SDL's driver opens one
// device at a time; the mixer's device must then stay open while they play.
bool OnMixer();
// After the mixer's device opened again.
void MixerReopened();
// After the mixer's device opened on another driver: voices still playing go on there.
void DriverChanged();
// Called with each buffer its own device mixes, on that device's thread; for measurements.
// Null: none.
using MixObserver = void (*)(void* argument, Uint8* stream, int bytes);
void SetObserver(MixObserver observer, void* argument);
} // namespace sdl_quick

// The mixer's device sleeps, closed and costing nothing, while no channel it mixes plays, and
// opens again when one starts: with a large buffer for the main track, a small one otherwise.
namespace sdl_device {
// Before `channel` starts or resumes a play on the mixer.
void Wake(SdlChannel& channel);
// A channel stopped or paused: once the running handler has returned, each device on which
// nothing plays any more is closed.
void Quieted();
// A play stopped or paused that the listener must hear stop at once: once the running handler
// has returned, if nothing plays on the mixer's device any more, what it still holds unheard is
// dropped; at once, if nothing plays on it now.
void Hush();
// The same, but only once the running handler has returned: a stop that a new play follows
// is not hushed.
void HushIfQuiet();
// Opens the mixer's device, if it sleeps, to mix the quick voices.
void WakeForQuickVoices();
// The lock of the mixer's device while it is open, which its mixing holds.
void LockMixer();
void UnlockMixer();
// SdlMusicChannel::LeadBytes of the main track's channel, 0 without one; with the lock held.
std::int64_t TrackLeadBytes();
// Frames per buffer of the mixer's device; 0 while it sleeps.
int BufferFrames();
} // namespace sdl_device

// The hooks are global in the mixer; these route them to the channels.
namespace sdl_hooks {
inline constexpr int soundChannels = 5; // mixer channels 0..4
inline constexpr int mixerChannels = soundChannels;
void SetMusicTarget(SdlChannel::Shared* shared);
void SetSoundTarget(int mixerChannel, SdlChannel::Shared* shared);
void Install();
void Remove();
} // namespace sdl_hooks
