#pragma once

#include "engine/AudioClassStory.h"

#include <string>

class StoryChannels;

// The story object whose sound operations drive the five story channels. Bound after
// construction because the player owns both this object and the channels; while unbound (and
// during the base class's construction and destruction) the operations do nothing and the ones
// with a result return false. The key display and the story's stop concern whoever plays the
// story, not the channels: a subclass hears them, and an event sound that cannot play.
class AudioClassStoryBcbT : public AudioClassStoryT {
public:
    AudioClassStoryBcbT() = default;
    explicit AudioClassStoryBcbT(StoryChannels* boundChannels) : channels(boundChannels) {}
    // Null unbinds.
    void Bind(StoryChannels* boundChannels) { channels = boundChannels; }

protected:
    bool OpenStoryTrack(std::string path) override;
    bool SeekStoryTrack(float seconds) override;
    bool PlayStoryTrack(bool play) override;
    bool PlayAuxSound(std::string path, bool pauseStory) override;
    bool OpenStartSound(std::string path) override;
    bool OpenEndSound(std::string path) override;
    bool OpenKeyPressSound(std::string path) override;
    void PlayStartSound() override;
    void PlayEndSound() override;
    void PlayKeyPressSound() override;
    void StopPlayback() override;
    // A start, end or key-press sound could not play.
    virtual void EventSoundFailed() {}

private:
    StoryChannels* channels = nullptr; // not owned
};
