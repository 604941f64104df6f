#include "ScriptLimits.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// The reader's own character tests, made through the same C library calls once per scan, so
// the process locale (which the window sets from the user's environment) affects both alike.
class CharClasses {
public:
    CharClasses() {
        for (int c = 0; c < 256; ++c) {
            const bool space = std::isspace(c) != 0 || c == '\n' || c == '\r';
            // Any byte from 127 up counts as a letter.
            const bool start = c >= 127 || std::isalpha(c) != 0 || c == '_';
            const bool name = start || std::isalnum(c) != 0 || c == '-' || c == '.' || c == ':';
            table[c] = static_cast<unsigned char>((space ? spaceBit : 0) | (start ? startBit : 0) |
                                                  (name ? nameBit : 0));
        }
    }
    bool Space(char c) const { return (table[static_cast<unsigned char>(c)] & spaceBit) != 0; }
    bool NameStart(char c) const { return (table[static_cast<unsigned char>(c)] & startBit) != 0; }
    bool NameChar(char c) const { return (table[static_cast<unsigned char>(c)] & nameBit) != 0; }

private:
    static constexpr unsigned char spaceBit = 1, startBit = 2, nameBit = 4;
    unsigned char table[256];
};

// A declaration's encoding as the reader decodes it before comparing: entities and character
// references become single bytes.
std::string DecodeDeclared(const std::string& raw) {
    static const struct {
        const char* text;
        char value;
    } named[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string decoded;
    for (std::size_t i = 0; i < raw.size();) {
        if (raw[i] != '&') {
            decoded += raw[i++];
            continue;
        }
        if (raw.compare(i, 2, "&#") == 0) {
            const bool hex = raw.compare(i, 3, "&#x") == 0;
            const std::size_t digits = i + (hex ? 3 : 2);
            const std::size_t semicolon = raw.find(';', digits);
            if (semicolon == std::string::npos) {
                break;
            }
            unsigned long code = 0;
            for (std::size_t d = digits; d < semicolon; ++d) {
                const int c = static_cast<unsigned char>(raw[d]);
                code = code * (hex ? 16 : 10) +
                       static_cast<unsigned long>(std::isdigit(c) ? c - '0'
                                                                  : std::tolower(c) - 'a' + 10);
            }
            decoded += static_cast<char>(code);
            i = semicolon + 1;
            continue;
        }
        bool found = false;
        for (const auto& entity : named) {
            if (raw.compare(i, std::strlen(entity.text), entity.text) == 0) {
                decoded += entity.value;
                i += std::strlen(entity.text);
                found = true;
                break;
            }
        }
        if (!found) {
            decoded += raw[i++];
        }
    }
    return decoded;
}

// How many bytes the reader takes as one character in a UTF-8 document.
int Utf8Length(unsigned char lead) {
    if (lead >= 0xc2 && lead <= 0xdf) {
        return 2;
    }
    if (lead >= 0xe0 && lead <= 0xef) {
        return 3;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        return 4;
    }
    return 1;
}

// Each step returns where to go on, or nullptr where the reader would stop with an error:
// nothing after that point is parsed, so nothing after it can nest.
class Scanner {
public:
    Scanner(const char* text, std::size_t length) : begin(text), end(text + length) {}

    const CharClasses chars;
    bool utf8 = false;
    bool overrun = false;

    bool At(const char* p, const char* word, bool ignoreCase = false) const {
        for (; *word != 0; ++p, ++word) {
            if (p == end) {
                return false;
            }
            int c = static_cast<unsigned char>(*p);
            int w = static_cast<unsigned char>(*word);
            if (ignoreCase) {
                c = std::tolower(c);
                w = std::tolower(w);
            }
            if (c != w) {
                return false;
            }
        }
        return true;
    }
    // One character of text or of a quoted value.
    const char* Step(const char* p) {
        const int n = utf8 ? Utf8Length(static_cast<unsigned char>(*p)) : 1;
        if (end - p < n) {
            overrun = true;
            return end;
        }
        return p + n;
    }
    // Up to the next "<" (or the end), stepping as text is read.
    const char* PastText(const char* p) {
        const void* found = std::memchr(p, '<', static_cast<std::size_t>(end - p));
        const char* next = found != nullptr ? static_cast<const char*>(found) : end;
        // Only a byte of a character of several bytes can step over that "<".
        if (!utf8 || AllSingleBytes(p, next)) {
            return next;
        }
        while (p != end && *p != '<') {
            p = static_cast<unsigned char>(*p) < 0x80 ? p + 1 : Step(p);
        }
        return p;
    }
    const char* SkipSpace(const char* p) const {
        while (p != end) {
            if (utf8 && static_cast<unsigned char>(*p) == 0xef &&
                (At(p, "\xef\xbb\xbf") || At(p, "\xef\xbf\xbe") || At(p, "\xef\xbf\xbf"))) {
                p += 3;
            } else if (chars.Space(*p)) {
                ++p;
            } else {
                break;
            }
        }
        return p;
    }
    // Byte by byte up to and past `word`, as comments, CDATA and unknown tags are read.
    const char* PastWord(const char* p, const char* word) const {
        while (p != end && !At(p, word)) {
            ++p;
        }
        return p == end ? nullptr : p + std::strlen(word);
    }
    // Character by character up to and past `stop`, as quoted values are read.
    const char* PastChar(const char* p, char stop) {
        const void* found = std::memchr(p, stop, static_cast<std::size_t>(end - p));
        const char* next = found != nullptr ? static_cast<const char*>(found) : end;
        if (!utf8 || AllSingleBytes(p, next)) {
            return next == end ? nullptr : next + 1;
        }
        while (p != end && *p != stop) {
            p = Step(p);
        }
        return p == end ? nullptr : p + 1;
    }
    static bool AllSingleBytes(const char* from, const char* to) {
        return std::none_of(from, to, [](char c) { return (c & 0x80) != 0; });
    }
    const char* Name(const char* p) const {
        if (p == end || !chars.NameStart(*p)) {
            return nullptr;
        }
        while (p != end && chars.NameChar(*p)) {
            ++p;
        }
        return p;
    }
    // name = "value" | 'value' | bare value; `value` receives a quoted value's text.
    const char* Attribute(const char* p, std::string* value = nullptr) {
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
            const char* start = p + 1;
            const char* after = PastChar(start, *p);
            if (after != nullptr && value != nullptr) {
                value->assign(start, after - 1);
            }
            return after;
        }
        const char* start = p;
        while (p != end && !chars.Space(*p) && *p != '/' && *p != '>') {
            if (*p == '"' || *p == '\'') {
                return nullptr;
            }
            ++p;
        }
        if (value != nullptr) {
            value->assign(start, p);
        }
        return p;
    }
    // After "<?xml": only attribute names starting with these three words are read as
    // attributes (with their quotes); anything else is skipped up to space or ">".
    const char* Declaration(const char* p, std::string& encoding) {
        while (p != end) {
            if (*p == '>') {
                return p + 1;
            }
            p = SkipSpace(p);
            if (p == end) {
                return nullptr;
            }
            if (At(p, "encoding", true)) {
                p = Attribute(p, &encoding);
            } else if (At(p, "version", true) || At(p, "standalone", true)) {
                p = Attribute(p);
            } else {
                while (p != end && *p != '>' && !chars.Space(*p)) {
                    ++p;
                }
            }
            if (p == nullptr) {
                return nullptr;
            }
        }
        return nullptr;
    }

    const char* const begin;
    const char* const end;
};

