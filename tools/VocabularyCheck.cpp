/*
 * Walks the parsed script from the document node down, checking each element's attribute names and
 * child element names against the ElementWords for where they stand, and warns through
 * CheckContext. A known child is descended into only if it is not a flagged repeat and WordsOf
 * gives it words of its own. Unknown and repeated children are reported and not entered. An
 * unknown name is reported only when it resembles a known word, belongs to the other kind
 * (attribute versus child), or is read under another parent; any other unknown name passes
 * silently.
 */
#include "CheckContext.h"
#include "ScriptVocabulary.h"
#include "ScriptWords.h"

#include <algorithm>
#include <tinyxml.h>

// Names outside the vocabulary are passed over by the player. Only those that look like a
// vocabulary name meant here are reported; anything else may be the author's own notes.
namespace {

// {"a", "b", "c"} becomes 'a' or 'b' or 'c', and an empty list gives "".
std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) {
        text += (text.empty() ? "'" : " or '") + word + "'";
    }
    return text;
}

void CheckChildName(CheckContext& context, const ElementWords& words, const TiXmlElement* child) {
    const std::string name = child->Value();
    // An empty element name marks the top of the script (the words from WordsOf("")), hence the
    // two phrasings.
    const std::string where = *words.element ? std::string("inside '") + words.element + "'"
                                             : std::string("at the top of the script");
    // The checks run in order and stop at the first that fits: a near miss among child names, then
    // an attribute name, then a name read under another parent. An empty result from ProbablyMeant
    // means no suggestion.
    if (const std::string meant = ProbablyMeant(name, Words(words.children)); !meant.empty()) {
        context.Warn(child, "unknown-name",
                     "element '" + name + "' is not read " + where + "; did you mean '" + meant +
                         "'?");
        return;
    }
    const std::vector<std::string> attributes = Words(words.attributes);
    const bool isAttribute =
        std::find(attributes.begin(), attributes.end(), name) != attributes.end();
    // A name that is exactly an attribute is reported as it stands; otherwise a near miss among
    // the attributes is offered.
    if (const std::string meant = isAttribute ? name : ProbablyMeant(name, attributes);
        !meant.empty()) {
        context.Warn(child, "unknown-name",
                     "'" + meant + "' is read as an attribute of '" + words.element +
                         "', not as a child element");
        return;
    }
    // This is reached only when nothing near matched, so a name read nowhere stays silent.
    if (const auto parents = ParentsOf(name); !parents.empty()) {
        context.Warn(child, "unknown-name",
                     "element '" + name + "' is not read " + where + "; it is read inside " +
                         Joined(parents));
    }
}

// Mirrors CheckChildName. A known attribute returns at once. A name that is, or resembles, a child
// element is reported as such before any near miss among the attributes is looked for.
void CheckAttributeName(CheckContext& context, const ElementWords& words,
                        const TiXmlElement* element, const TiXmlAttribute* attribute) {
    const std::string name = attribute->Name();
    const std::vector<std::string> attributes = Words(words.attributes);
    if (std::find(attributes.begin(), attributes.end(), name) != attributes.end()) {
        return;
    }
    const std::vector<std::string> children = Words(words.children);
    const bool isChild = std::find(children.begin(), children.end(), name) != children.end();
    if (const std::string meant = isChild ? name : ProbablyMeant(name, children); !meant.empty()) {
        context.Warn(attribute, "unknown-name",
                     "'" + meant + "' is read as a child element of '" + element->Value() +
                         "', not as an attribute");
        return;
    }
    if (const std::string meant = ProbablyMeant(name, attributes); !meant.empty()) {
        context.Warn(attribute, "unknown-name",
                     "attribute '" + name + "' of '" + element->Value() +
                         "' is not read; did you mean '" + meant + "'?");
    }
}

// The story reads every chapter, event, choice, input and action; of any other element it
// reads only the first of its name.
bool ReadsEvery(const std::string& name) {
    return name == vocab::chapter || name == vocab::event || name == vocab::choice ||
           name == vocab::input || name == vocab::action;
}

void Walk(CheckContext& context, const ElementWords& words, const TiXmlNode* node) {
    // Only elements carry attributes, so the document node at the top is skipped here and checking
    // begins with its children.
    if (const TiXmlElement* element = node->ToElement(); element != nullptr) {
        for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
             attribute = attribute->Next()) {
            CheckAttributeName(context, words, element, attribute);
        }
    }
    for (const TiXmlElement* child = node->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        const std::string name = child->Value();
        const std::vector<std::string> children = Words(words.children);
        if (std::find(children.begin(), children.end(), name) == children.end()) {
            CheckChildName(context, words, child);
        } else if (!ReadsEvery(name) && child != node->FirstChildElement(name.c_str())) {
            const std::string where = *words.element
                                          ? std::string("in this '") + words.element + "'"
                                          : std::string("at the top of the script");
            context.Warn(child, "repeated-element",
                         "a second '" + name + "' " + where +
                             " is not read: only the first one counts");
        } else if (const ElementWords* inner = WordsOf(name); inner != nullptr) {
            Walk(context, *inner, child);
        }
    }
}

} // namespace

void CheckVocabulary(CheckContext& context) {
    // WordsOf("") is dereferenced unchecked, so the vocabulary must hold words for the top of the
    // script.
    Walk(context, *WordsOf(""), context.doc);
}
