/*
 * Turns a kept place into a small line-based text and back, and names the file it is kept in.
 * FormatKeptPlace writes a header and one key=value line per field, with names escaped.
 * ParseKeptPlace accepts only that exact shape and checks each number's range. StoryKey derives a
 * story's key from its script path, KeptPlaceFileName turns that key into one file name, and
 * DefaultStateFolder gives the folder such files go in.
 */
#include "KeptPlace.h"

#include "XdgFolder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A first line that starts "morvane-place " but differs from this is refused as another version's.
constexpr const char* kHeader = "morvane-place 1";
// An escaped name longer than this is refused before it is unescaped.
constexpr std::size_t kMaxNameBytes = 4096;

// Doubling the backslash keeps a name holding a literal backslash and "n" apart from one holding a
// newline, so no name can break its line.
std::string Escape(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\r')
            escaped += "\\r";
        else
            escaped += c;
    }
    return escaped;
}

std::optional<std::string> Unescape(const std::string& text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            plain += text[i];
            continue;
        }
        // A lone backslash at the end, or one before any character but a backslash, "n" or "r",
        // refuses the whole value.
        if (++i == text.size())
            return std::nullopt;
        if (text[i] == '\\')
            plain += '\\';
        else if (text[i] == 'n')
            plain += '\n';
        else if (text[i] == 'r')
            plain += '\r';
        else
            return std::nullopt;
    }
    return plain;
}

// Accepts an optional minus and decimal digits only, at most 10 characters so strtoll cannot
// overflow, within lowest..INT_MAX: "9999999999" is refused as too large, "+5" and " 5" for their
// signs and spaces.
std::optional<int> Whole(const std::string& text, int lowest) {
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    std::size_t at = text[0] == '-' ? 1 : 0;
    if (at == text.size())
        return std::nullopt;
    for (std::size_t i = at; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    }
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value < lowest || value > 2147483647LL)
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

std::string FormatKeptPlace(const KeptPlace& place) {
    std::ostringstream text;
    text << kHeader << '\n'
         << "chapter=" << Escape(place.chapterName) << '\n'
         << "chapterIndex=" << place.chapterIndex << '\n'
         << "event=" << Escape(place.eventName) << '\n'
         << "eventIndex=" << place.eventIndex << '\n'
         << "trackMs=" << place.trackMs << '\n'
         << "end\n";
    return text.str();
}

std::optional<KeptPlace> ParseKeptPlace(const std::string& text, std::string& why) {
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != kHeader) {
        // rfind(prefix, 0) == 0 tests that the line starts with the prefix; an empty text leaves
        // the line empty and gives "not a place".
        why = line.rfind("morvane-place ", 0) == 0 ? "written by another version" : "not a place";
        return std::nullopt;
    }
    KeptPlace place;
    // Every field once, in order, then "end": a file cut short anywhere is refused.
    const char* const keys[] = {"chapter", "chapterIndex", "event", "eventIndex", "trackMs"};
    for (const char* key : keys) {
        const std::string prefix = std::string(key) + "=";
        if (!std::getline(lines, line) || line.rfind(prefix, 0) != 0) {
            why = std::string("no ") + key;
            return std::nullopt;
        }
        const std::string value = line.substr(prefix.size());
        std::optional<int> number;
        std::optional<std::string> name;
        const std::string field = key;
        // Only the name fields set `name` and only the number fields set `number`, so the check
        // below sees just the one this key uses; only eventIndex may be -1.
        if (field == "chapter" || field == "event") {
            name = value.size() <= kMaxNameBytes ? Unescape(value) : std::nullopt;
        } else {
            number = Whole(value, field == "eventIndex" ? -1 : 0);
        }
        if (!name && !number) {
            why = "a bad " + field;
            return std::nullopt;
        }
        if (field == "chapter")
            place.chapterName = *name;
        else if (field == "event")
            place.eventName = *name;
        else if (field == "chapterIndex")
            place.chapterIndex = *number;
        else if (field == "eventIndex")
            place.eventIndex = *number;
        else
            place.trackMs = *number;
    }
    // A getline that succeeds after "end" means trailing text, which is refused; the newline that
    // ends "end" itself leaves no further line.
    if (!std::getline(lines, line) || line != "end" || std::getline(lines, line)) {
        why = "cut short or followed by more";
        return std::nullopt;
    }
    return place;
}

std::string KeptPlaceFileName(const std::string& storyKey) {
    static const char* const hex = "0123456789ABCDEF";
    std::string name;
    // Letters, digits, '.', '-' and '_' stay as they are; every other byte, '%' included, becomes
    // '%' and two upper-case hex digits, so distinct keys give distinct names: "a b" becomes
    // "a%20b" and "/" becomes "%2F".
    for (unsigned char c : storyKey) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (plain) {
            name += static_cast<char>(c);
        } else {
            name += '%';
            name += hex[c >> 4];
            name += hex[c & 15];
        }
    }
    // A file name has at most 255 bytes: a long key keeps its start and a hash of the whole.
    if (name.size() > 180) {
        // FNV-1a over the raw key bytes; the loop below writes the 64-bit hash as 16 hex digits,
        // high nibble first.
        std::uint64_t hash = 14695981039346656037ULL; // FNV-1a
        for (unsigned char c : storyKey)
            hash = (hash ^ c) * 1099511628211ULL;
        std::string digits;
        for (int i = 0; i < 16; ++i)
            digits += hex[(hash >> (60 - 4 * i)) & 15];
        // 160 + 1 + 16 characters, plus a possible "%" and ".place", makes at most 184 bytes.
        name = name.substr(0, 160) + "~" + digits;
    }
    if (name.empty() || name[0] == '.')
        name = "%" + name; // never a hidden file, never "." or ".."
    return name + ".place";
}

std::string StoryKey(const std::string& scriptPath, const std::string* roots, int rootCount) {
    std::error_code error;
    // weakly_canonical resolves as much of the path as exists, so links and ".." give one key; on
    // error the path is used as given.
    const fs::path script = fs::weakly_canonical(scriptPath, error);
    const fs::path path = error ? fs::path(scriptPath) : script;
    for (int i = 0; i < rootCount; ++i) {
        if (roots[i].empty())
            continue;
        const fs::path root = fs::weakly_canonical(roots[i], error);
        if (error)
            continue;
        const fs::path relative = path.lexically_relative(root);
        // An empty result means the two paths cannot be related; a first part of ".." means the
        // script lies outside this root.
        if (!relative.empty() && *relative.begin() != "..")
            return relative.generic_string();
    }
    // Climbs one parent at a time and stops at the root, whose parent is itself.
    for (fs::path at = path.parent_path(); !at.empty() && at != at.parent_path();
         at = at.parent_path()) {
        if (at.filename() == "Stories")
            return path.lexically_relative(at).generic_string();
    }
    return path.generic_string();
}

std::string DefaultStateFolder() {
    return XdgFolder("XDG_STATE_HOME", ".local/state");
}
