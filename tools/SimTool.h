#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// morvane-sim: the whole command, arguments to exit status, so tests run it in-process.
// Exit status 0 when the story was played, 1 when it did not load (and, for --explore and
// --random, when some path stands still for good), 2 for bad arguments.
int RunSimTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
