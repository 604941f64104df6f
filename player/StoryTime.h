#pragma once

#include <string>

// Story time in seconds from a main-track position in milliseconds: the product is formed in
// extended precision and rounded once, to the nearest float.
float StoryTimeOf(int positionMilliseconds);
// The first position, in milliseconds from 0, whose story time is at least `seconds`.
int FirstPositionAt(float seconds);

// "%03.2f" of the time, always with "." as the decimal separator, whatever the user's locale.
std::string FormatStoryTime(float seconds);
