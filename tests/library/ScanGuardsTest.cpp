// Regression tests for the faults of the scan: folder loops made by links, unbounded depth,
// an unreadable folder, and duplicate-name checks that grew with the square of the library.
#include "TempTree.h"
#include "VyConfigManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Paths = std::vector<std::string>;

TEST(ScanGuards, LinkLoopsEndAndEachStoryIsFoundOnce) {
    TempTree tree;
    tree.File("A/a.xml");
    tree.Link("A/up", ".."); // a link to its parent, the root
    tree.Link("self", ".");  // the root inside itself
    tree.File("P/p.xml");
    tree.Link("P/toQ", "../Q"); // P and Q link to each other
    tree.File("Q/q.xml");
    tree.Link("Q/toP", "../P");
    // Q is first reached through P's link; its own name then leads to a folder already scanned.
    EXPECT_EQ(ScanXml(tree.Root()), (Paths{
                                        tree.PathOf("A/a.xml"),
                                        tree.PathOf("P/p.xml"),
                                        tree.PathOf("P/toQ/q.xml"),
                                    }));
}

TEST(ScanGuards, ALinkToAFolderOutsideTheTreeIsFollowedOnce) {
    TempTree tree;
    TempTree outside;
    outside.File("Shared/shared.xml");
    tree.File("Castle/own.xml");
    tree.Link("Castle/shared", outside.PathOf("Shared"));
    tree.Link("Manor/shared", outside.PathOf("Shared"));
    EXPECT_EQ(ScanXml(tree.Root()), (Paths{
                                        tree.PathOf("Castle/own.xml"),
                                        tree.PathOf("Castle/shared/shared.xml"),
                                    }));
}

TEST(ScanGuards, EveryScanStartsWithNoFolderEntered) {
    TempTree tree;
    tree.File("Castle/story.xml");
    tree.Link("Manor/castle", "../Castle");
    VyConfigManager library;
    library.ScanFolder(tree.Root(), "*.xml", true);
    library.ScanFolder(tree.PathOf("Manor"), "*.xml", true);
    EXPECT_EQ(PathsOf(library), (Paths{
                                    tree.PathOf("Castle/story.xml"),
                                    tree.PathOf("Manor/castle/story.xml"),
                                }));
}

TEST(ScanGuards, FoldersDeeperThanTheBoundAreNotEntered) {
    TempTree tree;
    const int deepest = VyConfigManager::kMaxFolderDepth + 2;
    std::string folder;
    Paths expected;
    for (int level = 0; level <= deepest; ++level) {
        const std::string story = tree.File(folder + std::to_string(level) + ".xml");
        if (level <= VyConfigManager::kMaxFolderDepth) {
            expected.push_back(story);
        }
        folder += "d/";
    }
    EXPECT_EQ(ScanXml(tree.Root()), expected);
}

// The paths found by a recursive "*.xml" scan of `folder` by a user whom `deniedFolder` refuses.
// Root passes every permission check, so as root the scan runs in a child process that has
// become the user "nobody". No value when that cannot be arranged.
std::optional<Paths> ScanAsUnprivilegedUser(const std::string& folder,
                                            const std::string& deniedFolder) {
    if (::geteuid() != 0) {
        return ScanXml(folder);
    }
    int channel[2];
    if (::pipe(channel) != 0) {
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return std::nullopt;
    }
    constexpr int kCannotDropPrivileges = 77;
    if (child == 0) {
        ::close(channel[0]);
        constexpr uid_t kNobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0 ||
            ::access(std::filesystem::path(deniedFolder).parent_path().c_str(), X_OK) != 0 ||
            ::access(deniedFolder.c_str(), R_OK) == 0) {
            ::_exit(kCannotDropPrivileges);
        }
        std::string out;
        for (const std::string& path : ScanXml(folder)) {
            out += path;
            out += '\0';
        }
        std::size_t written = 0;
        while (written < out.size()) {
            const ssize_t n = ::write(channel[1], out.data() + written, out.size() - written);
            if (n <= 0) {
                ::_exit(1);
            }
            written += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string in;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0) {
        in.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotDropPrivileges) {
        return std::nullopt;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "scan process failed";
    Paths paths;
    for (std::size_t start = 0; start < in.size();) {
        const std::size_t end = in.find('\0', start);
        paths.push_back(in.substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

TEST(ScanGuards, AnUnreadableFolderAddsNothingAndTheScanGoesOn) {
    TempTree tree;
    tree.File("A/a.xml");
    tree.File("B/b.xml");
    tree.File("C/c.xml");
    tree.Deny("B");
    const std::optional<Paths> found = ScanAsUnprivilegedUser(tree.Root(), tree.PathOf("B"));
    if (!found) {
        GTEST_SKIP() << "cannot scan as a user that folder permissions apply to";
    }
    EXPECT_EQ(*found, (Paths{tree.PathOf("A/a.xml"), tree.PathOf("C/c.xml")}));
}

TEST(ScanGuards, AnUnreadableRootGivesNoEntries) {
    TempTree tree;
    tree.File("Stories/Castle/story.xml");
    tree.Deny("Stories");
    const std::optional<Paths> found =
        ScanAsUnprivilegedUser(tree.PathOf("Stories"), tree.PathOf("Stories"));
    if (!found) {
        GTEST_SKIP() << "cannot scan as a user that folder permissions apply to";
    }
    EXPECT_TRUE(found->empty());
}

TEST(ScanGuards, IsDuplicateNameMeansAnotherEntryHasTheName) {
    VyConfigManager library;
    library.AddEntry("Castle/story.xml");
    // The one holder of a name is not a duplicate of itself.
    EXPECT_FALSE(library.IsDuplicateName(*library.entries[0]));
    EXPECT_TRUE(library.IsDuplicateName(ConfigEntry("Manor/story.xml")));
    EXPECT_FALSE(library.IsDuplicateName(ConfigEntry("Manor/tale.xml")));
    library.AddEntry("Manor/story.xml");
    EXPECT_TRUE(library.IsDuplicateName(*library.entries[0]));
    EXPECT_TRUE(library.IsDuplicateName(*library.entries[1]));
    // Same length, different bytes; and letter case counts.
    library.AddEntry("Tower/storz.xml");
    library.AddEntry("Tower/Story.xml");
    EXPECT_FALSE(library.entries[2]->duplicateName);
    EXPECT_FALSE(library.entries[3]->duplicateName);
    library.Clear();
    EXPECT_FALSE(library.IsDuplicateName(ConfigEntry("Manor/story.xml")));
}

TEST(ScanGuards, AddingEntriesStaysCheapForALargeLibrary) {
    // Comparing each name with every earlier one would take billions of steps here.
    constexpr int kStories = 100000;
    VyConfigManager library;
    for (int i = 0; i < kStories; ++i) {
        library.AddEntry("Stories/" + std::to_string(i) + "/" + std::to_string(i) + ".xml");
    }
    library.AddEntry("Stories/again/0.xml");
    library.AddEntry("Stories/again/99999.xml");
    ASSERT_EQ(library.entries.size(), static_cast<std::size_t>(kStories + 2));
    for (int i = 0; i < kStories; ++i) {
        ASSERT_FALSE(library.entries[static_cast<std::size_t>(i)]->duplicateName) << i;
    }
    EXPECT_TRUE(library.entries[kStories]->duplicateName);
    EXPECT_TRUE(library.entries[kStories + 1]->duplicateName);
}

} // namespace
