// A folder tree described by the input's bytes (folders, story files, skipped names, links
// to ancestors and to nowhere, unreadable folders) is built in a temporary folder and
// scanned. The scan must end, find no story below a skipped folder, and list no file twice.
#include "VyConfigManager.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* names[] = {"a", "b", "Junk", "Old", "Disabled", "junk", "x.xml", "Story.XML", " s "};

void MakeWritable(const fs::path& root) {
    std::error_code ignored;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(
             root, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path root =
        fs::temp_directory_path() / ("morvane-fuzz-tree-" + std::to_string(getpid()));
    std::error_code ignored;
    MakeWritable(root);
    fs::remove_all(root, ignored);
    fs::create_directories(root / "Stories", ignored);
    std::vector<fs::path> here{root / "Stories"};
    int files = 0;
    for (size_t i = 0; i + 1 < size && i < 160; i += 2) {
        const uint8_t arg = data[i + 1];
        const fs::path& dir = here.back();
        const fs::path named = dir / names[arg % std::size(names)];
        switch (data[i] % 8) {
        case 0:
            if (here.size() < 80 && fs::create_directory(named, ignored)) {
                here.push_back(named);
            }
            break;
        case 1: {
            const fs::path file =
                dir / ("s" + std::to_string(arg % 4) + (arg & 4 ? ".XML" : ".xml"));
            if (!fs::exists(file, ignored)) {
                fs::create_directory(dir, ignored);
                if (FILE* f = std::fopen(file.c_str(), "w")) {
                    std::fclose(f);
                    ++files;
                }
            }
            break;
        }
        case 2:
            if (here.size() > 1) {
                here.pop_back();
            }
            break;
        case 3:
            fs::create_directory_symlink(here[arg % here.size()], named, ignored);
            break;
        case 4:
            fs::create_directory_symlink(root, named, ignored);
            break;
        case 5:
            fs::permissions(dir, fs::perms::none, ignored);
            break;
        case 6:
            fs::create_symlink(dir / "nowhere", dir / (std::to_string(arg) + ".xml"), ignored);
            ++files;
            break;
        default:
            fs::create_directory(named, ignored);
            break;
        }
    }

    VyConfigManager library;
    library.SetFilter("*.xml");
    library.SetRootFolder((root / "Stories").string() + "/");
    library.Rescan();

    std::set<std::string> seen;
    for (const auto& entry : library.entries) {
        const std::string& path = entry->path;
        for (const char* skipped : {"/Junk/", "/Old/", "/Disabled/"}) {
            if (path.find(skipped) != std::string::npos) {
                std::abort();
            }
        }
        if (!seen.insert(path).second) {
            std::abort();
        }
    }
    // Links may show one real file under several folders only through folders not yet
    // entered, so there can never be more entries than files times links; keep it sane.
    if (library.entries.size() > static_cast<size_t>(files) * 64 + 64) {
        std::abort();
    }
    MakeWritable(root);
    fs::remove_all(root, ignored);
    return 0;
}
