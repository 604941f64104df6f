#pragma once

#include <string>
#include <vector>

// One thing the checker has to say about a script, tied to a place in it.
struct Finding {
    enum class Severity { Error, Warning };

    std::string file;
    int line = 1;   // 1-based, from the XML reader
    int column = 1; // 1-based, in characters
    Severity severity = Severity::Warning;
    // A short name of the rule broken ("event-type"), shown in brackets; errors use "load",
    // "start", "chapter-start" or "goto-target".
    std::string rule;
    std::string message;
};

using Findings = std::vector<Finding>;

// "path:line:column: error: message [rule]"
std::string FormatText(const Finding& finding);
// One JSON object on one line, for editors.
std::string FormatJson(const Finding& finding);

// Orders by line and column; findings at one place keep their order.
void SortByPlace(Findings& findings);
