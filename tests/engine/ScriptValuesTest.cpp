/*
 * Tests the helpers that turn script text into values. ParseTime reads event times, FolderOf and
 * JoinMediaPath build media paths from the script's location, and ChildText and AttributeText read
 * element content through the TinyXML reader. Each test runs a table of cases and streams the
 * failing input with any mismatch. The locale test changes the process-wide C locale and sets it
 * back at its end.
 */
#include "ScriptValues.h"

#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <tinyxml.h>

namespace {

struct TimeCase {
    const char* text;
    float seconds;
};

// The cases pin down prefix reading: trailing text is dropped ("12.5s" gives 12.5), a comma ends
// the number ("3,5" gives 3), a word gives 0, and a value beyond float range comes back as
// HUGE_VALF rather than failing ("1e39" is infinity, "-1e39" minus infinity).
TEST(ParseTime, ReadsTheLongestNumericPrefixAndZeroOtherwise) {
    const TimeCase cases[] = {
        {"", 0},          {"pause", 0}, {"Pause", 0},        {"word", 0}, {"12.5", 12.5f},
        {"12.5s", 12.5f}, {"1e1", 10},  {"-3", -3},          {"  7", 7},  {"+2.25", 2.25f},
        {".5", 0.5f},     {"3,5", 3},   {"1e39", HUGE_VALF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseTime(c.text), c.seconds) << '"' << c.text << '"';
    }
    EXPECT_TRUE(std::isnan(ParseTime("nan")));
    EXPECT_EQ(ParseTime("-1e39"), -HUGE_VALF);
}

TEST(ParseTime, IgnoresADecimalCommaLocale) {
    // The name is copied into a string because the pointer setlocale returns may be overwritten by
    // the next setlocale call.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // Either locale writes decimals with a comma, so the check below passes only if ParseTime
    // still reads the dot regardless of the active locale.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr &&
        std::setlocale(LC_ALL, "fr_FR.UTF-8") == nullptr) {
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    EXPECT_EQ(ParseTime("12.5"), 12.5f);
    std::setlocale(LC_ALL, before.c_str());
}

TEST(ParseTime, AFinishWrittenAsTheThresholdLiesAboveIt) {
    // The float nearest 0.001 is slightly larger than the double 0.001, so a finish written as
    // "0.001" compares above a 1 ms threshold.
    EXPECT_GT(static_cast<double>(ParseTime("0.001")), 0.001);
}

struct PathCase {
    const char* path;
    const char* folder;
};

// A script at the root gives "" rather than "/", and a trailing separator is cut just like any
// other ("dir/" gives "dir").
TEST(FolderOf, CutsAtTheLastSeparatorOfEitherKind) {
    const PathCase cases[] = {
        {"/play/Stories/Castle/story.xml", "/play/Stories/Castle"},
        {"C:\\Play\\Stories\\Castle\\story.xml", "C:\\Play\\Stories\\Castle"},
        {"a\\b/c.xml", "a\\b"},
        {"story.xml", ""},
        {"/story.xml", ""},
        {"dir/", "dir"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    }
}

struct JoinCase {
    const char* folder;
    const char* name;
    const char* joined;
};

// No normalisation happens: an absolute name still gets the folder in front ("dir//abs/a.mp3"),
// separators are kept as written, and an empty folder returns the name alone.
TEST(JoinMediaPath, JoinsWithASlashUnlessTheFolderEndsInASeparator) {
    const JoinCase cases[] = {
        {"/play/Stories/Castle", "sfx/door.mp3", "/play/Stories/Castle/sfx/door.mp3"},
        {"C:\\Play\\Stories\\Castle", "intro.mp3", "C:\\Play\\Stories\\Castle/intro.mp3"},
        {"", "intro.mp3", "intro.mp3"},
        {"dir/", "a.mp3", "dir/a.mp3"},
        {"dir\\", "a.mp3", "dir\\a.mp3"},
        {"dir", "/abs/a.mp3", "dir//abs/a.mp3"},
        {"dir", "", "dir/"},
        {"dir", "..\\x.mp3", "dir/..\\x.mp3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JoinMediaPath(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
    }
}

struct TextCase {
    const char* xml;
    const char* childText;
};

// Only text before any other child counts, so a leading comment or element gives "". Whitespace
// runs condense to one space and the ends are trimmed ("a \t\n b" gives "a b"), and names match
// case-sensitively.
TEST(ChildText, IsTheLeadingTextOfTheFirstChildOfThatName) {
    const TextCase cases[] = {
        {"<e><t>branch</t></e>", "branch"},
        {"<e><t>  branch \n </t></e>", "branch"},
        {"<e><t>a \t\n b</t></e>", "a b"},
        {"<e><t>   </t></e>", ""},
        {"<e><t/></e>", ""},
        {"<e/>", ""},
        {"<e><t><!-- c -->x</t></e>", ""},
        {"<e><t><x/>y</t></e>", ""},
        {"<e><t>a&amp;b&#65;&lt;</t></e>", "a&bA<"},
        {"<e><t>first</t><t>second</t></e>", "first"},
        {"<e><T>upper</T></e>", ""},
        {"<e t='attr'/>", ""},
    };
    for (const auto& c : cases) {
        TiXmlDocument doc;
        doc.Parse(c.xml);
        // ASSERT stops at a literal that does not parse, so a broken case is not reported as a
        // text mismatch.
        ASSERT_FALSE(doc.Error()) << c.xml;
        EXPECT_EQ(ChildText(doc.RootElement(), "t"), c.childText) << c.xml;
    }
}

// Unlike ChildText, attribute values keep their spaces; a missing attribute and an empty one both
// give "".
TEST(AttributeText, KeepsWhiteSpaceAndDecodesEntities) {
    TiXmlDocument doc;
    doc.Parse("<e a=' x  y ' b='&quot;q&quot;' c=''/>");
    EXPECT_EQ(AttributeText(doc.RootElement(), "a"), " x  y ");
    EXPECT_EQ(AttributeText(doc.RootElement(), "b"), "\"q\"");
    EXPECT_EQ(AttributeText(doc.RootElement(), "c"), "");
    EXPECT_EQ(AttributeText(doc.RootElement(), "missing"), "");
}

} // namespace
