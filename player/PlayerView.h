#pragma once

#include <string>

// The player's own short sounds, played on a channel of their own.
enum class PlayerCue {
    Beep,     // a key was refused, or a sound the story asked for cannot play
    Pause,    // the story is paused
    Resume,   // and goes on
    Volume,   // one volume step, at the new level
    Ended,    // the story ended by itself
    Help,     // the spoken help
    Kept,     // the story chosen in the list has a kept place: Ctrl+Enter continues it
    Speed,    // one speed step
    MoreTime, // more time to answer, changed
    Sleep,    // the sleep timer, set or off
};

// What the player shows: each front end implements it (the window, the simulator, a page).
// Called on the player's one thread, from inside the player's own calls.
class PlayerView {
public:
    virtual ~PlayerView() = default;
    // Play disabled and Abort enabled while a story plays; the reverse while idle.
    virtual void ShowPlaying(bool playing) = 0;
    // The last key the story accepted, as its key text; "" blanks the display.
    virtual void ShowKey(const std::string& keyText) = 0;
    // The story time in seconds on the chapter's track.
    virtual void ShowTime(float seconds) = 0;
    virtual void ShowPaused(bool paused) = 0;
    // The player's message box: a text and, where known, why. Modal: the keys go to it until
    // the listener has closed it.
    virtual void ShowMessage(const std::string& text, const std::string& detail) = 0;
    // The desktop's own bell, for when the player's beep cannot sound.
    virtual void Bell() = 0;
    // A cue has just been started (or would have been, where its file is missing); the volume
    // is the level it plays at.
    virtual void CuePlayed(PlayerCue /*cue*/, int /*volumePercent*/) {}
    // What a screen reader says of what just happened, in short words ("Playing Castle",
    // "Paused", "Volume 70 percent", a story's name as the list moves). What the listener typed
    // is not repeated: a screen reader echoes keys itself.
    virtual void Say(const std::string& /*words*/) {}
};
