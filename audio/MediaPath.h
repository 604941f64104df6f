#pragma once

#include <optional>
#include <string>

// Finds the file a story means by `path`. Scripts written on systems with "\" separators and
// letter-case-blind file names name their media that way, so when no file exists at `path`
// this tries the path with every "\" read as "/", and then matches each component of that
// path letter-case-blind (ASCII letters) against what is on disk. Only regular files count,
// as a folder is not a media file. Nothing else is guessed: nullopt when nothing matches.
std::optional<std::string> FindMediaFile(const std::string& path);
