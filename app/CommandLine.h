#pragma once

#include <iosfwd>
#include <optional>

// `morvane --help` and `morvane --version`, answered before Qt or the sound device start, so
// that both work without a display and without sound. The exit status when an argument asked
// for one of them; nothing when the player is to start.
std::optional<int> AnswerInfoOptions(int argc, char** argv, std::ostream& out);
