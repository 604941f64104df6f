#pragma once

#include "AudioClassStoryBcb.h"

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
};
