#include "AudioClassStory.h"

#include "ScriptValues.h"

#include <tinyxml.h>

// Construction and destruction run no output operation: a subclass is not yet, or no longer,
// there to receive it.
AudioClassStoryT::AudioClassStoryT() {
    ClearStory();
    lastError.clear();
}

AudioClassStoryT::~AudioClassStoryT() {
    ClearStory();
    lastError.clear();
}

void AudioClassStoryT::Reset() {
    StopPlayback();
    ClearStory();
}

// Every handle is nulled in the same call that deletes the document they point into.
// inputText, storyTime, eventType and lastError survive a reset.
void AudioClassStoryT::ClearStory() {
    storyPath.clear();
    storyFolder.clear();
    fileVersion.clear();
    document.reset();
    eventStart = -1;
    eventFinish = -1;
    eventNode = nullptr;
    branchOpen = false;
    awaitingInput = false;
    storyNode = nullptr;
    optionsNode = nullptr;
    chapterNode = nullptr;
    mediaTrackNode = nullptr;
    savedChapterNode = nullptr;
    savedEventNode = nullptr;
    holdAfterBranch = false;
}

void AudioClassStoryT::SetLastError(std::string message) {
    lastError = std::move(message);
}

bool AudioClassStoryT::StopStory() {
    StopPlayback();
    return true;
}

std::string AudioClassStoryT::ResolveMediaPath(const std::string& name) const {
    return JoinMediaPath(storyFolder, name);
}

// The output operations do nothing until a subclass binds them.
bool AudioClassStoryT::OpenStoryTrack(std::string) {
    return false;
}
bool AudioClassStoryT::SeekStoryTrack(float) {
    return false;
}
bool AudioClassStoryT::PlayStoryTrack(bool) {
    return false;
}
void AudioClassStoryT::ClearKeyDisplay() {}
bool AudioClassStoryT::PlayAuxSound(std::string, bool) {
    return false;
}
bool AudioClassStoryT::OpenStartSound(std::string) {
    return false;
}
bool AudioClassStoryT::OpenEndSound(std::string) {
    return false;
}
bool AudioClassStoryT::OpenKeyPressSound(std::string) {
    return false;
}
void AudioClassStoryT::PlayStartSound() {}
void AudioClassStoryT::PlayEndSound() {}
void AudioClassStoryT::PlayKeyPressSound() {}
void AudioClassStoryT::StopPlayback() {}
