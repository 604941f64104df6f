#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// morvane-check: the whole command, arguments to exit status, so tests run it in-process.
// Exit status 0 when no script has an error, 1 when one has, 2 when the command could not
// run (bad arguments, a path that is neither a file nor a folder, a folder with no script).
int RunCheckTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
