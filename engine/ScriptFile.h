#pragma once

#include <string>

class TiXmlDocument;

// Reads the script at `path` once and parses it into `doc` as the XML reader's own LoadFile
// would (line ends made "\n", the text ending at its first NUL, the default encoding), after
// refusing what the reader must not see: a path that is no regular file (a fifo would block),
// a file beyond the size and nesting limits, a text that ends inside a character.
// Returns "" on success, else the reason: the reader's own error description, or words like it.
std::string LoadScriptDocument(TiXmlDocument& doc, const std::string& path);
