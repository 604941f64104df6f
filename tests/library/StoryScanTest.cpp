// What the scan finds below a folder, and in which order.
#include "TempTree.h"
#include "VyConfigManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Paths = std::vector<std::string>;

// A story straight in the root gets the root plus "/story.xml" as its path, and its base name
// drops the extension. The only holder of a name is not marked duplicate.
TEST(StoryScan, FindsAStoryDirectlyInTheRootFolder) {
    TempTree tree;
    tree.File("story.xml");
    VyConfigManager library;
    library.ScanFolder(tree.Root(), "*.xml", true);
    ASSERT_EQ(library.entries.size(), 1u);
    EXPECT_EQ(library.entries[0]->path, tree.Root() + "/story.xml");
    EXPECT_EQ(library.entries[0]->baseName, "story");
    EXPECT_FALSE(library.entries[0]->duplicateName);
}

// Only the exact names Junk, Old and Disabled are skipped, along with everything below them, so
// "Junk/Deep" is never reached; "junk", "OLD" and "disabled" are scanned. The expected order puts
// OLD before Saga before junk because the sort is bytewise and uppercase bytes sort first.
TEST(StoryScan, SkipsJunkOldAndDisabledAtAnyDepthWithLetterCaseSignificant) {
    TempTree tree;
    tree.File("Castle/story.xml");
    tree.File("Castle/Old/story.xml");
    tree.File("Junk/story.xml");
    tree.File("Junk/Deep/story.xml");
    tree.File("Saga/Disabled/Part2/story.xml");
    tree.File("junk/story.xml");
    tree.File("OLD/story.xml");
    tree.File("Saga/disabled/story.xml");
    EXPECT_EQ(ScanXml(tree.Root()), (Paths{
                                        tree.PathOf("Castle/story.xml"),
                                        tree.PathOf("OLD/story.xml"),
                                        tree.PathOf("Saga/disabled/story.xml"),
                                        tree.PathOf("junk/story.xml"),
                                    }));
}

// Story.XML matches "*.xml" despite its case, but "story.xml.bak" does not, because the trailing
// ".bak" is left over.
TEST(StoryScan, MatchesTheExtensionInEitherCaseAndOnlyIt) {
    TempTree tree;
    tree.File("Castle/Story.XML");
    tree.File("Castle/readme.txt");
    tree.File("Castle/ShortInfo.mp3");
    tree.File("Castle/story.xml.bak");
    EXPECT_EQ(ScanXml(tree.Root()), (Paths{tree.PathOf("Castle/Story.XML")}));
}

// A folder named x.xml is entered, not listed, so only the story inside it appears.
TEST(StoryScan, SearchesAFolderWhoseNameMatchesInsteadOfTakingIt) {
    TempTree tree;
    tree.File("x.xml/story.xml");
    EXPECT_EQ(ScanXml(tree.Root()), (Paths{tree.PathOf("x.xml/story.xml")}));
}

// Both entries are kept in scan order, and only the later one, from B, is marked duplicateName.
TEST(StoryScan, KeepsBothStoriesOfTheSameNameAndMarksTheSecond) {
    TempTree tree;
    tree.File("A/story.xml");
    tree.File("B/story.xml");
    VyConfigManager library;
    library.ScanFolder(tree.Root(), "*.xml", true);
    ASSERT_EQ(library.entries.size(), 2u);
    EXPECT_EQ(library.entries[0]->path, tree.PathOf("A/story.xml"));
    EXPECT_EQ(library.entries[1]->path, tree.PathOf("B/story.xml"));
    EXPECT_EQ(library.entries[0]->baseName, "story");
    EXPECT_EQ(library.entries[1]->baseName, "story");
    EXPECT_FALSE(library.entries[0]->duplicateName);
    EXPECT_TRUE(library.entries[1]->duplicateName);
}

TEST(StoryScan, TwoStoriesInOneFolderShareItInTheirPaths) {
    TempTree tree;
    tree.File("Castle/b.xml");
    tree.File("Castle/a.xml");
    EXPECT_EQ(ScanXml(tree.Root()),
              (Paths{tree.PathOf("Castle/a.xml"), tree.PathOf("Castle/b.xml")}));
}

// Neither an empty folder nor a missing one, even one with a trailing separator below a missing
// parent, yields any entries.
TEST(StoryScan, AnEmptyOrMissingRootGivesNoEntries) {
    TempTree tree;
    tree.Folder("Empty");
    EXPECT_TRUE(ScanXml(tree.PathOf("Empty")).empty());
    EXPECT_TRUE(ScanXml(tree.PathOf("Missing")).empty());
    EXPECT_TRUE(ScanXml(tree.PathOf("Missing/Deeper/")).empty());
}

