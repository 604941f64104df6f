/*
 * Renders a finding as a compiler-style text line or as a single-line JSON object, and orders
 * findings by line and column.
 */
#include "Finding.h"

#include <algorithm>
#include <cstdio>

namespace {

const char* SeverityWord(Finding::Severity severity) {
    return severity == Finding::Severity::Error ? "error" : "warning";
}

// Bytes above 127 pass unchanged: scripts are UTF-8 or single-byte text, and either way the
// bytes are the author's.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

} // namespace

std::string FormatText(const Finding& finding) {
    std::string text = finding.file + ":" + std::to_string(finding.line) + ":" +
                       std::to_string(finding.column) + ": " + SeverityWord(finding.severity) +
                       ": " + finding.message;
    // Gives, for example, "story.xml:12:5: warning: ... [time-value]". The brackets are left out
    // when the finding has no rule.
    if (!finding.rule.empty()) {
        text += " [" + finding.rule + "]";
    }
    return text;
}

std::string FormatJson(const Finding& finding) {
    // Line and column are written as bare numbers. The rule key is always present and holds ""
    // when the finding has no rule.
    return "{\"file\":" + JsonString(finding.file) + ",\"line\":" + std::to_string(finding.line) +
           ",\"column\":" + std::to_string(finding.column) + ",\"severity\":\"" +
           SeverityWord(finding.severity) + "\",\"rule\":" + JsonString(finding.rule) +
           ",\"message\":" + JsonString(finding.message) + "}";
}

void SortByPlace(Findings& findings) {
    // A stable sort keeps the checks' own order among findings at the same line and column.
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
}
