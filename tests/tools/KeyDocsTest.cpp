// Every key of the player's key table is written where a listener or an author looks for it:
// the README's table of keys, the script of the spoken help, and morvane-sim's --help.
#include "PlayerKeys.h"
#include "SimTool.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text between `from` and the next line starting with `to`.
std::string Section(const std::string& text, const std::string& from, const std::string& to) {
    const std::size_t start = text.find(from);
    if (start == std::string::npos)
        return "";
    const std::size_t end = text.find("\n" + to, start + from.size());
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// "Ctrl+Alt+N" as the spoken help says it: "Control Alt N".
std::string Spoken(std::string label) {
    std::string spoken;
    for (std::size_t at = 0; at < label.size(); ++at) {
        if (label.compare(at, 5, "Ctrl+") == 0) {
            spoken += "Control ";
            at += 4;
        } else {
            spoken += label[at] == '+' ? ' ' : label[at];
        }
    }
    return spoken;
}

TEST(KeyDocs, TheReadmeTheSpokenHelpAndTheSimulatorsHelpNameEveryKey) {
    const std::string readme = Section(ReadFile(MORVANE_SOURCE_DIR "/README.md"), "## Keys", "## ");
    const std::string help =
        Section(ReadFile(MORVANE_SOURCE_DIR "/samples/make"), "help_lines=(", ")");
    ASSERT_FALSE(readme.empty());
    ASSERT_FALSE(help.empty());
    std::ostringstream simHelp;
    std::ostringstream ignored;
    ASSERT_EQ(RunSimTool({"--help"}, simHelp, ignored), 0);
    // Not in the spoken help, and why: a desktop's own key, and what the story asks for.
    const std::set<std::string> unspoken = {"the media play/pause key",
                                            "letters, digits, Space, Enter, other characters"};
    for (const KeyRule& rule : KeyTable()) {
        const std::string label = rule.label;
        if (label.empty())
            continue;
        SCOPED_TRACE(label);
        EXPECT_NE(readme.find(label), std::string::npos) << "the README's table of keys";
        if (!unspoken.contains(label)) {
            EXPECT_NE(help.find(Spoken(label)), std::string::npos) << "the spoken help";
        }
        if (*rule.simName != '\0') {
            EXPECT_NE(simHelp.str().find(rule.simName), std::string::npos) << "morvane-sim --help";
        }
    }
}

} // namespace
