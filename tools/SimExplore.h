#pragma once

#include "SimPlayer.h"

#include <cstdint>
#include <iosfwd>
#include <string>

struct WalkSettings {
    SimPlayer::Settings player;
    int limitMs = 0;   // wall time allowed per run
    int maxRuns = 200; // --explore
};

// Plays every path: at each branch that opens, one run per key text that its inputs name and
// that a key can give, one with no key (not for a branch that waits, which then only waits),
// and one with a key that no input names, for its "*" choices. Reports each ending and each place
// where the story stands still for good, with the keys that lead there, loops (a state seen
// before on the same run, which is then not walked again), and the chapters and events that no
// run reached. Returns the exit status: 1 when the story does not load or some path stands
// still, else 0.
int ExploreStory(const std::string& scriptPath, const WalkSettings& settings, std::ostream& out);

// Plays `runs` runs that answer each branch with a random key (or none) at a random time inside
// its window; the same seed gives the same runs. Exit status as ExploreStory.
int PlayRandomRuns(const std::string& scriptPath, const WalkSettings& settings, int runs,
                   std::uint32_t seed, std::ostream& out);

// Wall time as a --key option takes it: "12.41".
std::string WallText(int wallMs);
