// The sample stories played through by a listener on the player's simulated channels: each main
// path reaches its ending, and every answer is heard as the narration promises.
#include "SimulatedPlayer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct Path {
    const char* name; // test name
    const char* story;
    std::vector<Answer> answers;
    // The sounds of the play actions in the order they play; the last one is the ending,
    // after which the story stops itself.
    std::vector<std::string> sounds;
};

// Keys come a second or two after a question opens, as a listener's would; an empty key lets
// the question's time run out.
const Path paths[] = {
    {"TutorialAnsweredAtOnce",
     "Tutorial",
     {{"ready", 1, "Sp"}, {"bird", 2, "Y"}, {"riddle_answer", 3, "C"}, {"final", 2, "E"}},
     {"bird_yes.mp3", "goodbye.mp3"}},
    {"TutorialWaitedOutAndGuessedWrong",
     "Tutorial",
     {{"ready", 4, "Cr"},
      {"bird", 0, ""},
      {"riddle_answer", 0, ""},
      {"riddle_answer", 1, "G"},
      {"retry", 2, "Cr"},
      {"riddle_answer", 5, "C"},
      {"final", 0, ""}},
     {"other_key.mp3", "bird_timeout.mp3", "listen_again.mp3", "goodbye.mp3"}},
    {"TutorialAnswerAskedForThenTakenAgain",
     "Tutorial",
     {{"ready", 1, "Sp"},
      {"bird", 1, "N"},
      {"riddle_answer", 1, "G"},
      {"retry", 1, "H"},
      {"final", 1, "R"},
      {"ready", 1, "Sp"},
      {"bird", 1, "X"},
      {"riddle_answer", 1, "C"},
      {"final", 7, "E"}},
     {"bird_no.mp3", "bird_no.mp3", "goodbye.mp3"}},
    {"CastleThroughTheGateToTheCrown",
     "Castle",
     {{"knock_or_walk", 2, "K"}, {"friend_or_run", 2, "F"}, {"open_or_leave", 2, "O"}},
     {"sfx/knock.mp3", "crown_end.mp3"}},
    {"CastleUpTheIvyAndHome",
     "Castle",
     {{"knock_or_walk", 1, "W"}, {"open_or_leave", 3, "L"}},
     {"climb.mp3", "home_end.mp3"}},
    {"CastleSilentAtTheGateThenRunningFromTheKnight",
     "Castle",
     {{"knock_or_walk", 0, ""},
      {"friend_or_run", 0, ""},
      {"friend_or_run", 1, "X"},
      {"friend_or_run", 1, "R"}},
     {"sfx/knock.mp3", "knight_again.mp3", "run_end.mp3"}},
    {"CastleAskedAgainAtGateAndChest",
     "Castle",
     {{"knock_or_walk", 1, "Z"},
      {"knock_or_walk", 1, "K"},
      {"friend_or_run", 1, "F"},
      {"open_or_leave", 0, ""},
      {"open_or_leave", 1, "L"}},
     {"sfx/knock.mp3", "home_end.mp3"}},
};

void PrintTo(const Path& path, std::ostream* out) {
    *out << path.name;
}

class SamplePlaythrough : public ::testing::TestWithParam<Path> {};

TEST_P(SamplePlaythrough, ReachesItsEnding) {
    const Path& path = GetParam();
    const auto result = PlayStory(
        std::string(MORVANE_SAMPLES_DIR) + "/Stories/" + path.story + "/story.xml", path.answers);
    const std::string trail = ::testing::PrintToString(result.trail);

    ASSERT_TRUE(result.loaded) << result.lastError;
    EXPECT_TRUE(result.started) << result.lastError;
    EXPECT_TRUE(result.faults.empty()) << ::testing::PrintToString(result.faults) << "\n" << trail;
    EXPECT_EQ(result.answersUsed, path.answers.size()) << trail;
    EXPECT_EQ(result.auxSounds, path.sounds) << trail;
    EXPECT_TRUE(result.stopped) << trail;
    EXPECT_EQ(result.lastError, "");
}

INSTANTIATE_TEST_SUITE_P(Samples, SamplePlaythrough, ::testing::ValuesIn(paths),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
