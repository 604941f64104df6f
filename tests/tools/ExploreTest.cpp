#include "SimTool.h"
#include "StoryFixture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Key A dies, B asks again (a loop), C jumps to the last chapter, no key runs on into an event
// whose type never acts. Chapter 'lost' lies behind that stall and is reached by no goto.
const char* const kStory =
    "<story fileversion='1'><options/>\n"
    "<chapter name='one'><mediatrack><audiofile>a.wav</audiofile></mediatrack>\n"
    "<event name='ask'><timestart>2</timestart><timefinish>4</timefinish><type>branch</type>"
    "<choice><input>A</input><action type='die'/></choice>"
    "<choice><input>B</input><action type='goto' eventnodename='ask'/></choice>"
    "<choice><input>C</input><action type='goto' chapternodename='two'/></choice>"
    "<choice><input>TIMEOUT</input><action type='resume'/></choice></event>\n"
    "<event name='odd'><timestart>6</timestart><type>Marker</type></event>\n"
    "</chapter>\n"
    "<chapter name='lost'><mediatrack><audiofile>a.wav</audiofile></mediatrack>"
    "<event name='never'><timestart>1</timestart><type>marker</type></event></chapter>\n"
    "<chapter name='two'><mediatrack><audiofile>b.wav</audiofile></mediatrack>"
    "<event name='m'><timestart>1</timestart><type>marker</type></event></chapter>\n"
    "</story>\n";

struct Walk {
    int status;
    std::string out;
};

Walk RunSim(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunSimTool(arguments, out, err);
    return {status, out.str()};
}

TEST(Explore, EndingsStallLoopAndUnreachedChapter) {
    StoryFixture dir;
    const std::string script = dir.Write("story.xml", kStory);
    dir.Sine("a.wav", 20);
    dir.Sine("b.wav", 3);
    const Walk walk = RunSim({script, "--explore"});
    EXPECT_EQ(walk.status, 1); // a path stands still
    EXPECT_EQ(walk.out, "ending: the story stopped itself (die) at event 'ask' (keys 2.01=A)\n"
                        "ending: the end of the last chapter (keys 2.01=C)\n"
                        "stands still: event 'odd' has type 'Marker', which never acts (no keys)\n"
                        "loop: back at event 'ask' in the same state (keys 2.01=B 4.01=B)\n"
                        "not reached: chapter 'lost'\n"
                        "9 runs\n");

    // A walk cut short cannot know what no path reaches; one that ends on its last allowed run
    // can.
    EXPECT_EQ(RunSim({script, "--explore", "--max-runs", "2"}).out,
              "ending: the story stopped itself (die) at event 'ask' (keys 2.01=A)\n"
              "not reached within 2 runs: event 'odd' in chapter 'one'\n"
              "not reached within 2 runs: chapter 'lost'\n"
              "not reached within 2 runs: chapter 'two'\n"
              "2 runs; the walk was cut by --max-runs with 7 paths not walked\n");
    EXPECT_EQ(RunSim({script, "--explore", "--max-runs", "9"}).out, walk.out);
}

// A key that no input names reaches the '*' choices, at a timed branch as at a waiting one; it
// avoids the keys the branch names (here Sp, the first it would try). Without a key, the timed
// branch's TIMEOUT choice comes first.
TEST(Explore, AKeyNoInputNamesWalksTheStarChoices) {
    StoryFixture dir;
    const std::string script = dir.Write(
        "story.xml",
        "<story fileversion='1'><options/>\n"
        "<chapter name='one'><mediatrack><audiofile>a.wav</audiofile></mediatrack>\n"
        "<event name='timed'><timestart>2</timestart><timefinish>4</timefinish><type>branch</type>"
        "<choice><input>Sp</input><action type='die'/></choice>"
        "<choice><input>TIMEOUT</input><action type='resume'/></choice>"
        "<choice><input>*</input><action type='goto' chapternodename='star'/></choice></event>\n"
        "<event name='wait'><timestart>6</timestart><timefinish>pause</timefinish>"
        "<type>branch</type><choice><input>A</input><action type='die'/></choice>"
        "<choice><input>*</input><action type='goto' chapternodename='waited'/></choice></event>\n"
        "</chapter>\n"
        "<chapter name='waited'><mediatrack><audiofile>b.wav</audiofile></mediatrack>"
        "<event name='w'><timestart>1</timestart><type>marker</type></event></chapter>\n"
        "<chapter name='star'><mediatrack><audiofile>b.wav</audiofile></mediatrack></chapter>\n"
        "</story>\n");
    dir.Sine("a.wav", 20);
    dir.Sine("b.wav", 3);
    const Walk walk = RunSim({script, "--explore"});
    EXPECT_EQ(walk.status, 0);
    EXPECT_EQ(walk.out, "ending: the story stopped itself (die) at event 'timed' (keys 2.01=Sp)\n"
                        "ending: the story stopped itself (die) at event 'wait' (keys 6.01=A)\n"
                        "ending: the end of the last chapter (keys 2.01=Cr)\n"
                        "4 runs\n");
}

// The tutorial's chapter 'hints' is reached only by a key the riddle's inputs do not name.
TEST(Explore, TheTutorialReachesEveryChapter) {
    const std::string script = MORVANE_SAMPLES_DIR "/Stories/Tutorial/story.xml";
    if (!std::filesystem::is_regular_file(script)) {
        GTEST_SKIP() << "no " << script;
    }
    const Walk walk = RunSim({script, "--explore"});
    std::istringstream lines(walk.out);
    for (std::string line; std::getline(lines, line);) {
        const bool chapterNotReached =
            line.rfind("not reached", 0) == 0 && line.find(": chapter '") != std::string::npos;
        EXPECT_FALSE(chapterNotReached) << walk.out;
    }
    EXPECT_NE(walk.out.find("runs"), std::string::npos) << walk.out;
}

TEST(Explore, RandomRunsRepeatWithTheirSeed) {
    StoryFixture dir;
    const std::string script = dir.Write("story.xml", kStory);
    dir.Sine("a.wav", 20);
    dir.Sine("b.wav", 3);
    const Walk first = RunSim({script, "--random", "6", "--seed", "7"});
    EXPECT_EQ(first.out, RunSim({script, "--random", "6", "--seed", "7"}).out);
    EXPECT_NE(first.out.find("run 6: "), std::string::npos) << first.out;
    EXPECT_EQ(first.out.find("run 7: "), std::string::npos) << first.out;
    // Random runs walk some paths only.
    EXPECT_NE(first.out.find("\nnot reached within 6 runs: chapter 'lost'\n"), std::string::npos)
        << first.out;
}

} // namespace
