#include "ScriptLimits.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The reader takes any byte above 126 as a letter, so UTF-8 names start elements.
bool IsNameStart(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 127 || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || c == '_';
}

bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

bool StartsWith(const char* p, const char* end, const char* word, bool ignoreCase) {
    for (; *word != 0; ++p, ++word) {
        if (p == end) {
            return false;
        }
        char c = *p;
        char w = *word;
        if (ignoreCase) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            w = static_cast<char>(std::tolower(static_cast<unsigned char>(w)));
        }
        if (c != w) {
            return false;
        }
    }
    return true;
}

// Each scanner step returns where to go on, or nullptr where the reader would stop with an
// error: nothing after that point is parsed, so nothing after it can nest.
struct Scanner {
    const char* end;

    const char* SkipSpace(const char* p) const {
        while (p != end && IsSpace(*p)) {
            ++p;
        }
        return p;
    }
    const char* Find(const char* p, const char* word) const {
        const std::size_t n = std::strlen(word);
        while (p != end && !StartsWith(p, end, word, false)) {
            ++p;
        }
        return p == end ? nullptr : p + n;
    }
    const char* PastChar(const char* p, char c) const {
        while (p != end && *p != c) {
            ++p;
        }
        return p == end ? nullptr : p + 1;
    }
    const char* Name(const char* p) const {
        if (p == end || !IsNameStart(*p)) {
            return nullptr;
        }
        while (p != end && IsNameChar(*p)) {
            ++p;
        }
        return p;
    }
    // name = "value" | 'value' | bare value
    const char* Attribute(const char* p) const {
        p = Name(p);
        if (p == nullptr) {
            return nullptr;
        }
        p = SkipSpace(p);
        if (p == end || *p != '=') {
            return nullptr;
        }
        p = SkipSpace(p + 1);
        if (p == end) {
            return nullptr;
        }
        if (*p == '"' || *p == '\'') {
            return PastChar(p + 1, *p);
        }
        while (p != end && !IsSpace(*p) && *p != '/' && *p != '>') {
            if (*p == '"' || *p == '\'') {
                return nullptr;
            }
            ++p;
        }
        return p;
    }
    // After "<?xml": only three attribute names have their quotes honoured.
    const char* Declaration(const char* p) const {
        while (p != end) {
            if (*p == '>') {
                return p + 1;
            }
            p = SkipSpace(p);
            if (p == end) {
                return nullptr;
            }
            if (StartsWith(p, end, "version", true) || StartsWith(p, end, "encoding", true) ||
                StartsWith(p, end, "standalone", true)) {
                p = Attribute(p);
                if (p == nullptr) {
                    return nullptr;
                }
            } else {
                while (p != end && *p != '>' && !IsSpace(*p)) {
                    ++p;
                }
            }
        }
        return nullptr;
    }
};

} // namespace

int ElementNestingDepth(const char* text, std::size_t length, int limit) {
    // The reader parses a C string: it ends at the first NUL.
    const void* nul = std::memchr(text, 0, length);
    const Scanner scan{nul != nullptr ? static_cast<const char*>(nul) : text + length};
    const char* p = text;
    int depth = 0;
    int deepest = 0;
    while (p != nullptr && p != scan.end) {
        if (*p != '<') {
            p = scan.PastChar(p, '<');
            if (p != nullptr) {
                --p;
            }
            continue;
        }
        if (StartsWith(p, scan.end, "</", false)) {
            if (depth > 0) {
                --depth; // a wrong name here stops the reader, so its count no longer matters
            }
            p = scan.PastChar(p, '>');
        } else if (StartsWith(p, scan.end, "<?xml", true)) {
            p = scan.Declaration(p + 5);
        } else if (StartsWith(p, scan.end, "<!--", false)) {
            p = scan.Find(p + 4, "-->");
        } else if (StartsWith(p, scan.end, "<![CDATA[", false)) {
            p = scan.Find(p + 9, "]]>");
        } else if (p + 1 != scan.end && IsNameStart(p[1])) {
            // The element itself is a level, also when it closes at once.
            if (depth + 1 > deepest) {
                deepest = depth + 1;
                if (deepest > limit) {
                    return deepest;
                }
            }
            p = scan.Name(p + 1);
            while (p != nullptr) {
                p = scan.SkipSpace(p);
                if (p == scan.end) {
                    p = nullptr;
                } else if (*p == '/') {
                    p = (p + 1 != scan.end && p[1] == '>') ? p + 2 : nullptr;
                    break;
                } else if (*p == '>') {
                    ++p;
                    ++depth;
                    break;
                } else {
                    p = scan.Attribute(p);
                }
            }
        } else {
            p = scan.PastChar(p, '>'); // "<!...>", "<?...>" and stray "<" are read up to ">"
        }
    }
    return deepest;
}

std::string ScriptLimitViolation(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return {};
    }
    if (static_cast<std::size_t>(info.st_size) > maxScriptBytes) {
        return "Story file is larger than " + std::to_string(maxScriptBytes >> 20) + " MiB";
    }
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        return {};
    }
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file.get()));
    if (ElementNestingDepth(text.data(), text.size(), maxElementNesting) > maxElementNesting) {
        return "Elements nested deeper than " + std::to_string(maxElementNesting) + " levels";
    }
    return {};
}
