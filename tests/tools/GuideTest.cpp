#include "ScriptCheck.h"
#include "SimTool.h"
#include "StoryFixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>

namespace {

// The script of docs/stories.md's worked example: the fenced block after its marker line.
std::string GuideExample() {
    const std::string guide = StoryFixture::Read(MORVANE_DOCS_DIR "/stories.md");
    const auto marker = guide.find("<!-- the whole example -->");
    if (marker == std::string::npos) {
        return "";
    }
    const auto open = guide.find("```xml\n", marker);
    const auto close = guide.find("\n```", open + 7);
    if (open == std::string::npos || close == std::string::npos) {
        return "";
    }
    return guide.substr(open + 7, close + 1 - (open + 7));
}

// The example as an author would have it: its recordings (a minute of sound each, never
// silent) beside it, with a preview. The checker has nothing to say, and every way through it
// ends or loops: none stands still.
TEST(Guide, TheWholeExamplePassesTheCheckerAndPlaysThrough) {
    const std::string script = GuideExample();
    ASSERT_FALSE(script.empty()) << "no whole example in docs/stories.md";
    StoryFixture dir;
    const std::string path = dir.Write("Lighthouse/story.xml", script);
    std::set<std::string> files = {"ShortInfo.mp3"};
    // Every "NAME.mp3" the script writes, NAME of letters, digits, "_" and "/".
    for (auto at = script.find(".mp3"); at != std::string::npos; at = script.find(".mp3", at + 1)) {
        auto from = at;
        while (from > 0 && (std::isalnum(static_cast<unsigned char>(script[from - 1])) != 0 ||
                            script[from - 1] == '_' || script[from - 1] == '/')) {
            --from;
        }
        files.insert(script.substr(from, at + 4 - from));
    }
    for (const auto& file : files) {
        dir.Sine("Lighthouse/" + file, 60);
    }
    for (const auto& finding : CheckScript(path)) {
        ADD_FAILURE() << FormatText(finding);
    }
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunSimTool({path, "--explore"}, out, err), 0) << out.str() << err.str();
}

} // namespace
