#pragma once

#include "engine/AudioClassStory.h"

#include <string>

class StoryChannels;

// The player's story object: its twelve output operations drive the window's channels.
// Bound after construction because the window owns both this object and the channels; while
// unbound (and during the base class's construction and destruction) the operations do
// nothing and the ones with a result return false.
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
    void ClearKeyDisplay() override;
    bool PlayAuxSound(std::string path, bool pauseStory) override;
    bool OpenStartSound(std::string path) override;
    bool OpenEndSound(std::string path) override;
    bool OpenKeyPressSound(std::string path) override;
    void PlayStartSound() override;
    void PlayEndSound() override;
    void PlayKeyPressSound() override;
    void StopPlayback() override;

private:
    StoryChannels* channels = nullptr; // not owned
};
