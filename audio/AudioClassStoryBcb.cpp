/*
 * Each story operation is forwarded to the bound channels only while they are bound. The && tests
 * the pointer before the call, so an unbound object answers false without touching anything. Event
 * sounds return no result, so when bound channels refuse one, that refusal becomes a call to
 * EventSoundFailed for a subclass to hear.
 */
#include "AudioClassStoryBcb.h"

#include "StoryChannels.h"

#include <utility>

bool AudioClassStoryBcbT::OpenStoryTrack(std::string path) {
    return channels && channels->OpenStoryTrack(std::move(path));
}

bool AudioClassStoryBcbT::SeekStoryTrack(float seconds) {
    return channels && channels->SeekStoryTrack(seconds);
}

bool AudioClassStoryBcbT::PlayStoryTrack(bool play) {
    return channels && channels->PlayStoryTrack(play);
}

bool AudioClassStoryBcbT::PlayAuxSound(std::string path, bool pauseStory) {
    return channels && channels->PlayAuxSound(std::move(path), pauseStory);
}

bool AudioClassStoryBcbT::OpenStartSound(std::string path) {
    return channels && channels->OpenStartSound(std::move(path));
}

bool AudioClassStoryBcbT::OpenEndSound(std::string path) {
    return channels && channels->OpenEndSound(std::move(path));
}

bool AudioClassStoryBcbT::OpenKeyPressSound(std::string path) {
    return channels && channels->OpenKeyPressSound(std::move(path));
}

// Being unbound is not counted as a failure. Only bound channels that refuse the sound call
// EventSoundFailed.
void AudioClassStoryBcbT::PlayStartSound() {
    if (channels && !channels->PlayStartSound())
        EventSoundFailed();
}

void AudioClassStoryBcbT::PlayEndSound() {
    if (channels && !channels->PlayEndSound())
        EventSoundFailed();
}

void AudioClassStoryBcbT::PlayKeyPressSound() {
    if (channels && !channels->PlayKeyPressSound())
        EventSoundFailed();
}

void AudioClassStoryBcbT::StopPlayback() {
    if (channels)
        channels->StopPlayback();
}
