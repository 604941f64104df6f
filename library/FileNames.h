#pragma once

#include <string>
#include <string_view>

// Name helpers of the story library. Names are byte strings: no encoding is assumed.

// The name part of a path: the bytes after the last "/" or "\", cut at the first dot that
// follows it. "Stories/Castle/my.tale.xml" gives "my"; a file named ".xml" gives "".
std::string BaseNameOf(std::string_view path);

// Whether `name` matches the wildcard `pattern`: "*" stands for any run of bytes (none
// included), "?" for exactly one byte; every other byte matches itself, with ASCII letters
// compared in either case ("*.xml" matches "Story.XML"). An empty pattern matches only an empty
// name, so it selects no file.
bool MatchesWildcard(std::string_view pattern, std::string_view name);