// A root that names a file is not taken as a story, even though the file matches the filter.
TEST(StoryScan, ARootGivenAsAFileGivesNoEntries) {
    TempTree tree;
    const std::string file = tree.File("story.xml");
    EXPECT_TRUE(ScanXml(file).empty());
}

// Removing one "/" makes "root/" scan the same as "root". With "//" one slash is left, and it
// appears in every path built from the root.
TEST(StoryScan, OneTrailingSeparatorOfTheRootIsRemoved) {
    TempTree tree;
    tree.File("story.xml");
    tree.File("Castle/story.xml");
    const Paths plain = ScanXml(tree.Root());
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(ScanXml(tree.Root() + "/"), plain);
    // Only one is removed: the second stays in the paths built.
    EXPECT_EQ(ScanXml(tree.Root() + "//"),
              (Paths{tree.Root() + "//story.xml", tree.Root() + "//Castle/story.xml"}));
}

// With recursion off, Castle/story.xml is left out even though Castle is a direct child of the
// root.
TEST(StoryScan, NonRecursiveScanTakesOnlyTheFolderItself) {
    TempTree tree;
    tree.File("top.xml");
    tree.File("Castle/story.xml");
    VyConfigManager library;
    library.ScanFolder(tree.Root(), "*.xml", false);
    EXPECT_EQ(PathsOf(library), (Paths{tree.PathOf("top.xml")}));
}

// The root's files come first, sorted by bytes: B.xml, a.xml, b.xml. Then come the subfolders, Z
// before a. Inside a, its files w and x come before its subfolder sub. The second scan checks that
// the order is the same on every run.
TEST(StoryScan, OrderIsFilesFirstThenEachSubfolderDepthFirstSortedByteWise) {
    TempTree tree;
    // Made out of order on purpose: the listing order of the disk must not matter.
    tree.File("a/sub/z.xml");
    tree.File("b.xml");
    tree.File("a/x.xml");
    tree.File("Z/y.xml");
    tree.File("a.xml");
    tree.File("a/w.xml");
    tree.File("B.xml");
    const Paths expected{
        tree.PathOf("B.xml"),       tree.PathOf("a.xml"),   tree.PathOf("b.xml"),
        tree.PathOf("Z/y.xml"),     tree.PathOf("a/w.xml"), tree.PathOf("a/x.xml"),
        tree.PathOf("a/sub/z.xml"),
    };
    EXPECT_EQ(ScanXml(tree.Root()), expected);
    EXPECT_EQ(ScanXml(tree.Root()), expected);
}

// linked.xml, a link to a .txt file, is listed under its own name. folder.xml, a link to a folder,
// is entered. The paths keep the link names, not the targets.
TEST(StoryScan, ALinkCountsAsWhatItPointsTo) {
    TempTree tree;
    tree.File("Store/real.txt");
    tree.File("Store/Tale/story.xml");
    tree.Link("Castle/linked.xml", "../Store/real.txt");
    tree.Link("Castle/folder.xml", "../Store/Tale");
    EXPECT_EQ(ScanXml(tree.PathOf("Castle")), (Paths{
                                                  tree.PathOf("Castle/linked.xml"),
                                                  tree.PathOf("Castle/folder.xml/story.xml"),
                                              }));
}

// The story's path and base name must come back with the same bytes as the name on disk,
// unconverted.
TEST(StoryScan, KeepsNamesThatAreNotUtf8AsTheirBytes) {
    TempTree tree;
    const std::string name = "caf\xe9.xml";
    std::error_code error;
    tree.Folder("Castle");
    { std::ofstream(std::filesystem::path(tree.PathOf("Castle/" + name))).put('x'); }
    if (!std::filesystem::exists(std::filesystem::path(tree.PathOf("Castle/" + name)), error)) {
        GTEST_SKIP() << "this file system does not take names that are not UTF-8";
    }
    VyConfigManager library;
    library.ScanFolder(tree.Root(), "*.xml", true);
    ASSERT_EQ(library.entries.size(), 1u);
    EXPECT_EQ(library.entries[0]->path, tree.PathOf("Castle/" + name));
    EXPECT_EQ(library.entries[0]->baseName, "caf\xe9");
}

