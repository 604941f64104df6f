#pragma once

#include <string>

class TiXmlElement;

// How values are read from a story script. Texts are bytes as the XML reader delivers them.

// Text of the first child element named `name`: its leading character data, "" when there is
// no such element or its first child is not text. White space is already condensed.
std::string ChildText(const TiXmlElement* element, const char* name);

// Value of the attribute `name`, "" when absent.
std::string AttributeText(const TiXmlElement* element, const char* name);

// Seconds. "" and "pause" read 0; otherwise the longest numeric prefix in the classic locale
// (whatever the process locale is), 0 when there is none.
float ParseTime(const std::string& text);

// The path before its last "\" or "/", or "" when it has neither.
std::string FolderOf(const std::string& path);

// `name` joined to `folder` with "/" (no folder: the name; a folder ending in a separator: no
// extra "/"). The name is not examined.
std::string JoinMediaPath(const std::string& folder, const std::string& name);
