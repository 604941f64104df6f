// The site's catalogue, made at build time: the program folder's own sounds (the welcome, the
// spoken help, the cues), and the stories below its Stories folder found by the library's own
// scan (the same order and skipped folders as the desktop's list) with the files of each
// story's folder. The page fetches what it lists into the module's file system.
//
// Usage: make-catalogue SITE_FOLDER OUTPUT.json
// Runs under node with the real file system; paths in the catalogue are relative to the site.
#include "VyConfigManager.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Every regular file below `folder`, as site paths, sorted byte-wise so the catalogue is the
// same on every build.
std::vector<std::string> FilesBelow(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file(error))
            files.push_back(it->path().generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-catalogue SITE_FOLDER OUTPUT.json\n");
        return 2;
    }
    std::error_code error;
    std::filesystem::current_path(argv[1], error);
    if (error) {
        std::fprintf(stderr, "make-catalogue: cannot enter %s: %s\n", argv[1],
                     error.message().c_str());
        return 1;
    }
    // As the player scans its program folder's Stories.
    VyConfigManager library;
    library.SetFilter("*.xml");
    library.SetRootFolder("Stories/");
    library.Rescan();

    std::string json = "{\"program\": [";
    std::vector<std::string> program;
    for (const char* sound : {"Welcome.mp3", "Help.mp3"}) {
        if (std::filesystem::is_regular_file(sound, error))
            program.push_back(sound);
    }
    for (const std::string& cue : FilesBelow("Cues"))
        program.push_back(cue);
    for (std::size_t i = 0; i < program.size(); ++i)
        json += (i ? ", " : "") + JsonString(program[i]);
    json += "],\n\"stories\": [";
    for (std::size_t i = 0; i < library.entries.size(); ++i) {
        const std::string& script = library.entries[i]->path;
        json += i ? ",\n  " : "\n  ";
        json += "{\"script\": " + JsonString(script) + ", \"files\": [";
        const std::vector<std::string> files = FilesBelow(FolderOf(script));
        for (std::size_t f = 0; f < files.size(); ++f)
            json += (f ? ", " : "") + JsonString(files[f]);
        json += "]}";
    }
    json += "\n]}\n";

    std::ofstream out(argv[2], std::ios::binary);
    out << json;
    if (!out.flush()) {
        std::fprintf(stderr, "make-catalogue: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
