#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// One story script found by the scan.
class ConfigEntry {
public:
    // Stores the path and its name part (BaseNameOf); duplicateName starts false.
    explicit ConfigEntry(std::string filePath);

    std::string baseName; // the file name without folder, cut at its first dot
    std::string path;     // the searched folder, "/" and the file name, as the scan built it
    bool duplicateName;   // an earlier entry had the same baseName when this one was added
};

// The story library: the story scripts found below one folder tree, in the order found.
//
// The scan lists each folder once and sorts its names byte-wise. It takes the names that are
// not folders and match the filter (a symbolic link counts as what it points to; a name that
// cannot be examined counts as a file), then enters each subfolder, depth first, except those
// named exactly "Junk", "Old" or "Disabled". So a folder's matching files come before its
// subfolders' trees, and the order is the same on every run.
//
// Guards: within one scan each real folder (device and inode) is entered at most once, so
// links that form a loop end, and a link to a folder already scanned adds nothing again;
// folders deeper than kMaxFolderDepth below the scanned folder are not entered.
//
// Errors: nothing is reported and nothing throws for a missing or unreadable folder; it adds
// nothing and the scan goes on with the rest of the tree.
//
// Ownership: the library owns its entries; Clear and the destructor delete them. The owner
// reads `entries` directly but changes it only through AddEntry, ScanFolder, Rescan and Clear,
// which keep the name index used by IsDuplicateName in step with it.
class VyConfigManager {
public:
    // Folders more than this many levels below the scanned folder are not entered.
    static constexpr int kMaxFolderDepth = 64;

    VyConfigManager() = default;

    void SetFilter(std::string pattern);
    void SetRootFolder(std::string folder);
    // Called after each folder's own matching files are appended, before its subfolders are
    // entered; the scan ends there when it returns false. Empty (the default): never called.
    void SetProgress(std::function<bool()> afterFolder);
    // Deletes every entry.
    void Clear();
    // Clear, then ScanFolder(root folder, filter, true).
    void Rescan();
    // Appends the entries found in `folder` and, if `recursive`, below it; each call is one
    // scan. One trailing "/" of the folder is removed first; paths are built as the folder,
    // "/" and the name, so "/" (or "") means the file-system root.
    void ScanFolder(std::string folder, const std::string& pattern, bool recursive);
    // Creates an entry for the path, marks whether its name is already held, and appends it.
    // Constant time on average.
    void AddEntry(const std::string& path);
    // Whether another entry in `entries` (not `entry` itself) has the same baseName, byte for
    // byte. Works for an entry not yet in the list as for one in it. Constant time on average.
    bool IsDuplicateName(const ConfigEntry& entry) const;

    std::vector<std::unique_ptr<ConfigEntry>> entries; // discovery order; index = list line

private:
    struct ScanState;
    void ScanTree(const std::string& folder, const std::string& pattern, bool recursive, int depth,
                  ScanState& state);

    std::string filter;     // wildcard pattern for story files, e.g. "*.xml"
    std::string rootFolder; // the folder whose tree Rescan scans
    std::function<bool()> progress;

    // For each baseName held in `entries`: how many entries have it, and the first of them.
    struct NameUse {
        std::size_t count = 0;
        const ConfigEntry* first = nullptr;
    };
    std::unordered_map<std::string, NameUse> nameIndex;
};
