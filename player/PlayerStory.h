#pragma once

#include "AudioClassStoryBcb.h"
#include "KeptPlace.h"

class TiXmlElement;

// The story object as the player holds it: bound to the channels, with a read-only view of
// where it stands, which the listening controls need (how far back or forward the track may
// move) and the simulator shows. Subclasses may watch the output operations.
class PlayerStory : public AudioClassStoryBcbT {
public:
    using AudioClassStoryBcbT::AudioClassStoryBcbT;

    const TiXmlElement* Chapter() const { return chapterNode; }
    const TiXmlElement* Event() const { return eventNode; }
    const std::string& EventType() const { return eventType; }
    float EventStart() const { return eventStart; } // seconds
    float EventFinish() const { return eventFinish; }
    bool BranchOpen() const { return branchOpen; }
    bool AwaitingInput() const { return awaitingInput; }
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
};
