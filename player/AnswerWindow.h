#pragma once

class PlayerStory;

// The time to answer. A timed branch's window is written in track time, so at 2x it would pass
// in half the wall time: the track holds at the finish until the window has lasted as long as
// at 1x (times more time to answer), then the branch closes as usual. At 1x with more time off
// nothing is held, and a waiting branch waits as it always has.
class AnswerWindow {
public:
    // After a tick that may have opened or closed a timed branch's window: its wall time is
    // noted as it opens, and it is forgotten once it has closed.
    void Note(const PlayerStory& story, bool wasOpen, int positionMs, long long nowMs);
    void Forget() { *this = {}; }

    bool Open() const { return open; }
    // The track stands at the finish, paused by the player.
    bool Holding() const { return holding; }
    // The wall time the window has lasted long enough, `moreTime` in hundredths.
    long long DueMs(int moreTime) const;
    // The track has reached the finish at `positionMs` before the time to answer has passed.
    bool ShouldHold(const PlayerStory& story, int positionMs, long long nowMs, int speed,
                    int moreTime) const;
    void StartHold() { holding = true; }
    // True when it was holding: the track is the caller's to let go.
    bool EndHold();
    // Right in a hold: the wait ends, and the window closes at once.
    void Close() { open = false; }
    // Held time is not the listener's time to answer.
    void Postpone(long long heldMs) { openedAtMs += heldMs; }
    // The track moved from `fromMs` to `toMs` in an open window: what is heard again is owed
    // again; what is skipped is not.
    void Moved(int fromMs, int toMs);

private:
    bool open = false;        // a timed branch's window, noted as it opened
    bool holding = false;     // the track holds at its finish
    long long openedAtMs = 0; // wall time, moved on by the time the story was held
    int owedMs = 0;           // of track: the window as written, and what Back heard again
};
