#pragma once

#include "Finding.h"
#include "ToolText.h"

#include <optional>
#include <string>
#include <vector>

class TiXmlBase;
class TiXmlDocument;
class TiXmlElement;

// The checker's view of one parsed script, shared by the checks. The document is the
// checker's own parse of the file, with columns counted in characters.
struct CheckContext {
    std::string path;   // the script as named on the command line; findings name it
    std::string folder; // the story folder, as the story object derives it
    const TiXmlDocument* doc = nullptr;
    const TiXmlElement* story = nullptr; // the story element the player reads, or null
    std::vector<const TiXmlElement*> chapters;
    Findings findings;

    void Warn(const TiXmlBase* where, const char* rule, std::string message);
    void Error(const TiXmlBase* where, const char* rule, std::string message);
};

// The child elements named `name`, in document order.
std::vector<const TiXmlElement*> Children(const TiXmlElement* parent, const char* name);
// The length of a chapter's main track, read from its file; nullopt when the track is not
// named, not found or of a kind whose length cannot be read.
std::optional<double> TrackSeconds(const CheckContext& context, const TiXmlElement* chapter);

// Whether every way through the story runs this goto action: each key at each branch, and no
// key at a timed one.
bool RunsOnEveryWay(const CheckContext& context, const TiXmlElement* gotoAction);

void CheckVocabulary(CheckContext& context);
void CheckEvents(CheckContext& context);
void CheckMedia(CheckContext& context);
void CheckReach(CheckContext& context);
void CheckListening(CheckContext& context);