enum class Encoding { Unknown, Utf8, Legacy };

} // namespace

NestingScan ScanElementNesting(const char* text, std::size_t length, int limit) {
    Scanner scan(text, length);
    // The reader does not stop at a NUL that a character of several bytes steps over, so no
    // NUL ends the scan: scanning on only ever counts deeper.
    Encoding encoding = Encoding::Unknown;
    const char* p = text;
    if (scan.At(p, "\xef\xbb\xbf")) {
        encoding = Encoding::Utf8;
        scan.utf8 = true;
    }
    int depth = 0;
    NestingScan result;
    while (p != nullptr && p != scan.end) {
        if (*p != '<') {
            p = scan.PastText(p);
            continue;
        }
        const char second = p + 1 != scan.end ? p[1] : '\0';
        if (second == '/') {
            if (depth > 0) {
                --depth; // a wrong name here stops the reader, so its count no longer matters
            }
            p = scan.PastWord(p, ">");
        } else if (second == '?' && scan.At(p, "<?xml", true)) {
            std::string declared;
            p = scan.Declaration(p + 5, declared);
            // A declaration at the top decides how the rest of the document is read.
            if (p != nullptr && depth == 0 && encoding == Encoding::Unknown) {
                declared = DecodeDeclared(declared);
                const bool isUtf8 = declared.empty() || scan.At(declared.c_str(), "UTF-8", true) ||
                                    scan.At(declared.c_str(), "UTF8", true);
                encoding = isUtf8 ? Encoding::Utf8 : Encoding::Legacy;
                scan.utf8 = isUtf8;
            }
        } else if (second == '!' && scan.At(p, "<!--")) {
            p = scan.PastWord(p + 4, "-->");
        } else if (second == '!' && scan.At(p, "<![CDATA[")) {
            p = scan.PastWord(p + 9, "]]>");
        } else if (p + 1 != scan.end && scan.chars.NameStart(second)) {
            // The element itself is a level, also when it closes at once.
            result.depth = std::max(result.depth, depth + 1);
            if (result.depth > limit) {
                return result;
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
            p = scan.PastWord(p, ">"); // "<!...>", other "<?...>" and a stray "<"
        }
    }
    result.overrun = scan.overrun;
    return result;
}

std::string ScriptLimitViolation(const char* text, std::size_t length) {
    const NestingScan scan = ScanElementNesting(text, length, maxElementNesting);
    if (scan.depth > maxElementNesting) {
        return "Elements nested deeper than " + std::to_string(maxElementNesting) + " levels";
    }
    if (scan.overrun) {
        return "File ends inside a character";
    }
    return {};
}
