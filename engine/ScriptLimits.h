#pragma once

#include <cstddef>
#include <string>

// Limits a script must keep before the XML reader sees it. The reader parses nested elements
// recursively and builds the whole tree in memory, so a hostile file could exhaust the stack
// or the memory of the player; real stories are far inside both limits.
inline constexpr std::size_t maxScriptBytes = 64u << 20;
inline constexpr int maxElementNesting = 1000;

// "" when the script at `path` keeps the limits (or cannot be read: the reader reports that
// itself); otherwise the reason, phrased like the reader's own error descriptions.
std::string ScriptLimitViolation(const std::string& path);

// The deepest element nesting the reader would enter in `text`, stopping early once it passes
// `limit`. Follows the reader's own rules for where an element starts and ends (comments,
// CDATA, declarations, quoted attribute values), so no text hides nesting from it.
int ElementNestingDepth(const char* text, std::size_t length, int limit);
