#pragma once

#include <string>

// Replaces the file at `path` with `content` whole or not at all: a temporary file in the same
// folder is written, flushed to disk and renamed over the old one, so a crash or power cut at
// any moment leaves the old file or the new one. Missing folders are made. On failure the old
// file is untouched, `error` says why, and the result is false.
bool WriteFileAtomically(const std::string& path, const std::string& content, std::string& error);
