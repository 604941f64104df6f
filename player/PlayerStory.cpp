/*
 * Implements the player's story object. It turns the current chapter and event into a place that
 * can be kept, finds that place again in a freshly loaded script and plays from it. It also passes
 * the story's own events on to the listener set by Listen. A kept place records each element both
 * by its name attribute and by its position among siblings of the same type. Finding it goes by
 * name and uses the position only for unnamed elements. Each event callback does nothing while no
 * listener is set.
 */
#include "PlayerStory.h"

#include "ScriptValues.h"
#include "ScriptVocabulary.h"

#include <tinyxml.h>

namespace {

// The `index`th child named `type`, from 0.
TiXmlElement* NthChild(TiXmlElement* parent, const char* type, int index) {
    TiXmlElement* child = parent != nullptr ? parent->FirstChildElement(type) : nullptr;
    for (int i = 0; child != nullptr && i < index; ++i)
        child = child->NextSiblingElement(type);
    return child;
}

// Counts the same-typed siblings before `child` (the third chapter gives 2); `child` must have a
// parent.
int IndexOf(const TiXmlElement* child, const char* type) {
    int index = 0;
    for (const TiXmlElement* sibling = child->Parent()->FirstChildElement(type);
         sibling != nullptr && sibling != child; sibling = sibling->NextSiblingElement(type))
        ++index;
    return index;
}

// By name when the place has one (the first of that name, as a goto finds it); by position
// when it has none, and then only an unnamed element counts.
TiXmlElement* FindKept(TiXmlElement* parent, const char* type, const std::string& name, int index) {
    // A named place is looked up by name alone: when no element has that name, the result is null,
    // with no fall back to the position.
    if (!name.empty()) {
        for (TiXmlElement* child = parent->FirstChildElement(type); child != nullptr;
             child = child->NextSiblingElement(type)) {
            if (AttributeText(child, vocab::name) == name)
                return child;
        }
        return nullptr;
    }
    // The position counts named siblings too, as IndexOf does, so index 1 over chapters "A",
    // unnamed, unnamed picks the first unnamed one; had it been named, null.
    TiXmlElement* child = NthChild(parent, type, index);
    return child != nullptr && AttributeText(child, vocab::name).empty() ? child : nullptr;
}

} // namespace

// Without a current chapter or event, the name and index of that part keep their default values.
KeptPlace PlayerStory::PlaceHere(int trackMs) const {
    KeptPlace place;
    place.trackMs = trackMs;
    if (chapterNode != nullptr) {
        place.chapterName = AttributeText(chapterNode, vocab::name);
        place.chapterIndex = IndexOf(chapterNode, vocab::chapter);
    }
    if (eventNode != nullptr) {
        place.eventName = AttributeText(eventNode, vocab::name);
        place.eventIndex = IndexOf(eventNode, vocab::event);
    }
    return place;
}

bool PlayerStory::ContinueAt(const KeptPlace& place, bool& found) {
    found = false;
    if (storyNode == nullptr)
        return false;
    TiXmlElement* chapter =
        FindKept(storyNode, vocab::chapter, place.chapterName, place.chapterIndex);
    TiXmlElement* event = nullptr;
    // A negative event index means no event was kept: the chapter starts with no current event.
    if (chapter != nullptr && place.eventIndex >= 0) {
        event = FindKept(chapter, vocab::event, place.eventName, place.eventIndex);
        if (event == nullptr)
            return false;
    }
    if (chapter == nullptr)
        return false;
    // From here on, a false result with `found` set means the track could not be opened, not that
    // the place is gone.
    found = true;
    chapterNode = chapter;
    if (!FindMediaTrack() || !OpenChapterAudio())
        return false;
    eventNode = event;
    ReadEventWindow();
    // Milliseconds to seconds: 90500 becomes 90.5.
    SeekStoryTrack(static_cast<float>(place.trackMs / 1000.0));
    PlayStoryTrack(true);
    return true;
}

void PlayerStory::ClearKeyDisplay() {
    if (events)
        events->KeyDisplayCleared();
}

void PlayerStory::StopPlayback() {
    // The base class stops first, so the listener is told only once playback has stopped.
    AudioClassStoryBcbT::StopPlayback();
    if (events)
        events->StoryStopped();
}

void PlayerStory::EventSoundFailed() {
    if (events)
        events->StorySoundFailed();
}
