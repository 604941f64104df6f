/*
 * Formats script elements and times for what the checker and simulator print, naming an element by
 * its name attribute when it has one and otherwise by its tag and source row.
 */
#include "ToolText.h"

#include "ScriptValues.h"
#include "ScriptVocabulary.h"

#include <cstdio>
#include <tinyxml.h>

std::string Describe(const TiXmlElement* element) {
    if (element == nullptr) {
        return "";
    }
    const std::string name = AttributeText(element, vocab::name);
    if (!name.empty()) {
        return std::string(element->Value()) + " '" + name + "'";
    }
    return std::string(element->Value()) + " at line " + std::to_string(element->Row());
}

std::string SecondsText(double seconds) {
    char text[32];
    // %.6g keeps six significant digits and drops trailing zeros, so 12.5 prints "12.5" and 60
    // prints "60".
    std::snprintf(text, sizeof text, "%.6g", seconds);
    return text;
}
