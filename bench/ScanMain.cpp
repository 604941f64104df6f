// morvane-bench-scan ROOT: the story library's Rescan of ROOT with the player's filter, as a
// whole process, printing each story path found, one a line, as `find` prints its matches.

#include "VyConfigManager.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ROOT\n", argv[0]);
        return 2;
    }
    VyConfigManager library;
    library.SetFilter("*.xml");
    library.SetRootFolder(argv[1]);
    library.Rescan();
    std::string out;
    for (const auto& entry : library.entries) {
        out += entry->path;
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
