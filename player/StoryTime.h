#pragma once

#include <string>

// Story time in seconds from a main-track position in milliseconds: the product is formed in
// extended precision and rounded once, to the nearest float.
float StoryTimeOf(int positionMilliseconds);

// "%03.2f" of the time, always with "." as the decimal separator, whatever the user's locale.
std::string FormatStoryTime(float seconds);
