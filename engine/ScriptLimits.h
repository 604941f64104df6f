#pragma once

#include <cstddef>
#include <string>

// Limits a script must keep before the XML reader sees it. The reader parses nested elements
// recursively and builds the whole tree in memory, so a hostile file could exhaust the stack
// or the memory of the player; real stories are far inside both limits.
inline constexpr std::size_t maxScriptBytes = 64u << 20;
inline constexpr int maxElementNesting = 1000;

// "" when a script's text (line ends already made "\n") keeps the nesting limit and ends on a
// whole character; otherwise the reason, phrased like the reader's own error descriptions.
std::string ScriptLimitViolation(const char* text, std::size_t length);

struct NestingScan {
    int depth = 0;        // the deepest element nesting the reader would enter
    bool overrun = false; // the reader would step past the end inside an unfinished character
};

// Scans `text` (line ends already made "\n", as the reader makes them when it loads a file)
// by the reader's own rules for where elements start and end: comments, CDATA, declarations,
// quoted attribute values, and characters of several bytes once the document is UTF-8, which
// can swallow a "<" or a quote. Where the rules leave a doubt it counts deeper, never
// shallower. Stops early once the depth passes `limit`.
NestingScan ScanElementNesting(const char* text, std::size_t length, int limit);
