#pragma once

#include "MediaChannel.h"
#include "SoundDevice.h"
#include "StoryChannels.h"

#include <memory>

// The sound device, on SDL2 and SDL2_mixer: one per process. The main track plays as the mixer's
// music (streamed); the short-sound channels play decoded sounds on reserved mixer channels,
// but for the story's key-press sound and the player's cues, which play on a device of their own
// so that they answer the key at once. Without a usable sound device it says so once on stderr
// and plays on silently on SDL's dummy driver, with positions that still advance in real time,
// and tries the real drivers again each time the device wakes for a sound and every two seconds,
// until one opens. A device lost while open (the sound server gone) is found within two seconds
// and played on silently the same way.
//
// What playing costs is nearly all the sound server waking for each buffer, so the devices are
// open only while something plays on them: each closes once the handler that left it silent has
// returned, and opens again when a play starts. The mixer's device opens with a large buffer
// for the main track and a small one for short sounds alone; the key-press sound's device has
// a small buffer. A device that has just opened plays its first buffer at once.
//
// End reports arrive through `post`, which is called on the audio thread too; channels made
// here must be destroyed before the device.
class SdlAudio : public SoundDevice {
public:
    // Throws std::runtime_error when not even the silent driver can be opened, or when a second
    // device is made while one is open.
    explicit SdlAudio(PostToMainThread post);
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // True when playing silently because no sound device could be opened.
    bool Silent() const;
    // Reported through `post`; at once when the device is silent already.
    void SetHeardReport(HeardReport report) override;
    // Frames per buffer of the mixer's device; 0 while it is closed.
    int MixerBufferFrames() const;
    // Whether the key-press sound's device is open.
    bool QuickDeviceOpen() const;
    // For measurements: `observer` sees each buffer the key-press sound's device mixes, on that
    // device's thread, as the mixer's post-mix hook sees the mixer's. Null removes it.
    using QuickMixObserver = void (*)(void* argument, unsigned char* stream, int bytes);
    static void ObserveQuickMix(QuickMixObserver observer, void* argument);

    // The main track's channel; one at a time. Throws std::logic_error for a second one.
    std::unique_ptr<MediaChannel> NewMusicChannel();
    // The sound a choice plays, which follows the speed as the main track does; one at a time.
    // Throws std::logic_error for a second one.
    std::unique_ptr<MediaChannel> NewAuxChannel();
    // A short-sound channel; at most five live at a time. Throws std::logic_error past that.
    std::unique_ptr<MediaChannel> NewSoundChannel();
    // The story's five channels: the main track and four short-sound channels, the key-press
    // sound's a quick one.
    StoryChannels::Set NewChannelSet();
    // The player's own channel, for its cues and spoken help, beside the story's set: the
    // fifth short-sound channel, a quick one, so that a cue answers its key at once.
    std::unique_ptr<MediaChannel> NewCueChannel();
    // A short-sound channel on the key-press sound's device; one of the five.
    std::unique_ptr<MediaChannel> NewQuickChannel();

private:
    PostToMainThread post;
};
