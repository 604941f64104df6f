#include "ScriptLimits.h"
#include "DomDepth.h"
#include "RecordingStory.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

struct NestingCase {
    const char* xml;
    int depth; // as the reader builds it
};

// Each case tries to make text that the reader parses as elements look like something else,
// or the reverse. The scanner may overcount a broken file, never undercount what the reader
// builds.
TEST(ScanElementNesting, NeverCountsLessThanTheReaderBuilds) {
    const NestingCase cases[] = {
        {"<a><b><c/></b></a>", 3},
        {"<a><b x='</b></a>'><c>", 3},
        {"<a><b x=\"/>\" y='>'><c/></b></a>", 3},
        {"<a><!-- </a> --><b><c>", 3},
        {"<a><![CDATA[</a>]]><b><c>", 3},
        {"<a><?xml version='</a>'?><b><c>", 3},
        {"<a><?xml foo='x><b><c>", 3},
        {"<a><?pi </a> ?><b>", 2},
        {"<a><!DOCTYPE x [ <!ELEMENT a ANY> ]><b>", 2},
        {"<a>text &#x41; </b><b><c>", 1},
        {"<a b=c><d e=f/><g>", 2},
        {"<a></a ><b><c>", 2},
        {"</x><a><b>", 2},
        {"<\xC3\xA4><\xC3\xB6>", 2},
        {"< a><b>", 1},
        {"<a>\r\n<b\r\nx='1'\r\n>", 2},
        {"<a><b>\0<c><d><e>", 2},
        // Once the document is UTF-8, a lead byte takes the next bytes with it, "<" included.
        {"<?xml version='1.0'?><a>\xce</a><b><c>", 3},
        {"\xef\xbb\xbf<a>\xce</a><b><c>", 3},
        {"<!--c--><?xml version='1.0' encoding='UTF&#45;8'?><a>\xce</a><b><c>", 3},
        {"<?xml version='1.0' encoding='latin1'?><a>\xce</a><b><c>", 2},
        {"<a>\xce</a><b><c>", 2},
    };
    for (const auto& c : cases) {
        TiXmlDocument doc;
        doc.Parse(c.xml);
        EXPECT_EQ(DomDepth(&doc), c.depth) << c.xml;
        EXPECT_GE(ScanElementNesting(c.xml, std::strlen(c.xml), 100).depth, c.depth) << c.xml;
    }
}

TEST(Load, ADeeplyNestedScriptFailsWithAClearErrorInsteadOfExhaustingTheStack) {
    StoryFolder dir;
    std::string xml = "<story fileversion='1'><options/>";
    for (int i = 0; i < 200000; ++i) {
        xml += "<a>";
    }
    const std::string path = dir.Write("deep.xml", xml);
    RecordingStory story;
    EXPECT_FALSE(story.Load(path));
    EXPECT_EQ(story.LastError(), LoadFailure(path, "Elements nested deeper than 1000 levels"));

    // A story nested as deep as real ones get still loads.
    std::string usual = "<story fileversion='1'><options/>";
    for (int i = 0; i < 50; ++i) {
        usual += "<a>";
    }
    for (int i = 0; i < 50; ++i) {
        usual += "</a>";
    }
    usual += "</story>";
    EXPECT_TRUE(story.Load(dir.Write("usual.xml", usual))) << story.LastError();
}

TEST(Load, AScriptEndingInsideACharacterIsRefusedBeforeTheReaderReadsPastIt) {
    StoryFolder dir;
    const std::string path =
        dir.Write("story.xml", "<?xml version='1.0'?><story fileversion='1'><options/>\xf0");
    RecordingStory story;
    EXPECT_FALSE(story.Load(path));
    EXPECT_EQ(story.LastError(), LoadFailure(path, "File ends inside a character"));
}

TEST(Load, AScriptLargerThanAnyStoryIsRefusedBeforeParsing) {
    StoryFolder dir;
    const std::string path = dir.Dir() + "/huge.xml";
    {
        std::ofstream file(path, std::ios::binary);
        file << "<story fileversion='1'><options/></story>";
    }
    std::filesystem::resize_file(path, maxScriptBytes + 1); // sparse: costs no disk
    RecordingStory story;
    EXPECT_FALSE(story.Load(path));
    EXPECT_EQ(story.LastError(), LoadFailure(path, "Story file is larger than 64 MiB"));
}

} // namespace
