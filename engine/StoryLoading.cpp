/*
 * Loads a story script and walks it to the first chapter's audio. Load builds the XML document and
 * records the script's path and folder. CheckStory then requires a story element with options and
 * a fileversion, and opens the three event sounds named in the options. StartFirstChapter picks
 * the first chapter, and StartChapter finds that chapter's media track, makes its first event
 * current, opens the track and plays it from 0; the timeline also calls StartChapter when it moves
 * on to a later chapter. ReadEventWindow turns the current event's texts into its time window and
 * type.
 */
#include "AudioClassStory.h"

#include "ScriptFile.h"
#include "ScriptValues.h"
#include "ScriptVocabulary.h"

#include <new>
#include <tinyxml.h>

bool AudioClassStoryT::Load(std::string path) {
    Reset();
    document.reset(new (std::nothrow) TiXmlDocument(path.c_str()));
    // The nothrow new gives null instead of throwing when allocation fails, and that is the case
    // reported here.
    if (!document) {
        SetLastError("failed to create xml doc from file '" + path + "'.");
        return false;
    }
    if (const std::string failure = LoadScriptDocument(*document, path); !failure.empty()) {
        // The failed document stays until the next reset, like a loaded one.
        SetLastError("failed to create xml doc from file '" + path + "' (" + failure + ").");
        return false;
    }
    storyPath = path;
    storyFolder = FolderOf(path);
    if (!CheckStory(document.get())) {
        Reset(); // keeps lastError
        return false;
    }
    return true;
}

bool AudioClassStoryT::CheckStory(TiXmlDocument* doc) {
    storyNode = doc->FirstChildElement(vocab::story);
    if (storyNode == nullptr) {
        SetLastError("story node not found in xml file");
        return false;
    }
    optionsNode = storyNode->FirstChildElement(vocab::options);
    if (optionsNode == nullptr) {
        SetLastError("options node not found in xml file");
        return false;
    }
    // Before the version test on purpose: a script that fails it has still handed its sounds
    // to the channels, which keep them.
    OpenEventSounds();
    fileVersion = AttributeText(storyNode, vocab::fileversion);
    if (fileVersion.empty()) {
        SetLastError("fileversion attribute not found in xml file");
        return false;
    }
    return true;
}

bool AudioClassStoryT::OpenEventSounds() {
    OpenStartSound(ResolveMediaPath(ChildText(optionsNode, vocab::eventStartSound)));
    OpenEndSound(ResolveMediaPath(ChildText(optionsNode, vocab::eventEndSound)));
    OpenKeyPressSound(ResolveMediaPath(ChildText(optionsNode, vocab::eventKeyPressSound)));
    return true;
}

bool AudioClassStoryT::StartFirstChapter() {
    if (!FindFirstChapter()) {
        return false;
    }
    return StartChapter();
}

bool AudioClassStoryT::FindFirstChapter() {
    // Without a story node, chapterNode becomes null and gives the same error as a story that has
    // no chapters.
    chapterNode = storyNode != nullptr ? storyNode->FirstChildElement(vocab::chapter) : nullptr;
    if (chapterNode == nullptr) {
        SetLastError("chapter node not found in xml file");
        return false;
    }
    return true;
}

bool AudioClassStoryT::StartChapter() {
    if (!FindMediaTrack()) {
        return false;
    }
    // FirstEvent runs before the audio is opened, so if opening fails, the story still stands at
    // the new chapter's first event with its window read.
    FirstEvent();
    if (!OpenChapterAudio()) {
        return false;
    }
    SeekStoryTrack(0);
    PlayStoryTrack(true);
    return true;
}

bool AudioClassStoryT::FindMediaTrack() {
    if (chapterNode == nullptr) {
        return false;
    }
    mediaTrackNode = chapterNode->FirstChildElement(vocab::mediatrack);
    if (mediaTrackNode == nullptr) {
        SetLastError("mediatrack node not found in xml file under chapter node");
        return false;
    }
    return true;
}

bool AudioClassStoryT::OpenChapterAudio() {
    const std::string trackName = ChildText(mediaTrackNode, vocab::audiofile);
    if (trackName.empty()) {
        SetLastError("Mp3 media file is not specifued");
        return false;
    }
    const std::string file = ResolveMediaPath(trackName);
    if (!OpenStoryTrack(file)) {
        SetLastError("Failed to load media file '" + file + "'.");
        return false;
    }
    return true;
}

void AudioClassStoryT::FirstEvent() {
    eventNode = chapterNode != nullptr ? chapterNode->FirstChildElement(vocab::event) : nullptr;
    ReadEventWindow();
}

void AudioClassStoryT::ReadEventWindow() {
    eventStart = 0;
    eventFinish = 0;
    // With no event, start and finish read 0, but the type and both branch flags are left as they
    // were; Tick tests eventNode before acting on any of them.
    if (eventNode == nullptr) {
        return;
    }
    // A missing timestart reads 0, so the event begins at the next tick. A timefinish of "pause"
    // or none reads 0, which is not above pauseThreshold, so such a branch waits for a key.
    eventStart = ParseTime(ChildText(eventNode, vocab::timestart));
    eventFinish = ParseTime(ChildText(eventNode, vocab::timefinish));
    eventType = ChildText(eventNode, vocab::type);
    // A newly current event has not begun yet, so a jump through JumpToEvent drops any branch that
    // was left open when it moved.
    branchOpen = false;
    awaitingInput = false;
}
