#include "AudioClassStory.h"

#include "ScriptValues.h"
#include "ScriptVocabulary.h"

#include <tinyxml.h>

bool AudioClassStoryT::TakeInput(const std::string& text) {
    if (!awaitingInput && !branchOpen) {
        return false;
    }
    inputText = text; // the last key of a window wins
    if (awaitingInput) {
        awaitingInput = false;
        PlayStoryTrack(true);
    }
    return true;
}

bool AudioClassStoryT::EvaluateChoices(TiXmlElement* branch) {
    if (branch == nullptr) {
        return false;
    }
    for (TiXmlElement* choice = branch->FirstChildElement(vocab::choice); choice != nullptr;
         choice = choice->NextSiblingElement(vocab::choice)) {
        if (TryChoice(choice)) {
            return true;
        }
    }
    return false;
}

// Each matching input runs the choice's actions again, so a choice whose actions do not end
// the search (plays only) can sound twice and still let later choices run.
bool AudioClassStoryT::TryChoice(TiXmlElement* choice) {
    int inputCount = 0;
    for (TiXmlElement* input = choice->FirstChildElement(vocab::input); input != nullptr;
         input = input->NextSiblingElement(vocab::input)) {
        ++inputCount;
        const char* text = input->GetText();
        std::string inputPattern = text != nullptr ? text : vocab::anyInput;
        if (inputPattern == vocab::timeout) {
            inputPattern.clear(); // matches exactly when no key came in the window
        }
        if (inputPattern == inputText || inputPattern == vocab::anyInput) {
            if (RunActions(choice)) {
                return true;
            }
        }
    }
    if (inputCount == 0) {
        return RunActions(choice);
    }
    return false;
}

bool AudioClassStoryT::RunActions(TiXmlElement* choice) {
    for (TiXmlElement* action = choice->FirstChildElement(vocab::action); action != nullptr;
         action = action->NextSiblingElement(vocab::action)) {
        if (RunAction(action)) {
            return true;
        }
    }
    return false;
}

bool AudioClassStoryT::RunAction(TiXmlElement* action) {
    const std::string actionType = AttributeText(action, vocab::type);
    if (actionType == vocab::play) {
        RunPlayAction(action);
        return false;
    }
    if (actionType == vocab::die) {
        StopStory();
        // The story was stopped: starting the next event or chapter would play on regardless.
        holdAfterBranch = true;
        return true;
    }
    if (actionType == vocab::resume) {
        return true;
    }
    if (actionType == vocab::gotoAction) {
        RunGotoAction(action);
        return true;
    }
    return false;
}

bool AudioClassStoryT::RunPlayAction(TiXmlElement* action) {
    PlayAuxSound(ResolveMediaPath(AttributeText(action, vocab::mfile)), true);
    return true;
}

bool AudioClassStoryT::RunGotoAction(TiXmlElement* action) {
    GotoByName(AttributeText(action, vocab::chapternodename),
               AttributeText(action, vocab::eventnodename));
    return true;
}

bool AudioClassStoryT::GotoByName(std::string chapterName, std::string eventName) {
    TiXmlElement* targetChapter = chapterNode;
    TiXmlElement* targetEvent = nullptr;
    if (!chapterName.empty()) {
        targetChapter = FindChapter(chapterName);
    }
    if (targetChapter == nullptr) {
        return true; // no such chapter: no jump, the story moves on after the branch
    }
    targetEvent = FindEvent(targetChapter, eventName);
    const bool jumped = JumpToEvent(targetChapter, targetEvent, true);
    // The story is in the target chapter now; moving on from the old branch would mix the
    // two chapters. It stays: standing still after a failed open, or playing a chapter that
    // has no events to its end.
    if (!jumped || eventNode == nullptr) {
        holdAfterBranch = true;
    }
    return true;
}

TiXmlElement* AudioClassStoryT::FindChapter(const std::string& wantedName) const {
    if (storyNode == nullptr) {
        return nullptr;
    }
    for (TiXmlElement* chapter = storyNode->FirstChildElement(vocab::chapter); chapter != nullptr;
         chapter = chapter->NextSiblingElement(vocab::chapter)) {
        if (AttributeText(chapter, vocab::name) == wantedName) {
            return chapter;
        }
    }
    return nullptr;
}

TiXmlElement* AudioClassStoryT::FindEvent(TiXmlElement* targetChapter,
                                          const std::string& wantedName) const {
    for (TiXmlElement* event = targetChapter->FirstChildElement(vocab::event); event != nullptr;
         event = event->NextSiblingElement(vocab::event)) {
        if (AttributeText(event, vocab::name) == wantedName) {
            return event;
        }
    }
    return nullptr;
}

bool AudioClassStoryT::JumpToEvent(TiXmlElement* targetChapter, TiXmlElement* targetEvent,
                                   bool atStart) {
    if (targetChapter != nullptr && targetChapter != chapterNode) {
        chapterNode = targetChapter;
        if (!FindMediaTrack() || !OpenChapterAudio()) {
            return false;
        }
    }
    float seekPosition = 0;
    if (targetEvent != nullptr) {
        eventNode = targetEvent;
        ReadEventWindow();
        seekPosition = atStart ? eventStart : eventFinish;
    } else {
        FirstEvent();
    }
    SeekStoryTrack(seekPosition);
    PlayStoryTrack(true);
    return true;
}
