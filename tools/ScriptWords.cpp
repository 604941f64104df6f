/*
 * Holds the table of which child elements and attributes the story reads inside each element, and
 * answers lookups on it in both directions. For unknown words it guesses the word meant: an exact
 * match gives no guess, then a match ignoring case, then the nearest word within a small edit
 * distance. Key inputs are judged separately: which texts some key can produce, and what a text no
 * key gives was probably meant to be.
 */
#include "ScriptWords.h"

#include "ScriptVocabulary.h"

#include <algorithm>
#include <cctype>

namespace {

// Built once on first use and shared by every later lookup; the "" row stands for the document's
// top level, whose only child is the story.
const std::vector<ElementWords>& AllWords() {
    using namespace vocab;
    static const std::vector<ElementWords> words = {
        {"", {story}, {}},
        {story, {options, chapter}, {fileversion}},
        {options, {eventStartSound, eventEndSound, eventKeyPressSound}, {}},
        {chapter, {mediatrack, event}, {name}},
        {mediatrack, {audiofile}, {}},
        {event, {timestart, timefinish, type, choice}, {name}},
        {choice, {input, action}, {}},
        {action, {}, {type, mfile, chapternodename, eventnodename}},
    };
    return words;
}

// Lower-cases byte by byte; the cast through unsigned char keeps negative char values out of
// tolower.
std::string Folded(const std::string& text) {
    std::string folded = text;
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return folded;
}

// Letters changed, inserted, removed, or two neighbours swapped.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    // Table d[i][j] holds the distance between the first i letters of a and the first j letters of
    // b. Example: "evnet" against "event" costs 1, through the swap rule below.
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
    for (std::size_t i = 0; i <= n; ++i) {
        d[i][0] = i;
    }
    for (std::size_t j = 0; j <= m; ++j) {
        d[0][j] = j;
    }
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two neighbours appearing swapped cost one step from two positions back, rather than
            // two substitutions.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[n][m];
}

} // namespace

// Linear scan; the first row whose element matches is returned.
const ElementWords* WordsOf(const std::string& element) {
    for (const auto& words : AllWords()) {
        if (element == words.element) {
            return &words;
        }
    }
    return nullptr;
}

// Collects every row that lists the element among its children, in table order.
std::vector<std::string> ParentsOf(const std::string& element) {
    std::vector<std::string> parents;
    for (const auto& words : AllWords()) {
        for (const char* child : words.children) {
            if (element == child) {
                parents.push_back(words.element);
            }
        }
    }
    return parents;
}

std::vector<std::string> Words(const std::vector<const char*>& words) {
    return {words.begin(), words.end()};
}

// Example: "Chapter" against "chapter" matches by case. "mediatrak" is 9 letters against
// "mediatrack"; 2 edits are allowed for 7 letters or more, and the distance is 1, so "mediatrack"
// is suggested.
std::string ProbablyMeant(const std::string& text, const std::vector<std::string>& words) {
    if (std::find(words.begin(), words.end(), text) != words.end()) {
        return "";
    }
    const std::string folded = Folded(text);
    for (const auto& word : words) {
        if (Folded(word) == folded) {
            return word;
        }
    }
    std::string best;
    std::size_t bestDistance = 0;
    for (const auto& word : words) {
        // Words under four letters are offered only through the case-insensitive match above.
        if (word.size() < 4) {
            continue;
        }
        const std::size_t allowed = word.size() < 7 ? 1 : 2;
        const std::size_t distance = EditDistance(folded, Folded(word));
        // A strict less-than, so on equal distances the earlier word in the list is kept.
        // bestDistance is only read once best is set.
        if (distance <= allowed && (best.empty() || distance < bestDistance)) {
            best = word;
            bestDistance = distance;
        }
    }
    return best;
}

namespace {

// Counts characters, not bytes, so that one UTF-8 letter counts as one key.
std::size_t CharacterCount(const std::string& text) {
    // A UTF-8 continuation byte has top bits 10; skipping those counts each character once. For
    // example, a two-byte "é" counts as 1.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

} // namespace

bool KeyCanGive(const std::string& input) {
    if (input == "Sp" || input == "Cr" || input == vocab::timeout || input == vocab::anyInput) {
        return true;
    }
    // Any other text of more than one character, or an empty one, cannot come from a single key.
    if (CharacterCount(input) != 1) {
        return false;
    }
    // A single lower-case ASCII letter is refused; KeyProbablyMeant maps it to upper case. A
    // multi-byte single character is accepted.
    return !(input.size() == 1 && input[0] >= 'a' && input[0] <= 'z');
}

// Example: "q" gives "Q", "Enter" gives "Cr", "space" gives "Sp"; anything else gives "".
std::string KeyProbablyMeant(const std::string& input) {
    if (input.size() == 1 && input[0] >= 'a' && input[0] <= 'z') {
        return std::string(1, static_cast<char>(input[0] - 'a' + 'A'));
    }
    const std::string folded = Folded(input);
    if (folded == "sp" || folded == "space") {
        return "Sp";
    }
    if (folded == "cr" || folded == "enter" || folded == "return") {
        return "Cr";
    }
    if (folded == "timeout") {
        return vocab::timeout;
    }
    return "";
}
