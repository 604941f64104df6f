#include "FileNames.h"

std::string BaseNameOf(std::string_view path) {
    std::size_t start = 0;
    std::size_t end = path.size();
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (c == '/' || c == '\\') {
            start = i + 1;
            end = path.size();
        } else if (c == '.' && end == path.size()) {
            end = i;
        }
    }
    if (end <= start) {
        return {};
    }
    return std::string(path.substr(start, end - start));
}

namespace {

// ASCII only, independent of the locale: names are bytes in no known code page.
char FoldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
    // Greedy walk with one backtrack point: the last "*" seen and the name position it was
    // tried at. Linear in practice, at most pattern length times name length.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starAt = std::string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            starName = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
            ++p;
            ++n;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}
