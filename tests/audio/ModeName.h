/*
 * Gives each ChannelMode value its name as text, and "?" for a value outside the four named ones.
 */
#pragma once

#include "MediaChannel.h"

inline const char* ModeName(ChannelMode mode) {
    switch (mode) {
    case ChannelMode::NoDevice:
        return "NoDevice";
    case ChannelMode::Stopped:
        return "Stopped";
    case ChannelMode::Playing:
        return "Playing";
    case ChannelMode::Paused:
        return "Paused";
    }
    return "?";
}
