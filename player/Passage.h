#pragma once

#include <optional>

class PlayerStory;

// The passage being heard: where on the track it began, which Back goes no further than, so
// that no question is heard again that can no longer be answered; and, after a Back at a
// branch that waits for a key, where the replay stands at that branch again.
class Passage {
public:
    // A new story: its first note begins a passage wherever it stands.
    void Restart();
    // True when the story has moved to another event or chapter (or a branch has closed, also
    // where its goto led back to the same event) since the last note: the passage then begins
    // at `trackMs`, and a replay in progress is forgotten.
    bool Note(const PlayerStory& story, int trackMs);

    int StartMs() const { return startMs; }
    // Where a Back's replay at a waiting branch pauses the track again; nullopt for none.
    std::optional<int> ReplayUntil() const { return replayUntilMs; }
    void SetReplayUntil(std::optional<int> ms) { replayUntilMs = ms; }

private:
    int startMs = 0;
    const void* chapter = nullptr;
    const void* event = nullptr;
    bool branchOpen = false; // the story's branch was open at the last note
    std::optional<int> replayUntilMs;
};
