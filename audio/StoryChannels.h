#pragma once

#include "MediaChannel.h"

#include <memory>
#include <string>

// What the channel functions need of the window: its idle state, its key display, its beep.
class ChannelWindow {
public:
    virtual ~ChannelWindow() = default;
    virtual void ShowIdleButtons() = 0; // ButtonPlay enabled, ButtonStop disabled
    virtual void ClearKeyDisplay() = 0; // LabelKey caption ""
    virtual void Beep() = 0;
};

// The five channels and the functions that drive them: the story's output operations as the
// window carries them out, the aux pause of the main track, and stopping everything.
// Owned by the window; testable with simulated channels and a fake ChannelWindow. Everything
// here runs on the main thread. The channels' end reports must come through the main thread's
// queue, never inside one of these calls.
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
    // to MediaPlayerAuxNotify; the main track's end report goes nowhere. `window` must outlive
    // this object.
    StoryChannels(Set channels, ChannelWindow& window);
    ~StoryChannels();
    StoryChannels(const StoryChannels&) = delete;
    StoryChannels& operator=(const StoryChannels&) = delete;

    // The twelve output operations of the story, as the window carries them out.
    bool OpenStoryTrack(std::string path);
    // Moves a loaded main track to trunc(seconds x 1000) ms, stopped there. Always true.
    bool SeekStoryTrack(float seconds);
    // Plays or pauses the main track and clears auxPausedStory. Always true.
    // Throws std::runtime_error("No MCI device open") for play on a main track without device.
    bool PlayStoryTrack(bool play);
    void ClearKeyDisplay();
    bool PlayAuxSound(std::string path, bool pauseStory);
    bool OpenStartSound(std::string path);
    bool OpenEndSound(std::string path);
    bool OpenKeyPressSound(std::string path);
    // These three beep instead when their channel cannot play.
    void PlayStartSound();
    void PlayEndSound();
    void PlayKeyPressSound();
    void StopPlayback();

    // Stops a playing or paused channel, keeping its file and position; clears auxPausedStory.
    void StopChannel(MediaChannel& player);
    // Stops the channel, then loads the file at `path` (see FindMediaFile for paths written on
    // other systems). A missing file gives false and leaves the old file loaded; a file that
    // cannot be opened gives false and leaves the channel without a device.
    bool OpenChannelFile(MediaChannel& player, const std::string& path);
    // Stops all five channels, clears auxPausedStory and shows the idle buttons.
    void StopAllChannels();
    // End report of the aux and the three event channels: resumes a main track paused for an
    // aux sound, whichever channel reported and however its play ended.
    void MediaPlayerAuxNotify();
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
    void PlayEventSound(MediaChannel& player);

    Set set;
    ChannelWindow& window;
    bool holdReports = false;
    bool reportHeld = false;
};
