/*
 * Tests WriteFileAtomically against a new temporary folder for each test. Each test writes a path
 * inside that folder, then checks the returned flag, the error text, the file's bytes and the
 * exact set of entries left under the folder. The fixture makes the folder in its constructor and
 * removes it, with everything below it, in its destructor, so no test sees another test's files.
 * The entry set would show any leftover temporary file or half-made folder, after success and
 * after failure alike.
 */
#include "AtomicFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

class AtomicFile : public ::testing::Test {
protected:
    AtomicFile() {
        // mkdtemp fills in the trailing XXXXXX in place, so the pattern must be a writable
        // std::string whose data() is passed; the filled-in name then becomes the folder.
        std::string pattern = (fs::temp_directory_path() / "morvane-atomic-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        folder = pattern;
    }
    ~AtomicFile() override {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    static std::string Read(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream content;
        content << file.rdbuf();
        return content.str();
    }
    static void Write(const fs::path& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }
    // Every entry below the folder, relative to it.
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            names.insert(fs::relative(entry.path(), folder).string());
        return names;
    }

    fs::path folder;
};

TEST_F(AtomicFile, ReplacesTheFileWholeAndLeavesNothingElse) {
    const fs::path path = folder / "settings";
    Write(path, "volume=70\nand a longer old tail\n");
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(path.string(), "volume=30\n", error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(Read(path), "volume=30\n");
    // Only the one name remains, so no temporary sibling outlived the write, and the longer old
    // tail is gone rather than partly overwritten.
    EXPECT_EQ(Entries(), std::set<std::string>{"settings"});
}

TEST_F(AtomicFile, MakesMissingFolders) {
    const fs::path path = folder / "config" / "morvane" / "settings";
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(path.string(), "volume=30\n", error)) << error;
    EXPECT_EQ(Read(path), "volume=30\n");
    EXPECT_EQ(Entries(),
              (std::set<std::string>{"config", "config/morvane", "config/morvane/settings"}));
}

// Root writes anywhere, so the failures come from paths no one can write: below a regular file,
// or over a folder.
TEST_F(AtomicFile, FailsCleanlyWhereItCannotWrite) {
    Write(folder / "plain", "untouched");
    fs::create_directory(folder / "taken");
    Write(folder / "taken" / "inside", "kept");
    // There are three unwritable targets: below a regular file, two levels below one, and a path
    // that is already a non-empty folder. Each must fail with a message and leave the earlier
    // files and the entry set exactly as they were.
    for (const fs::path& path : {folder / "plain" / "settings",
                                 folder / "plain" / "deeper" / "settings", folder / "taken"}) {
        SCOPED_TRACE(path.string());
        std::string error;
        EXPECT_FALSE(WriteFileAtomically(path.string(), "volume=30\n", error));
        EXPECT_NE(error, "");
        EXPECT_EQ(Read(folder / "plain"), "untouched");
        EXPECT_EQ(Read(folder / "taken" / "inside"), "kept");
        EXPECT_EQ(Entries(), (std::set<std::string>{"plain", "taken", "taken/inside"}));
    }
}

} // namespace
