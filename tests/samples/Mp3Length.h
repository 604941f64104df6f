#pragma once

#include <optional>
#include <string>

// How long an MPEG Layer III file plays, in milliseconds, counted from its frame headers (a
// leading ID3v2 tag is skipped; a lame "Info" frame counts as one silent frame). Nullopt when
// the file cannot be read or holds no frame. Enough for the constant-bitrate files the samples
// are made of; not a decoder.
std::optional<int> Mp3Milliseconds(const std::string& path);
