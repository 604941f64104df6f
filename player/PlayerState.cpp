/*
 * Gives each player state a short readable name for display.
 */
#include "PlayerState.h"

const char* PlayerStateName(PlayerState state) {
    switch (state) {
    case PlayerState::Idle:
        return "idle";
    case PlayerState::Playing:
        return "playing";
    case PlayerState::Paused:
        return "paused";
    case PlayerState::HelpIdle:
        return "help over idle";
    case PlayerState::HelpPlaying:
        return "help over a story";
    case PlayerState::HelpPaused:
        return "help over a paused story";
    }
    // Reached only for a value that is none of the six enumerators, such as one cast from an
    // integer.
    return "?";
}
