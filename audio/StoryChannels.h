#pragma once

#include "MediaChannel.h"

#include <functional>
#include <memory>
#include <string>

// The five channels and the functions that drive them: the story's sound operations carried
// out on them, the aux pause of the main track, and stopping everything. It knows nothing of
// who plays the story: what the listener sees or hears besides the channels (the key display,
// a beep for a sound that cannot play, the story's end) is the story's and the player's.
// Everything here runs on the main thread. The channels' end reports must come through the
// main thread's queue, never inside one of these calls.
class StoryChannels {
public:
    struct Set {
        std::unique_ptr<MediaChannel> mediaPlayer;    // main track
        std::unique_ptr<MediaChannel> mediaPlayerAux; // aux: play actions, welcome, previews
        std::unique_ptr<MediaChannel> mediaPlayerStartEvent;
        std::unique_ptr<MediaChannel> mediaPlayerEndEvent;
        std::unique_ptr<MediaChannel> mediaPlayerKeyPress;
    };
    // Takes the channels and routes the end reports of the aux and the three event channels
    // to MediaPlayerAuxNotify; the main track's end report goes nowhere.
    explicit StoryChannels(Set channels);
    ~StoryChannels();
    StoryChannels(const StoryChannels&) = delete;
    StoryChannels& operator=(const StoryChannels&) = delete;

    // The story's sound operations.
    bool OpenStoryTrack(std::string path);
    // Moves a loaded main track to trunc(seconds x 1000) ms, stopped there. Always true.
    bool SeekStoryTrack(float seconds);
    // Plays or pauses the main track and clears auxPausedStory. Always true.
    // Throws std::runtime_error("No MCI device open") for play on a main track without device.
    bool PlayStoryTrack(bool play);
    bool PlayAuxSound(std::string path, bool pauseStory);
    bool OpenStartSound(std::string path);
    bool OpenEndSound(std::string path);
    bool OpenKeyPressSound(std::string path);
    // False when their channel cannot play (nothing loaded, or the device refused).
    bool PlayStartSound();
    bool PlayEndSound();
    bool PlayKeyPressSound();
    // Stops the main track where it stands.
    void StopPlayback();

    // Stops a playing or paused channel, keeping its file and position; clears auxPausedStory.
    void StopChannel(MediaChannel& player);
    // Stops the channel, then loads the file at `path` (see FindMediaFile for paths written on
    // other systems). A missing file gives false and leaves the old file loaded; a file that
    // cannot be opened gives false and leaves the channel without a device.
    bool OpenChannelFile(MediaChannel& player, const std::string& path);
    // Stops all five channels and clears auxPausedStory.
    void StopAllChannels();
    // End report of the aux and the three event channels: resumes a main track paused for an
    // aux sound, whichever channel reported and however its play ended.
    void MediaPlayerAuxNotify();
    // Called after each end report of the four short-sound channels has been handled, when the
    // story may move again; one, set by whoever plays the story.
    void SetAfterEndReport(std::function<void()> call) { afterEndReport = std::move(call); }
    // While held, an end report that would resume the main track waits; releasing delivers it.
    // For the listener's pause, which must not be undone by a sound that ended just before it.
    void HoldEndReports(bool hold);

    MediaChannel& MediaPlayer() { return *set.mediaPlayer; }
    const MediaChannel& MediaPlayer() const { return *set.mediaPlayer; }
    MediaChannel& MediaPlayerAux() { return *set.mediaPlayerAux; }
    MediaChannel& MediaPlayerStartEvent() { return *set.mediaPlayerStartEvent; }
    MediaChannel& MediaPlayerEndEvent() { return *set.mediaPlayerEndEvent; }
    MediaChannel& MediaPlayerKeyPress() { return *set.mediaPlayerKeyPress; }

    bool auxPausedStory = false; // the main track is paused for an aux sound

private:
    bool PlayEventSound(MediaChannel& player);

    Set set;
    std::function<void()> afterEndReport;
    bool holdReports = false;
    bool reportHeld = false;
};
