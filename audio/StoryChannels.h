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
// Owned by the window; testable with simulated channels and a fake ChannelWindow.
class StoryChannels {
public:
    struct Set {
        std::unique_ptr<MediaChannel> mediaPlayer;      // main track
        std::unique_ptr<MediaChannel> mediaPlayerAux;   // aux: play actions, welcome, previews
        std::unique_ptr<MediaChannel> mediaPlayerStartEvent;
        std::unique_ptr<MediaChannel> mediaPlayerEndEvent;
        std::unique_ptr<MediaChannel> mediaPlayerKeyPress;
    };
    StoryChannels(Set channels, ChannelWindow& window);

    // The twelve output operations of the story, as the window carries them out.
    bool OpenStoryTrack(std::string path);
    bool SeekStoryTrack(float seconds);
    bool PlayStoryTrack(bool play);
    void ClearKeyDisplay();
    bool PlayAuxSound(std::string path, bool pauseStory);
    bool OpenStartSound(std::string path);
    bool OpenEndSound(std::string path);
    bool OpenKeyPressSound(std::string path);
    void PlayStartSound();
    void PlayEndSound();
    void PlayKeyPressSound();
    void StopPlayback();

    void StopChannel(MediaChannel& player);
    bool OpenChannelFile(MediaChannel& player, const std::string& path);
    void StopAllChannels();
    // End report of the aux and the three event channels.
    void MediaPlayerAuxNotify();

    MediaChannel& MediaPlayer() { return *set.mediaPlayer; }
    MediaChannel& MediaPlayerAux() { return *set.mediaPlayerAux; }
    MediaChannel& MediaPlayerStartEvent() { return *set.mediaPlayerStartEvent; }
    MediaChannel& MediaPlayerEndEvent() { return *set.mediaPlayerEndEvent; }
    MediaChannel& MediaPlayerKeyPress() { return *set.mediaPlayerKeyPress; }

    bool auxPausedStory = false; // the main track is paused for an aux sound

private:
    Set set;
    ChannelWindow& window;
};