// "*.txt" finds only notes.txt, "?.xml" takes a.xml but not ab.xml, and an empty filter matches
// nothing. Calling Clear between scans keeps earlier finds out of each result.
TEST(StoryScan, TheFilterSelectsTheFiles) {
    TempTree tree;
    tree.File("Castle/notes.txt");
    tree.File("Castle/a.xml");
    tree.File("Castle/ab.xml");
    VyConfigManager library;
    library.ScanFolder(tree.Root(), "*.txt", true);
    EXPECT_EQ(PathsOf(library), (Paths{tree.PathOf("Castle/notes.txt")}));
    library.Clear();
    library.ScanFolder(tree.Root(), "?.xml", true);
    EXPECT_EQ(PathsOf(library), (Paths{tree.PathOf("Castle/a.xml")}));
    library.Clear();
    library.ScanFolder(tree.Root(), "", true);
    EXPECT_TRUE(library.entries.empty());
}

// A scan run off the main thread hands its finds over folder by folder, and may be ended.
TEST(StoryScan, ProgressComesAfterEachFoldersFilesAndFalseEndsTheScan) {
    TempTree tree;
    tree.File("A/s.xml");
    tree.File("A/B/s.xml");
    tree.File("A/B/t.xml");
    tree.File("C/s.xml");
    // A stopAt of 0 never equals seen.size() after a push, so that scan runs to the end; 2 and 3
    // end the scan at the second or third call.
    for (const std::size_t stopAt : {std::size_t{0}, std::size_t{2}, std::size_t{3}}) {
        SCOPED_TRACE(stopAt);
        VyConfigManager library;
        std::vector<std::size_t> seen; // entries held at each call
        library.SetProgress([&] {
            seen.push_back(library.entries.size());
            return seen.size() != stopAt;
        });
        library.ScanFolder(tree.Root(), "*.xml", true);
        // The root has no files, so its call sees 0. A adds s.xml, giving 1. A/B adds two files,
        // giving 3. C adds one, giving 4. Depth-first order visits A/B before C.
        const std::vector<std::size_t> whole = {0, 1, 3, 4}; // the root, A, A/B, C
        const std::vector<std::size_t> expected(
            whole.begin(), whole.begin() + (stopAt == 0 ? whole.size() : stopAt));
        EXPECT_EQ(seen, expected);
        // The final count equals the count at the last call, so nothing is added after the
        // callback returns false.
        EXPECT_EQ(library.entries.size(), expected.back());
    }
}

// Rescan scans the folder given to SetRootFolder with the filter given to SetFilter. Both stories
// are named story, so the Manor one is marked duplicate.
TEST(StoryScan, RescanReplacesTheListWithTheRootFoldersTree) {
    TempTree tree;
    tree.File("Castle/story.xml");
    tree.File("Manor/story.xml");
    VyConfigManager library;
    library.Clear();
    library.SetFilter("*.xml");
    library.SetRootFolder(tree.Root());
    library.Rescan();
    const Paths expected{tree.PathOf("Castle/story.xml"), tree.PathOf("Manor/story.xml")};
    EXPECT_EQ(PathsOf(library), expected);
    // A second Rescan gives the same list and the same marks, so the old entries are replaced, not
    // appended to.
    library.Rescan();
    EXPECT_EQ(PathsOf(library), expected);
    ASSERT_EQ(library.entries.size(), 2u);
    EXPECT_FALSE(library.entries[0]->duplicateName);
    EXPECT_TRUE(library.entries[1]->duplicateName);
}

// Scanning twice without Clear appends a second copy, and that copy is marked duplicate because
// the first call's entry holds the name.
TEST(StoryScan, EachScanFolderCallAppendsAndSeesEarlierNames) {
    TempTree tree;
    tree.File("Castle/story.xml");
    VyConfigManager library;
    library.ScanFolder(tree.Root(), "*.xml", true);
    library.ScanFolder(tree.Root(), "*.xml", true);
    ASSERT_EQ(library.entries.size(), 2u);
    EXPECT_EQ(library.entries[1]->path, tree.PathOf("Castle/story.xml"));
    EXPECT_FALSE(library.entries[0]->duplicateName);
    EXPECT_TRUE(library.entries[1]->duplicateName);
}

// After Clear, the rescanned story is not marked duplicate, so Clear forgets the names of the
// deleted entries as well.
TEST(StoryScan, ClearDeletesEveryEntry) {
    TempTree tree;
    tree.File("story.xml");
    VyConfigManager library;
    library.ScanFolder(tree.Root(), "*.xml", true);
    library.Clear();
    EXPECT_TRUE(library.entries.empty());
    library.ScanFolder(tree.Root(), "*.xml", true);
    ASSERT_EQ(library.entries.size(), 1u);
    EXPECT_FALSE(library.entries[0]->duplicateName);
}

} // namespace
