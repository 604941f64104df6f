/*
 * Splits a string at its last delimiter, and strips bytes 0 to 32 from both ends of each piece.
 */
#include "SplitLast.h"

std::string TrimControls(const std::string& text) {
    // The cast keeps bytes 128 and up, negative as a plain char, from counting as blank.
    auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

void SplitLast(std::string& text, std::string& tail, char delimiter, bool trim) {
    if (text.empty())
        return;
    const std::size_t at = text.rfind(delimiter);
    if (at == std::string::npos) {
        tail = text;
        text.clear();
    } else {
        tail = text.substr(at + 1);
        text.erase(at);
    }
    if (trim) {
        tail = TrimControls(tail);
        text = TrimControls(text);
    }
}
