/*
 * Reads a script file whole, checks it against the size, nesting and character limits, then hands
 * the text to TinyXML's Parse. Two helpers serve the loader: ReaderError gives failures the
 * reader's own wording, and NormalizeLineEnds gives the limit scan and the parser the same text
 * LoadFile would.
 */
#include "ScriptFile.h"

#include "ScriptLimits.h"

#include <cstdio>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <tinyxml.h>

namespace {

std::string ReaderError(TiXmlDocument& doc, int error) {
    // Storing the code in doc lets ErrorDesc return the reader's own text for it.
    doc.SetError(error, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    return doc.ErrorDesc();
}

// As the reader's LoadFile does before parsing: every CR or CR LF becomes LF, and the text
// ends at the first NUL. Returns the new length; the text is NUL-terminated there.
std::size_t NormalizeLineEnds(char* text, std::size_t length) {
    std::size_t write = 0;
    for (std::size_t read = 0; read < length && text[read] != '\0'; ++read) {
        // Example: "a\r\nb\rc" (6 bytes) becomes "a\nb\nc" (5 bytes).
        if (text[read] == '\r') {
            text[write++] = '\n';
            if (read + 1 < length && text[read + 1] == '\n') {
                ++read;
            }
        } else {
            text[write++] = text[read];
        }
    }
    text[write] = '\0';
    return write;
}

} // namespace

std::string LoadScriptDocument(TiXmlDocument& doc, const std::string& path) {
    struct stat info {};
    // A failed stat falls through, so fopen reports the error.
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        return ReaderError(doc, TiXmlBase::TIXML_ERROR_OPENING_FILE);
    }
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    // The size is taken from the opened file, not from the earlier path lookup.
    if (!file || fstat(fileno(file.get()), &info) != 0) {
        return ReaderError(doc, TiXmlBase::TIXML_ERROR_OPENING_FILE);
    }
    if (info.st_size <= 0) {
        return ReaderError(doc, TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY);
    }
    if (static_cast<std::size_t>(info.st_size) > maxScriptBytes) {
        return "Story file is larger than " + std::to_string(maxScriptBytes >> 20) + " MiB";
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    // The extra byte holds the NUL that NormalizeLineEnds writes at the end; nothrow makes an
    // allocation failure an opening error.
    const std::unique_ptr<char[]> text(new (std::nothrow) char[size + 1]);
    if (!text || std::fread(text.get(), 1, size, file.get()) != size) {
        return ReaderError(doc, TiXmlBase::TIXML_ERROR_OPENING_FILE);
    }
    const std::size_t length = NormalizeLineEnds(text.get(), size);
    if (std::string violation = ScriptLimitViolation(text.get(), length); !violation.empty()) {
        return violation;
    }
    doc.Parse(text.get(), nullptr, TIXML_DEFAULT_ENCODING);
    return doc.Error() ? doc.ErrorDesc() : std::string();
}
