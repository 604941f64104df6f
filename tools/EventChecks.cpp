#include "CheckContext.h"
#include "ScriptValues.h"
#include "ScriptVocabulary.h"
#include "ScriptWords.h"

#include <clocale>
#include <cstdlib>
#include <map>
#include <tinyxml.h>

namespace {

const std::vector<std::string> kEventTypes = {vocab::savepoint, vocab::branch, vocab::marker};
const std::vector<std::string> kActionTypes = {vocab::play, vocab::die, vocab::resume,
                                               vocab::gotoAction};

std::string Hint(const std::string& meant) {
    return meant.empty() ? "" : " (did you mean '" + meant + "'?)";
}

const TiXmlBase* PlaceOf(const TiXmlElement* event, const char* child) {
    const TiXmlElement* element = event->FirstChildElement(child);
    return element != nullptr ? static_cast<const TiXmlBase*>(element) : event;
}

// A time is read from its longest numeric prefix; a clock time or a decimal comma loses
// everything after the first digits, and a word reads 0.
void CheckTimeText(CheckContext& context, const TiXmlElement* event, const char* child) {
    const std::string text = ChildText(event, child);
    if (text.empty() || text == vocab::pause) {
        return;
    }
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", nullptr);
    char* end = nullptr;
    strtod_l(text.c_str(), &end, classic);
    const std::size_t used = static_cast<std::size_t>(end - text.c_str());
    const std::string name = child;
    if (used == 0) {
        context.Warn(PlaceOf(event, child), "time-value",
                     name + " '" + text + "' is not a number; it reads as 0");
    } else if (used < text.size() && (text[used] == ':' || text[used] == ',')) {
        context.Warn(PlaceOf(event, child), "time-value",
                     name + " '" + text + "' reads as " + SecondsText(ParseTime(text)) +
                         "; what follows '" + text.substr(0, used) +
                         "' is ignored (write seconds with a '.')");
    }
}

// A goto whose target is not there is a slip the story may live with while some way past it
// remains; once every way through the story runs it, the story cannot be played as written.
void ReportGotoTarget(CheckContext& context, const TiXmlElement* action, std::string message) {
    if (RunsOnEveryWay(context, action)) {
        context.Error(action, "goto-target",
                      message + "; every way through the story comes to this goto");
    } else {
        context.Warn(action, "goto-target", std::move(message));
    }
}

void CheckGotoTarget(CheckContext& context, const TiXmlElement* chapter,
                     const TiXmlElement* action) {
    const std::string chapterName = AttributeText(action, vocab::chapternodename);
    const std::string eventName = AttributeText(action, vocab::eventnodename);
    const TiXmlElement* target = chapter;
    if (!chapterName.empty()) {
        target = nullptr;
        std::vector<std::string> names;
        for (const TiXmlElement* candidate : context.chapters) {
            const std::string name = AttributeText(candidate, vocab::name);
            names.push_back(name);
            if (target == nullptr && name == chapterName) {
                target = candidate;
            }
        }
        if (target == nullptr) {
            ReportGotoTarget(context, action,
                             "goto names chapter '" + chapterName + "', which no chapter bears" +
                                 Hint(ProbablyMeant(chapterName, names)) +
                                 "; no jump is made and the story moves on after the branch");
            return;
        }
    }
    if (eventName.empty()) {
        return;
    }
    std::vector<std::string> names;
    for (const TiXmlElement* event : Children(target, vocab::event)) {
        names.push_back(AttributeText(event, vocab::name));
        if (names.back() == eventName) {
            return;
        }
    }
    ReportGotoTarget(context, action,
                     "goto names event '" + eventName + "', which " + Describe(target) +
                         " does not hold" + Hint(ProbablyMeant(eventName, names)) +
                         "; the jump enters that chapter at its start");
}

void CheckChoices(CheckContext& context, const TiXmlElement* chapter, const TiXmlElement* event) {
    for (const TiXmlElement* choice : Children(event, vocab::choice)) {
        for (const TiXmlElement* input : Children(choice, vocab::input)) {
            const char* text = input->GetText(); // no text reads "*"
            if (text != nullptr && !KeyCanGive(text)) {
                const std::string meant = KeyProbablyMeant(text);
                context.Warn(input, "input-key",
                             std::string("input '") + text +
                                 "' matches no key: keys give 'A' to 'Z', 'Sp', 'Cr' or one "
                                 "other character" +
                                 Hint(meant));
            }
        }
        for (const TiXmlElement* action : Children(choice, vocab::action)) {
            const std::string type = AttributeText(action, vocab::type);
            if (type == vocab::gotoAction) {
                CheckGotoTarget(context, chapter, action);
            } else if (type != vocab::play && type != vocab::die && type != vocab::resume) {
                const TiXmlBase* place = action;
                for (const TiXmlAttribute* a = action->FirstAttribute(); a; a = a->Next()) {
                    if (std::string(a->Name()) == vocab::type) {
                        place = a;
                    }
                }
                context.Warn(place, "action-type",
                             (type.empty() ? std::string("action has no type")
                                           : "action type '" + type +
                                                 "' is not play, die, "
                                                 "resume or goto" +
                                                 Hint(ProbablyMeant(type, kActionTypes))) +
                                 "; the action does nothing");
            }
        }
    }
}

void CheckChapterEvents(CheckContext& context, const TiXmlElement* chapter) {
    const std::optional<double> trackEnd = TrackSeconds(context, chapter);
    bool pastEndReported = false;
    const TiXmlElement* previous = nullptr;
    float previousStart = 0;
    std::map<std::string, const TiXmlElement*> named;
    for (const TiXmlElement* event : Children(chapter, vocab::event)) {
        const std::string type = ChildText(event, vocab::type);
        if (type != vocab::savepoint && type != vocab::branch && type != vocab::marker) {
            context.Warn(PlaceOf(event, vocab::type), "event-type",
                         (type.empty()
                              ? Describe(event) + " has no type"
                              : "event type '" + type + "' is not savepoint, branch or marker" +
                                    Hint(ProbablyMeant(type, kEventTypes))) +
                             "; the story stands still at this event for good");
        }
        CheckTimeText(context, event, vocab::timestart);
        CheckTimeText(context, event, vocab::timefinish);
        const float start = ParseTime(ChildText(event, vocab::timestart));
        const float finish = ParseTime(ChildText(event, vocab::timefinish));
        const bool waits = !(static_cast<double>(finish) > pauseThreshold);
        if (previous != nullptr && start < previousStart) {
            context.Warn(PlaceOf(event, vocab::timestart), "event-order",
                         Describe(event) + " starts at " + SecondsText(start) +
                             " s, before the event above it (" + SecondsText(previousStart) +
                             " s); events act in document order, so it acts right after that "
                             "one");
        }
        if (type == vocab::branch && !waits && finish <= start) {
            context.Warn(PlaceOf(event, vocab::timefinish), "branch-window",
                         "branch window is empty: timefinish " + SecondsText(finish) +
                             " is not after timestart " + SecondsText(start) +
                             "; the branch closes in the tick it opens, before any key");
        }
        if (trackEnd && !pastEndReported) {
            if (start >= *trackEnd) {
                pastEndReported = true;
                context.Warn(PlaceOf(event, vocab::timestart), "past-track-end",
                             Describe(event) + " starts at " + SecondsText(start) +
                                 " s, but the chapter's track ends at " + SecondsText(*trackEnd) +
                                 " s; the story stands still before it");
            } else if (type == vocab::branch && !waits && finish >= *trackEnd) {
                pastEndReported = true;
                context.Warn(PlaceOf(event, vocab::timefinish), "past-track-end",
                             "branch window closes at " + SecondsText(finish) +
                                 " s, but the chapter's track ends at " + SecondsText(*trackEnd) +
                                 " s; the story stands still with the branch open");
            }
        }
        const std::string name = AttributeText(event, vocab::name);
        if (!name.empty()) {
            if (auto [first, added] = named.emplace(name, event); !added) {
                context.Warn(
                    event, "duplicate-name",
                    "event name '" + name + "' is used again in this chapter (first at line " +
                        std::to_string(first->second->Row()) + "); a goto always finds the first");
            }
        }
        if (type != vocab::savepoint && type != vocab::marker) {
            CheckChoices(context, chapter, event);
        }
        previous = event;
        previousStart = start;
    }
}

} // namespace

void CheckEvents(CheckContext& context) {
    std::map<std::string, const TiXmlElement*> named;
    for (const TiXmlElement* chapter : context.chapters) {
        const std::string name = AttributeText(chapter, vocab::name);
        if (!name.empty()) {
            if (auto [first, added] = named.emplace(name, chapter); !added) {
                context.Warn(chapter, "duplicate-name",
                             "chapter name '" + name + "' is used again (first at line " +
                                 std::to_string(first->second->Row()) +
                                 "); a goto always finds the first");
            }
        }
        CheckChapterEvents(context, chapter);
    }
}
