/*
 * Table tests for the two name helpers: each row gives an input and its expected result, checked
 * under SCOPED_TRACE so a failing row shows its input.
 */
#include "FileNames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Both "/" and "\" count as separators, and dots before the last separator are ignored, so
// "Stories.d/Castle" gives "Castle". The name is cut at its first dot, so "my.tale.xml" gives "my"
// and ".xml" gives an empty name.
TEST(BaseNameOf, TakesTheNameAfterTheLastSeparatorUpToItsFirstDot) {
    struct Row {
        std::string path;
        std::string expected;
    };
    const Row rows[] = {
        {"Stories/Castle/story.xml", "story"},
        {"Stories/Castle/my.tale.xml", "my"},
        {"Stories\\Castle\\story.xml", "story"},
        {"Stories\\Castle/mixed.xml", "mixed"},
        {"Stories/Castle/.xml", ""},
        {"Stories/Castle.d/story", "story"},
        {"Stories.d/Castle", "Castle"},
        {"story.xml", "story"},
        {"plain", "plain"},
        {"Stories/", ""},
        {"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(BaseNameOf(row.path), row.expected);
    }
}

// The pattern must cover the whole name: "?" takes exactly one character, so "?.xml" refuses
// ".xml". "**" matches an empty name, an empty pattern matches nothing, and a byte that is not
// UTF-8 matches itself.
TEST(MatchesWildcard, StarAndQuestionMarkWithLettersInEitherCase) {
    struct Row {
        std::string pattern;
        std::string name;
        bool expected;
    };
    const Row rows[] = {
        {"*.xml", "story.xml", true},
        {"*.xml", "Story.XML", true},
        {"*.xml", "story.Xml", true},
        {"*.xml", ".xml", true},
        {"*.xml", "my.tale.xml", true},
        {"*.xml", "story.xml.bak", false},
        {"*.xml", "story.xm", false},
        {"*.xml", "readme.txt", false},
        {"*.xml", "ShortInfo.mp3", false},
        {"*.xml", "storyxml", false},
        {"?.xml", "a.xml", true},
        {"?.xml", "ab.xml", false},
        {"?.xml", ".xml", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"*", "anything", true},
        {"**", "", true},
        {"story.xml", "STORY.xml", true},
        {"", "story.xml", false},
        {"caf\xe9.xml", "caf\xe9.xml", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pattern + " vs " + row.name);
        EXPECT_EQ(MatchesWildcard(row.pattern, row.name), row.expected);
    }
}

} // namespace
