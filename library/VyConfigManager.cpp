#include "VyConfigManager.h"

#include "FileNames.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include <sys/stat.h>

ConfigEntry::ConfigEntry(std::string filePath)
    : baseName(BaseNameOf(filePath)), path(std::move(filePath)), duplicateName(false) {}

void VyConfigManager::SetFilter(std::string pattern) {
    filter = std::move(pattern);
}

void VyConfigManager::SetRootFolder(std::string folder) {
    rootFolder = std::move(folder);
}

void VyConfigManager::SetProgress(std::function<bool()> afterFolder) {
    progress = std::move(afterFolder);
}

void VyConfigManager::Clear() {
    entries.clear();
    nameIndex.clear();
}

void VyConfigManager::Rescan() {
    Clear();
    ScanFolder(rootFolder, filter, true);
}

// The folders entered so far in one scan, by device and inode.
struct VyConfigManager::ScanState {
    std::set<std::pair<dev_t, ino_t>> entered;
    bool stopped = false; // the progress call asked to end the scan
};

void VyConfigManager::ScanFolder(std::string folder, const std::string& pattern, bool recursive) {
    if (!folder.empty() && folder.back() == '/') {
        folder.pop_back();
    }
    ScanState state;
    ScanTree(folder, pattern, recursive, 0, state);
}

namespace {

struct FolderItem {
    std::string name;
    bool isFolder;
};

// The names in `folder`, sorted byte-wise, each with whether it is a folder (following links).
// Empty when the folder cannot be listed; a listing that fails part way keeps what it read.
std::vector<FolderItem> ListFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<FolderItem> items;
    std::error_code error;
    for (fs::directory_iterator it(fs::path(folder), error), end; !error && it != end;
         it.increment(error)) {
        std::error_code typeError;
        const bool isFolder = it->is_directory(typeError);
        items.push_back({it->path().filename().native(), isFolder && !typeError});
    }
    std::sort(items.begin(), items.end(),
              [](const FolderItem& a, const FolderItem& b) { return a.name < b.name; });
    return items;
}

bool IsSkippedFolder(std::string_view name) {
    return name == "." || name == ".." || name == "Junk" || name == "Old" || name == "Disabled";
}

} // namespace

void VyConfigManager::ScanTree(const std::string& folder, const std::string& pattern,
                               bool recursive, int depth, ScanState& state) {
    // "" is what remains of "/" after its trailing separator is removed.
    const std::string listed = folder.empty() ? std::string("/") : folder;
    struct stat info {};
    if (::stat(listed.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return;
    }
    if (!state.entered.insert({info.st_dev, info.st_ino}).second) {
        return; // already scanned in this scan: a link loop or a second link to it
    }

    const std::vector<FolderItem> items = ListFolder(listed);
    for (const FolderItem& item : items) {
        if (!item.isFolder && MatchesWildcard(pattern, item.name)) {
            AddEntry(folder + "/" + item.name);
        }
    }
    if (progress && !progress()) {
        state.stopped = true;
    }
    if (!recursive || depth >= kMaxFolderDepth) {
        return;
    }
    for (const FolderItem& item : items) {
        if (state.stopped) {
            return;
        }
        if (item.isFolder && !IsSkippedFolder(item.name)) {
            ScanTree(folder + "/" + item.name, pattern, true, depth + 1, state);
        }
    }
}

void VyConfigManager::AddEntry(const std::string& path) {
    auto entry = std::make_unique<ConfigEntry>(path);
    entry->duplicateName = IsDuplicateName(*entry);
    const ConfigEntry& added = *entries.emplace_back(std::move(entry));
    NameUse& use = nameIndex[added.baseName];
    if (use.count++ == 0) {
        use.first = &added;
    }
}

bool VyConfigManager::IsDuplicateName(const ConfigEntry& entry) const {
    const auto found = nameIndex.find(entry.baseName);
    if (found == nameIndex.end()) {
        return false;
    }
    // Some entry holds the name; it is another one unless the only holder is `entry` itself.
    return found->second.count > 1 || found->second.first != &entry;
}
