#pragma once

// What the player is doing, as one value: everything the keys and the clock do depends on it.
enum class PlayerState {
    Idle,    // no story plays: the list browses, Play starts one
    Playing, // a story plays (its track may still be held by the story: a waiting branch, an
             // aux sound)
    Paused,  // the listener paused the story: every sound and the clock hold
    // The spoken help plays; any key stops it. Over an idle player, over a story it paused
    // for itself, or over a story the listener had paused.
    HelpIdle,
    HelpPlaying,
    HelpPaused,
};

constexpr bool IsHelp(PlayerState state) {
    return state == PlayerState::HelpIdle || state == PlayerState::HelpPlaying ||
           state == PlayerState::HelpPaused;
}

// The state under the spoken help: what the player goes back to when it ends.
constexpr PlayerState UnderHelp(PlayerState state) {
    switch (state) {
    case PlayerState::HelpIdle:
        return PlayerState::Idle;
    case PlayerState::HelpPlaying:
        return PlayerState::Playing;
    case PlayerState::HelpPaused:
        return PlayerState::Paused;
    default:
        return state;
    }
}

// A story is loaded and started, whether it sounds now or waits for the listener.
constexpr bool StoryActive(PlayerState state) {
    return UnderHelp(state) != PlayerState::Idle;
}

// Every story sound and the clock hold: paused by the listener, or for the spoken help.
constexpr bool StoryHeld(PlayerState state) {
    return state == PlayerState::Paused || state == PlayerState::HelpPlaying ||
           state == PlayerState::HelpPaused;
}

const char* PlayerStateName(PlayerState state);
