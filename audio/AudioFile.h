#pragma once

#include <optional>
#include <string>

// How long the file at `path` plays on the player's channels, in seconds, counted as its decoder
// counts it: the samples of a WAV file as SDL reads them; the frames of MPEG audio, less the
// encoder's delay and padding, as the channels decode them; for any other content the mixer's
// own answer. nullopt when the channels refuse the file unread or no decoder takes it.
//
// WAV and MPEG audio need no sound device. For other content the mixer's answer is asked of the
// device that is open, or of SDL's silent driver opened for the call. Main thread only.
std::optional<double> AudioFileSeconds(const std::string& path);
