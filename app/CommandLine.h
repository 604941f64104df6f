#pragma once

#include <iosfwd>
#include <optional>
#include <string>

// `morvane --help` and `morvane --version`, and the refusal of an option that neither the player
// nor Qt takes, answered before Qt or the sound device start, so that all three work without a
// display and without sound. The exit status when an argument asked for one of them or was
// refused (2); nothing when the player is to start.
std::optional<int> AnswerInfoOptions(int argc, char** argv, std::ostream& out, std::ostream& err);

// The story the command line names (its first argument that is no option, nor an option's
// value), made absolute against the working folder; "" when none.
std::string StoryArgument(int argc, char** argv);
