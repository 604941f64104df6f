#pragma once

#include <string>

// Why the player's channels refuse the file at `path` before any decoder sees it, as a clause
// for a message ("the file is empty"); "" when they hand it on to the decoders. They refuse a
// file that is missing or cannot be read, and one shorter than 12 bytes, which no sound is.
// How long a file plays is the audio layer's to tell (AudioFileSeconds).
std::string ChannelRefusal(const std::string& path);
