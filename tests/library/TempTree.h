#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "VyConfigManager.h"

// A folder tree made for one test below the system's temporary folder, removed afterwards.
// Relative names use "/"; every helper returns the full path as text.
class TempTree {
public:
    TempTree() {
        static std::atomic<unsigned> counter{0};
        const std::string unique = std::to_string(::getpid()) + "-" + std::to_string(counter++) +
                                   "-" + std::to_string(std::random_device{}());
        root = std::filesystem::temp_directory_path() / ("morvane-library-test-" + unique);
        std::filesystem::create_directories(root);
    }
    ~TempTree() {
        std::error_code error;
        for (const auto& folder : denied) {
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
        }
        std::filesystem::remove_all(root, error);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    std::string Root() const { return root.native(); }
    std::string PathOf(const std::string& relative) const { return (root / relative).native(); }

    // An empty file, with the folders above it.
    std::string File(const std::string& relative) {
        const auto path = root / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path).put('x');
        return path.native();
    }
    std::string Folder(const std::string& relative) {
        std::filesystem::create_directories(root / relative);
        return PathOf(relative);
    }
    // A symbolic link at `relative` whose text is `target` (relative targets are read from the
    // link's folder, absolute ones as they are).
    void Link(const std::string& relative, const std::string& target) {
        const auto path = root / relative;
        std::filesystem::create_directories(path.parent_path());
        std::filesystem::create_symlink(target, path);
    }
    // Takes every permission from a folder; given back before the tree is removed.
    void Deny(const std::string& relative) {
        std::filesystem::permissions(root / relative, std::filesystem::perms::none);
        denied.push_back(root / relative);
    }

private:
    std::filesystem::path root;
    std::vector<std::filesystem::path> denied;
};

inline std::vector<std::string> PathsOf(const VyConfigManager& library) {
    std::vector<std::string> paths;
    for (const auto& entry : library.entries) {
        paths.push_back(entry->path);
    }
    return paths;
}

// The paths found by one recursive "*.xml" scan of `folder`.
inline std::vector<std::string> ScanXml(const std::string& folder) {
    VyConfigManager library;
    library.ScanFolder(folder, "*.xml", true);
    return PathsOf(library);
}
