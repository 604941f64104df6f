#include "SimTool.h"
#include "StoryFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

// The script is taken as the shell gives it: relative to the current folder, and a path that
// is not a script is said once, as typed.
TEST(SimPath, TheScriptIsTakenAsTyped) {
    StoryFixture dir;
    dir.Write("Tale/story.xml", "<story fileversion='1'><options/><chapter><mediatrack>"
                                "<audiofile>a.wav</audiofile></mediatrack></chapter></story>");
    dir.Sine("Tale/a.wav", 1);
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path("Tale"));
    const struct {
        const char* path;
        int status;
        const char* out; // a part of standard output
        const char* err; // all of standard error
    } cases[] = {
        {"story.xml", 0, "Play story.xml\n", ""},
        {"../Tale/story.xml", 0, "Play ../Tale/story.xml\n", ""},
        {"Stories/Castle/story.xml", 2, "",
         "morvane-sim: 'Stories/Castle/story.xml': no such file\n"},
        {"..", 2, "", "morvane-sim: '..' is a folder; name the story script in it\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(RunSimTool({c.path}, out, err), c.status);
        EXPECT_NE(out.str().find(c.out), std::string::npos) << out.str();
        EXPECT_EQ(err.str(), c.err);
    }
    std::filesystem::current_path(before);
}

} // namespace
