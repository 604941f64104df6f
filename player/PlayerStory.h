#pragma once

#include "AudioClassStoryBcb.h"
#include "KeptPlace.h"

class TiXmlElement;

// What the story itself does beyond its sounds, for whoever plays it to show or act on.
class StoryEvents {
public:
    virtual ~StoryEvents() = default;
    // The story blanks the key display (a branch opens or closes, or the story stops).
    virtual void KeyDisplayCleared() = 0;
    // The story stopped its own playback: reset before a load, or its `die`.
    virtual void StoryStopped() = 0;
    // A start, end or key-press sound could not play.
    virtual void StorySoundFailed() = 0;
};

// The story object as the player holds it: bound to the channels, telling its events to the
// player, with a read-only view of where it stands, which the listening controls need (how far
// back or forward the track may move) and the simulator shows. Subclasses may watch the output
// operations (calling these in turn).
class PlayerStory : public AudioClassStoryBcbT {
public:
    using AudioClassStoryBcbT::AudioClassStoryBcbT;
    // Null: no one hears them.
    void Listen(StoryEvents* listener) { events = listener; }

    const TiXmlElement* Chapter() const { return chapterNode; }
    const TiXmlElement* Event() const { return eventNode; }
    const std::string& EventType() const { return eventType; }
    float EventStart() const { return eventStart; } // seconds
    float EventFinish() const { return eventFinish; }
    bool BranchOpen() const { return branchOpen; }
    bool AwaitingInput() const { return awaitingInput; }
    // The key taken in the open branch's window; "" for none yet.
    const std::string& InputText() const { return inputText; }
    // A failure of an earlier story must not be taken for one of the story now starting.
    void ForgetLastError() { lastError.clear(); }

    // Where the story stands, as a place to keep: the current chapter and event, and the
    // passage's start `trackMs`. Call only while a chapter is current.
    KeptPlace PlaceHere(int trackMs) const;
    // After a successful Load: starts the kept place's chapter as a chapter start does (its
    // track opened), makes its event current and plays from its time. False, with nothing
    // started, when the loaded script no longer has that chapter or event; false, as a chapter
    // start that fails, when its track cannot be opened.
    bool ContinueAt(const KeptPlace& place, bool& found);

protected:
    void ClearKeyDisplay() override;
    void StopPlayback() override;
    void EventSoundFailed() override;

private:
    StoryEvents* events = nullptr; // not owned
};
