/*
 * Checks one story script and returns its findings sorted by place. The engine's own verdict on
 * the script is taken first and mapped onto the elements it concerns. The file is then parsed
 * here, with the same loader the engine uses, so that rows and columns can be attached. Story,
 * chapters, document and findings are kept in one CheckContext that every later check reads and
 * appends to. The vocabulary check runs whenever the file parsed; the event, media, reach and
 * listening checks run only when a story element exists.
 */
#include "ScriptCheck.h"

#include "CheckContext.h"
#include "EngineProbe.h"
#include "ScriptFile.h"
#include "ScriptValues.h"
#include "ScriptVocabulary.h"

#include <filesystem>
#include <tinyxml.h>

// Without an element the finding is placed at row 1, column 1, the start of the file.
void CheckContext::Warn(const TiXmlBase* where, const char* rule, std::string message) {
    findings.push_back({path, where ? where->Row() : 1, where ? where->Column() : 1,
                        Finding::Severity::Warning, rule, std::move(message)});
}

// Same placement rule as Warn, with error severity.
void CheckContext::Error(const TiXmlBase* where, const char* rule, std::string message) {
    findings.push_back({path, where ? where->Row() : 1, where ? where->Column() : 1,
                        Finding::Severity::Error, rule, std::move(message)});
}

// Returns the direct children with that tag, in document order; a null parent gives an empty list,
// which callers rely on when the story element is absent.
std::vector<const TiXmlElement*> Children(const TiXmlElement* parent, const char* name) {
    std::vector<const TiXmlElement*> children;
    for (const TiXmlElement* child = parent ? parent->FirstChildElement(name) : nullptr;
         child != nullptr; child = child->NextSiblingElement(name)) {
        children.push_back(child);
    }
    return children;
}

namespace {

// Where the story object's complaint points: the element it was looking in or at.
const TiXmlBase* PlaceOfChapterError(const std::string& error, const TiXmlElement* chapter) {
    const TiXmlElement* track = chapter->FirstChildElement(vocab::mediatrack);
    // rfind with position 0 only matches at the start, so these are prefix tests. Complaints about
    // the audio point at the audiofile element when there is one, else at the mediatrack, else at
    // the chapter.
    if (error.rfind("Mp3 media file", 0) == 0 || error.rfind("Failed to load", 0) == 0) {
        if (track != nullptr && track->FirstChildElement(vocab::audiofile) != nullptr) {
            return track->FirstChildElement(vocab::audiofile);
        }
        return track != nullptr ? static_cast<const TiXmlBase*>(track) : chapter;
    }
    return chapter;
}

// A failed load yields exactly one finding and nothing about chapters, since the engine reports no
// chapter verdict then.
void ReportEngineVerdict(CheckContext& context, const EngineVerdict& verdict) {
    if (!verdict.loaded) {
        const TiXmlBase* place = context.story;
        // A complaint about the story node points at the root element, since the story element
        // itself may be missing.
        if (verdict.loadError.rfind("story node", 0) == 0) {
            place = context.doc->RootElement();
        }
        // When the parser itself failed, context.story is null, so the parser's own row and column
        // are used instead.
        if (context.doc->Error()) {
            context.findings.push_back({context.path, context.doc->ErrorRow(),
                                        context.doc->ErrorCol(), Finding::Severity::Error, "load",
                                        verdict.loadError});
        } else {
            context.Error(place, "load", verdict.loadError);
        }
        return;
    }
    if (!verdict.noChapterError.empty()) {
        context.Error(context.story, "start", verdict.noChapterError);
    }
    // Bounded by both lists, so a difference between the engine's chapter count and the parsed one
    // never indexes past either. Index 0 is filed under "start", the rest under "chapter-start".
    for (std::size_t i = 0; i < verdict.chapterErrors.size() && i < context.chapters.size(); ++i) {
        const std::string& error = verdict.chapterErrors[i];
        if (!error.empty()) {
            context.Error(PlaceOfChapterError(error, context.chapters[i]),
                          i == 0 ? "start" : "chapter-start", error);
        }
    }
}

} // namespace

Findings CheckScript(const std::string& scriptPath) {
    CheckContext context;
    context.path = scriptPath;
    context.folder = FolderOf(scriptPath);
    // The verdict comes from the engine's own run, independent of the parse below.
    const EngineVerdict verdict = AskEngine(scriptPath);

    TiXmlDocument doc(scriptPath.c_str());
    // A tab counts as one column instead of TinyXML's default of four, so columns count
    // characters.
    doc.SetTabSize(1);
    // Read as the engine reads it; what it refuses, it has already reported.
    const bool parsed = LoadScriptDocument(doc, scriptPath).empty();
    context.doc = &doc;
    // When parsing failed, story and chapters stay empty, and only the engine's verdict is
    // reported.
    if (parsed) {
        context.story = doc.FirstChildElement(vocab::story);
        context.chapters = Children(context.story, vocab::chapter);
    }
    // This runs even when parsing failed, so the load error is still reported.
    ReportEngineVerdict(context, verdict);
    if (parsed) {
        CheckVocabulary(context);
        if (context.story != nullptr) {
            CheckEvents(context);
            CheckMedia(context);
            CheckReach(context);
            CheckListening(context);
        }
    }
    // Checks append in their own order; this sort orders the result by place.
    SortByPlace(context.findings);
    return std::move(context.findings);
}
