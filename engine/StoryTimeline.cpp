#include "AudioClassStory.h"

#include "ScriptVocabulary.h"

#include <tinyxml.h>

// Flags and the current event are read afresh at each step: what one step did decides the
// next. At most one event begins per tick, so events sharing a start time act one per tick.
void AudioClassStoryT::Tick() {
    if (awaitingInput) {
        return;
    }
    if (!branchOpen && eventNode != nullptr && storyTime >= eventStart) {
        BeginEvent();
    }
    if (awaitingInput) {
        return;
    }
    if (branchOpen && eventNode != nullptr && storyTime >= eventFinish) {
        EndBranch(true);
    }
}

// Any other type leaves the event current and unbegun: the story waits there for good.
void AudioClassStoryT::BeginEvent() {
    if (eventType == vocab::savepoint) {
        PassSavepoint();
    } else if (eventType == vocab::branch) {
        BeginBranch();
    } else if (eventType == vocab::marker) {
        PassMarker();
    }
}

void AudioClassStoryT::BeginBranch() {
    inputText.clear();
    ClearKeyDisplay();
    branchOpen = true;
    awaitingInput = false;
    PlayStartSound();
    // Widened on purpose: a finish written 0.001 is a float just above the threshold.
    if (!(static_cast<double>(eventFinish) > pauseThreshold)) {
        awaitingInput = true;
        PlayStoryTrack(false);
    }
}

// The place recorded is the one just moved to, so a restore does not pass the save point again.
void AudioClassStoryT::PassSavepoint() {
    TiXmlElement* passed = eventNode;
    eventNode = nullptr;
    NextEvent(passed);
    savedChapterNode = chapterNode;
    savedEventNode = eventNode;
}

void AudioClassStoryT::PassMarker() {
    TiXmlElement* passed = eventNode;
    eventNode = nullptr;
    NextEvent(passed);
}

void AudioClassStoryT::EndBranch(bool evaluate) {
    TiXmlElement* ended = eventNode;
    eventNode = nullptr;
    branchOpen = false;
    awaitingInput = false;
    holdAfterBranch = false;
    PlayEndSound(); // before any action of the chosen choice
    if (evaluate) {
        EvaluateChoices(ended);
    }
    inputText.clear();
    ClearKeyDisplay();
    if (eventNode == nullptr && !holdAfterBranch) {
        NextEvent(ended);
    }
    holdAfterBranch = false;
}

void AudioClassStoryT::NextEvent(TiXmlElement* after) {
    eventNode = after != nullptr ? after->NextSiblingElement(vocab::event) : nullptr;
    if (eventNode == nullptr && chapterNode != nullptr) {
        TiXmlElement* nextChapter = chapterNode->NextSiblingElement(vocab::chapter);
        if (nextChapter != nullptr) {
            chapterNode = nextChapter;
            StartChapter(); // a failed start leaves the story standing in the new chapter
            return;
        }
    }
    ReadEventWindow();
}

bool AudioClassStoryT::SkipEvent() {
    if (chapterNode == nullptr) {
        return true;
    }
    JumpToEvent(nullptr, eventNode, true);
    if (eventNode == nullptr) {
        return true;
    }
    EndBranch(false);
    return true;
}

bool AudioClassStoryT::SkipToEventFinish() {
    if (chapterNode == nullptr) {
        return true;
    }
    JumpToEvent(nullptr, eventNode, false);
    return true;
}

bool AudioClassStoryT::RestoreSavepoint() {
    if (savedChapterNode == nullptr || savedEventNode == nullptr) {
        return false;
    }
    return JumpToEvent(savedChapterNode, savedEventNode, true);
}
