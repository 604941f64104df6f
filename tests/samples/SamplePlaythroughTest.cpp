// The sample stories played through by a listener on the player itself, on simulated channels
// and a simulated clock: each main path reaches its ending, and every answer is heard as the
// narration promises.
#include "SimPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Key {
    double atSeconds; // of wall time since Play
    const char* text; // as the window hands it on: "Y", "Sp", "Cr"
};

struct Path {
    const char* name; // test name
    const char* story;
    std::vector<Key> keys;
    // The branches that open, in order; one without a key of its own lets its time run out.
    std::vector<std::string> branches;
    // The sounds of the play actions in the order they play; the last one is the ending,
    // after which the story stops itself.
    std::vector<std::string> sounds;
};

// Keys come a second or two after their question opens, as a listener's would (morvane-sim
// shows when each opens).
const Path paths[] = {
    {"TutorialAnsweredAtOnce",
     "Tutorial",
     {{43.43, "Sp"}, {71.96, "Y"}, {108.52, "C"}, {136.18, "E"}},
     {"ready", "bird", "riddle_answer", "final"},
     {"bird_yes.mp3", "goodbye.mp3"}},
    {"TutorialWaitedOutAndGuessedWrong",
     "Tutorial",
     {{46.43, "Cr"}, {131.60, "G"}, {156.51, "Cr"}, {175.50, "C"}},
     {"ready", "bird", "riddle_answer", "riddle_answer", "retry", "riddle_answer", "final"},
     {"other_key.mp3", "bird_timeout.mp3", "listen_again.mp3", "goodbye.mp3"}},
    {"TutorialAnswerAskedForThenTakenAgain",
     "Tutorial",
     {{43.43, "Sp"},
      {70.96, "N"},
      {106.52, "G"},
      {130.43, "H"},
      {152.10, "R"},
      {202.53, "Sp"},
      {230.06, "X"},
      {265.62, "C"},
      {300.28, "E"}},
     {"ready", "bird", "riddle_answer", "retry", "final", "ready", "bird", "riddle_answer",
      "final"},
     {"bird_no.mp3", "bird_no.mp3", "goodbye.mp3"}},
    {"CastleThroughTheGateToTheCrown",
     "Castle",
     {{24.53, "K"}, {57.55, "F"}, {98.59, "O"}},
     {"knock_or_walk", "friend_or_run", "open_or_leave"},
     {"sfx/knock.mp3", "crown_end.mp3"}},
    {"CastleUpTheIvyAndHome",
     "Castle",
     {{23.53, "W"}, {53.34, "L"}},
     {"knock_or_walk", "open_or_leave"},
     {"climb.mp3", "home_end.mp3"}},
    {"CastleSilentAtTheGateThenRunningFromTheKnight",
     "Castle",
     {{75.25, "X"}, {93.95, "R"}},
     {"knock_or_walk", "friend_or_run", "friend_or_run", "friend_or_run"},
     {"sfx/knock.mp3", "knight_again.mp3", "run_end.mp3"}},
    {"CastleAskedAgainAtGateAndChest",
     "Castle",
     {{23.53, "Z"}, {41.18, "K"}, {74.20, "F"}, {130.41, "L"}},
     {"knock_or_walk", "knock_or_walk", "friend_or_run", "open_or_leave", "open_or_leave"},
     {"sfx/knock.mp3", "home_end.mp3"}},
};

void PrintTo(const Path& path, std::ostream* out) {
    *out << path.name;
}

// The text between `before` and `after` in a timeline line, when the line holds both; "".
std::string Between(const std::string& line, const std::string& before, const std::string& after) {
    const std::size_t from = line.find(before);
    const std::size_t to =
        from == std::string::npos ? from : line.find(after, from + before.size());
    if (to == std::string::npos)
        return "";
    return line.substr(from + before.size(), to - from - before.size());
}

class SamplePlaythrough : public ::testing::TestWithParam<Path> {};

TEST_P(SamplePlaythrough, ReachesItsEnding) {
    const Path& path = GetParam();
    // The player's own cues from beside the stories, as it is installed.
    SimPlayer::Settings settings;
    settings.appFolder = std::string(MORVANE_SAMPLES_DIR) + "/";
    SimPlayer player(settings);
    ASSERT_TRUE(
        player.Play(std::string(MORVANE_SAMPLES_DIR) + "/Stories/" + path.story + "/story.xml"))
        << player.LoadError();
    for (const Key& key : path.keys)
        player.ScheduleKey(static_cast<int>(std::lround(key.atSeconds * 1000)), key.text);
    const SimEnd end = player.Run(900 * 1000);

    std::string trail;
    std::vector<std::string> branches;
    std::vector<std::string> sounds;
    // What the listener would find wrong: a refused key, a beep for a sound that cannot play.
    std::vector<std::string> faults;
    for (const TimelineLine& line : player.Timeline()) {
        trail += std::to_string(line.wallMs) + " " + line.text + "\n";
        if (const std::string branch = Between(line.text, "tick: event '", "' opens");
            !branch.empty())
            branches.push_back(branch);
        if (const std::string sound = Between(line.text, "PlayAuxSound(", ", true) -> true");
            !sound.empty())
            sounds.push_back(sound);
        if (line.text.ends_with(": refused") || line.text.ends_with("beep"))
            faults.push_back(std::to_string(line.wallMs) + " ms: " + line.text);
    }
    EXPECT_EQ(end.kind, SimEnd::Kind::Stopped) << end.description << "\n" << trail;
    EXPECT_TRUE(end.description.starts_with("the story stopped itself")) << end.description;
    EXPECT_EQ(branches, path.branches) << trail;
    EXPECT_EQ(sounds, path.sounds) << trail;
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults) << "\n" << trail;
    EXPECT_EQ(player.LoadError(), "");
}

INSTANTIATE_TEST_SUITE_P(Samples, SamplePlaythrough, ::testing::ValuesIn(paths),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
