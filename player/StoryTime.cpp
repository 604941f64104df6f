#include "StoryTime.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

float StoryTimeOf(int positionMilliseconds) {
    return static_cast<float>(static_cast<long double>(positionMilliseconds) * 0.001L);
}

int FirstPositionAt(float seconds) {
    if (!(seconds > 0))
        return 0;
    constexpr int last = std::numeric_limits<int>::max();
    const double above = std::ceil(static_cast<double>(seconds) * 1000.0);
    if (above >= last)
        return last;
    // The product's rounding to a float may put the answer a step either side.
    int position = std::max(0, static_cast<int>(above) - 1);
    while (position < last && StoryTimeOf(position) < seconds)
        ++position;
    return position;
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
