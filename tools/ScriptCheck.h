#pragma once

#include "Finding.h"

#include <string>

// Everything the checker finds in one story script, ordered by place. Errors are what keeps
// the story from loading or a chapter from starting, in the story object's own words;
// warnings are script texts that the player reads in a way the author probably did not mean.
Findings CheckScript(const std::string& scriptPath);
