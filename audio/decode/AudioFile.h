#pragma once

// What the player's channels make of a file before they play it, told without a sound device:
// whether they refuse it unread, and how long it plays. The authors' tools take both from here.

#include <optional>
#include <string>

// Why the channels refuse the file at `path` before any decoder sees it, as a clause for a
// message ("the file is empty"); "" when they hand it on to the decoders. They refuse a file that
// is missing or cannot be read, and one shorter than 12 bytes, which no sound is.
std::string ChannelRefusal(const std::string& path);

// Whether the channels refuse the file unread: for ChannelRefusal's reasons, or for a WAV or Ogg
// Vorbis header without channels, with more than 255, or with a rate below 1000 Hz. The mixer
// would divide by zero on the first and take minutes to convert the last; no real sound has
// them.
bool SoundFileRefused(const std::string& path);

// How long the file at `path` plays on the channels, in seconds, counted as the decoders that
// play it count it: the samples of a WAV file as SDL's reader takes them (a header that claims
// more than the file holds counts what is there); the frames of MPEG audio less the encoder's
// delay and padding; the PCM total of Ogg Vorbis and Opus; the sample count of a FLAC header.
// Content is told by its first bytes, not the file's name. nullopt when the channels refuse the
// file unread or no decoder here takes it (also for what only the mixer's other decoders play:
// AIFF, VOC, tracker modules, MIDI).
std::optional<double> AudioFileSeconds(const std::string& path);
