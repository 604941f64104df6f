/*
 * A story's media path is resolved in three tries, each taken only when the one before finds no
 * regular file. The path is tried as given, then with backslashes read as slashes. Last, it is
 * walked from its root one component at a time, matching each component against the folder's
 * entries with ASCII letter case ignored.
 */
#include "MediaPath.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool IsFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

char FoldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return FoldCase(x) == FoldCase(y);
           });
}

// The entry of `folder` named `name`: the exact name when it exists, otherwise the first of the
// names that differ only in letter case, in sorted order so that the choice is repeatable.
std::optional<fs::path> MatchEntry(const fs::path& folder, const std::string& name) {
    std::error_code error;
    if (fs::exists(folder / name, error))
        return folder / name;
    std::vector<std::string> matches;
    // An empty folder, as for the first component of a relative path, is listed as the working
    // folder. The result still keeps the relative form.
    fs::directory_iterator entries(folder.empty() ? fs::path(".") : folder, error);
    if (error)
        return std::nullopt;
    for (const auto& entry : entries) {
        std::string candidate = entry.path().filename().string();
        if (SameIgnoringCase(candidate, name))
            matches.push_back(std::move(candidate));
    }
    if (matches.empty())
        return std::nullopt;
    // For example, with Intro.wav and INTRO.WAV present but no exact match, sorting picks
    // INTRO.WAV, because capitals come first in byte order.
    std::sort(matches.begin(), matches.end());
    return folder / matches.front();
}

std::optional<std::string> MatchIgnoringCase(const std::string& path) {
    const fs::path wanted(path);
    fs::path found = wanted.root_path();
    for (const auto& part : wanted.relative_path()) {
        const std::string name = part.string();
        // Dots and empty parts pass through unmatched, so ".." still climbs out of the folder
        // found so far.
        if (name.empty() || name == "." || name == "..") {
            found /= part;
            continue;
        }
        auto next = MatchEntry(found, name);
        if (!next)
            return std::nullopt;
        found = *next;
    }
    if (!IsFile(found))
        return std::nullopt;
    return found.string();
}

} // namespace

std::optional<std::string> FindMediaFile(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    if (IsFile(path))
        return path;
    std::string slashed = path;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    if (slashed != path && IsFile(slashed))
        return slashed;
    return MatchIgnoringCase(slashed);
}
