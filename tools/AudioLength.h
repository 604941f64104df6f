#pragma once

#include <optional>
#include <string>

// How long an audio file plays, read from the file itself: the RIFF header of a WAV file, or
// the frames of an MP3 file (its Xing, Info or VBRI header when it has one, otherwise every
// frame header counted). Nothing is decoded. nullopt when the file cannot be read or is neither.
std::optional<double> ReadAudioSeconds(const std::string& path);

// The same for bytes already in memory.
std::optional<double> AudioSecondsOf(const std::string& bytes);

// Why the player's channels refuse the file at `path` before any decoder sees it, as a clause
// for a message ("the file is empty"); "" when they hand it on to the decoders. They refuse a
// file that is missing or cannot be read, and one shorter than 12 bytes, which no sound is.
std::string ChannelRefusal(const std::string& path);
