#pragma once

#include <string>

// Cuts `text` at the last `delimiter`: `tail` gets what follows it, `text` keeps what precedes
// it. Without a delimiter the whole text becomes the tail and the text becomes empty; an empty
// text changes nothing. With `trim`, both lose their leading and trailing bytes 0 to 32.
// Works on bytes: in UTF-8 a delimiter below 128 is never part of another character.
void SplitLast(std::string& text, std::string& tail, char delimiter, bool trim);

// `text` without its leading and trailing bytes 0 to 32.
std::string TrimControls(const std::string& text);
