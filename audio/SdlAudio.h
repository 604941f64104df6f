#pragma once

#include "MediaChannel.h"
#include "StoryChannels.h"

#include <memory>

// The sound device, on SDL2 and SDL2_mixer: one per process, open for its life. The main track
// plays as the mixer's music (streamed); the five short-sound channels play decoded sounds on
// five reserved mixer channels. Without a usable sound device it says so once on stderr and
// plays on silently on SDL's dummy driver, with positions that still advance in real time.
//
// End reports arrive through `post`, which is called on the audio thread too; channels made
// here must be destroyed before the device.
class SdlAudio {
public:
    // Throws std::runtime_error when not even the silent driver can be opened, or when a second
    // device is made while one is open.
    explicit SdlAudio(PostToMainThread post);
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // True when playing silently because no sound device could be opened.
    bool Silent() const { return silent; }

    // The main track's channel; one at a time. Throws std::logic_error for a second one.
    std::unique_ptr<MediaChannel> NewMusicChannel();
    // A short-sound channel; at most five live at a time. Throws std::logic_error past that.
    std::unique_ptr<MediaChannel> NewSoundChannel();
    // The story's five channels: the main track and four short-sound channels.
    StoryChannels::Set NewChannelSet();
    // The player's own channel, for its cues and spoken help, beside the story's set: the
    // fifth short-sound channel. The same as NewSoundChannel, named for the one that is left.
    std::unique_ptr<MediaChannel> NewCueChannel();

private:
    PostToMainThread post;
    bool silent = false;
};
