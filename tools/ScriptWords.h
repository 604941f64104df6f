#pragma once

#include <string>
#include <vector>

// Where each word of the script vocabulary may stand, and the guesses the checker makes about
// words that are not in it.

struct ElementWords {
    const char* element;
    std::vector<const char*> children;   // child elements read
    std::vector<const char*> attributes; // attributes read
};

// The words read inside `element` ("" for the document's top level); null when the element
// is not one the story reads into.
const ElementWords* WordsOf(const std::string& element);

// The elements inside which `element` is read; empty when it is no element of the vocabulary.
std::vector<std::string> ParentsOf(const std::string& element);

// The word of `words` that `text` probably meant: the same letters in other case, or, for
// words of four letters or more, one or two letters wrong, missing, extra or swapped. ""
// when none is close, or when `text` is itself one of them.
std::string ProbablyMeant(const std::string& text, const std::vector<std::string>& words);

// The same word list as ProbablyMeant takes, from C strings.
std::vector<std::string> Words(const std::vector<const char*>& words);

// Whether some key gives this input text: "A".."Z", a digit or any other single character that
// is not a lower-case letter, "Sp", "Cr", and the two patterns "TIMEOUT" and "*".
bool KeyCanGive(const std::string& input);
// For an input that no key gives: the text the author probably meant, or "".
std::string KeyProbablyMeant(const std::string& input);
