/*
 * Remembers the chapter, event and branch state of the last note, so that Note can tell when a new
 * passage begins and reset its start and any replay.
 */
#include "Passage.h"

#include "PlayerStory.h"

void Passage::Restart() {
    chapter = event = nullptr;
    branchOpen = false;
    replayUntilMs.reset();
}

bool Passage::Note(const PlayerStory& story, int trackMs) {
    const bool branchClosed = branchOpen && !story.BranchOpen();
    branchOpen = story.BranchOpen();
    if (!branchClosed && story.Chapter() == chapter && story.Event() == event)
        return false;
    chapter = story.Chapter();
    event = story.Event();
    startMs = trackMs;
    replayUntilMs.reset();
    return true;
}
