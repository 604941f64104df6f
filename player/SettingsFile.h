#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// The listener's settings file: a few "name=value" lines (the volume, the speed last chosen,
// more time to answer). Each setting reads its own line; writing some keeps every other line.
// The file is outside input: a file too large to be ours is refused, never read whole.

// The file's lines without their line ends; nullopt when it is missing, is no readable file or
// is too large (`missing` tells the first apart).
std::optional<std::vector<std::string>> ReadSettingLines(const std::string& path, bool& missing);
// The value of the first line "name=...", or nullopt.
std::optional<std::string> SettingValue(const std::vector<std::string>& lines,
                                        const std::string& name);
// Replaces the file whole with `values` set (each line "name=value", in place of the first
// line of that name, or added) and every other line kept. False, with why, on failure.
bool WriteSettings(const std::string& path, const std::map<std::string, std::string>& values,
                   std::string& error);
