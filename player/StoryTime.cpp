#include "StoryTime.h"

#include <charconv>

float StoryTimeOf(int positionMilliseconds) {
    return static_cast<float>(static_cast<long double>(positionMilliseconds) * 0.001L);
}

// std::to_chars rounds exactly as printf does in the C locale, and never reads the locale.
std::string FormatStoryTime(float seconds) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(seconds),
                                      std::chars_format::fixed, 2);
    std::string text(buffer, result.ptr);
    // The width 3 with zero fill: the text is never that short, but keep the format's meaning.
    const std::size_t digitsAt = !text.empty() && text[0] == '-' ? 1 : 0;
    while (text.size() < 3)
        text.insert(digitsAt, 1, '0');
    return text;
}
