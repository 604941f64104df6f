#pragma once

class MediaChannel;
class PlayerStory;

// Enter pressed by mistake on a story with a kept place must not lose it at once: the place
// the listener left is kept while the new run from the beginning may yet be a mistake, until
// that run has played a minute or reached its first event. Meanwhile Abort keeps the old place
// and Continue returns to it.
class OldPlaceGuard {
public:
    // How long a new run from the beginning plays before the place left before it is let go.
    static constexpr int kKeptMs = 60000;

    // The new run has just started, at its first chapter's first event.
    void Guard(const PlayerStory& story);
    void Drop() { guarding = false; }
    bool Guarding() const { return guarding; }
    // The run has played on to `nowMs`; a gap longer than `capMs` (a held story, a slow tick)
    // counts as `capMs`.
    void NotePlayed(long long nowMs, long long capMs);
    // With no clock to read: one more tick of `periodMs` played.
    void NoteTick(long long periodMs) {
        if (guarding)
            playedMs += periodMs;
    }
    // True when the guard has just been let go: the new run's place is kept from now on.
    bool LetGo(const PlayerStory& story, const MediaChannel& track);

private:
    bool guarding = false;
    const void* chapter = nullptr;
    const void* event = nullptr;
    float firstEventAt = -1; // story time; -1: the chapter has no event ahead
    long long playedMs = 0;
    long long lastTickMs = -1;
};
