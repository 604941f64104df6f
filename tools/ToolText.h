#pragma once

#include <string>

class TiXmlElement;

// How the checker and the simulator name a script's elements and times in what they print.

// "event 'ask'", or "event at line 12" for one without a name; "" for null.
std::string Describe(const TiXmlElement* element);
// Seconds as an author writes them: "12.5", "60".
std::string SecondsText(double seconds);
