#include "StoryTime.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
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

// printf's rounding in every locale, with "." put back where the locale's decimal point
// stands (the browser build's C++ library has no std::to_chars for floating point).
std::string FormatStoryTime(float seconds) {
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, "%03.2f", static_cast<double>(seconds));
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer)
        return std::string(); // not for a float: its widest is 42 characters
    const std::string text(buffer, static_cast<std::size_t>(length));
    // The sign and the whole digits, then the point (one or more bytes), then two digits.
    const std::size_t sign = text[0] == '-' ? 1 : 0;
    std::size_t whole = sign;
    while (whole < text.size() && std::isdigit(static_cast<unsigned char>(text[whole])))
        ++whole;
    if (whole == sign || text.size() < whole + 3)
        return text; // "inf" or "nan", which have no point
    return text.substr(0, whole) + "." + text.substr(text.size() - 2);
}
