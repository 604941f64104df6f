#pragma once

#include <iosfwd>
#include <optional>

// `morvane --help` and `morvane --version`, and the refusal of an option that neither the player
// nor Qt takes, answered before Qt or the sound device start, so that all three work without a
// display and without sound. The exit status when an argument asked for one of them or was
// refused (2); nothing when the player is to start.
std::optional<int> AnswerInfoOptions(int argc, char** argv, std::ostream& out, std::ostream& err);
