#pragma once

#include <string>

// The key text a typed character hands to the story: "Sp" for the space bar, "Cr" for Enter,
// a lower-case letter in upper case, anything else as it was typed.
std::string KeyTextOf(const std::string& typed);
