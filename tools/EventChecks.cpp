/*
 * Checks each chapter's events, and each branch's choices, for things the player reads differently
 * from how they look: bad types, unreadable times, events out of time order, branch windows that
 * are empty or outlast the track, reused names, unknown keys and goto targets that are not there.
 * CheckEvents walks context.chapters. CheckChapterEvents walks each chapter's events in document
 * order, carrying the previous event's start and window end from one event to the next. Only
 * events that are neither savepoint nor marker reach CheckChoices. Every finding is a warning,
 * except a missing goto target that RunsOnEveryWay says all ways reach, which is an error.
 */
#include "CheckContext.h"
#include "ScriptValues.h"
#include "ScriptVocabulary.h"
#include "ScriptWords.h"

#include <clocale>
#include <cstdlib>
#include <map>
#include <tinyxml.h>

namespace {

// These names feed ProbablyMeant for the "did you mean" hint on an unknown type.
const std::vector<std::string> kEventTypes = {vocab::savepoint, vocab::branch, vocab::marker};
const std::vector<std::string> kActionTypes = {vocab::play, vocab::die, vocab::resume,
                                               vocab::gotoAction};

// ProbablyMeant gives "" when no name is close, and then the message carries no hint.
std::string Hint(const std::string& meant) {
    return meant.empty() ? "" : " (did you mean '" + meant + "'?)";
}

// Points a finding at the named child element when there is one, otherwise at the event, so a
// missing child still gets a line and column.
const TiXmlBase* PlaceOf(const TiXmlElement* event, const char* child) {
    const TiXmlElement* element = event->FirstChildElement(child);
    return element != nullptr ? static_cast<const TiXmlBase*>(element) : event;
}

// A time is read from its longest numeric prefix; a clock time or a decimal comma loses
// everything after the first digits, and a word reads 0.
void CheckTimeText(CheckContext& context, const TiXmlElement* event, const char* child) {
    // An absent time, and the pause word, are not parsed here.
    const std::string text = ChildText(event, child);
    if (text.empty() || text == vocab::pause) {
        return;
    }
    // The classic "C" locale makes '.' the decimal mark whatever the user's locale. It is created
    // once and kept for the life of the process.
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", nullptr);
    char* end = nullptr;
    strtod_l(text.c_str(), &end, classic);
    // Counts the characters strtod_l consumed: "1:30" uses 1 and stops at ':'.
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
    // Whether the slip is fatal depends on whether every way through the story reaches this goto.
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
    // A goto without a chapter attribute looks for its event in the chapter that holds it.
    const TiXmlElement* target = chapter;
    if (!chapterName.empty()) {
        target = nullptr;
        std::vector<std::string> names;
        for (const TiXmlElement* candidate : context.chapters) {
            const std::string name = AttributeText(candidate, vocab::name);
            names.push_back(name);
            // The first chapter with the name wins, as the duplicate-name warning says. All names
            // are still collected for the hint.
            if (target == nullptr && name == chapterName) {
                target = candidate;
            }
        }
        if (target == nullptr) {
            ReportGotoTarget(context, action,
                             "goto names chapter '" + chapterName + "', which no chapter bears" +
                                 Hint(ProbablyMeant(chapterName, names)) +
                                 "; no jump is made and the story moves on after the branch");
            // Without a target chapter, the event name is not checked.
            return;
        }
    }
    if (eventName.empty()) {
        return;
    }
    std::vector<std::string> names;
    // Stops at the first match. When nothing matches, every event name in the target has been
    // collected for the hint.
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

// A play reads only its file and a goto only its place; what else an action names is not
// read, and was probably meant to happen.
void CheckActionAttributes(CheckContext& context, const TiXmlElement* action,
                           const std::string& type) {
    const bool known = type == vocab::play || type == vocab::gotoAction || type == vocab::die ||
                       type == vocab::resume;
    // For an unknown type the loop does not run; the action-type warning in CheckChoices covers
    // that action.
    for (const TiXmlAttribute* a = action->FirstAttribute(); known && a; a = a->Next()) {
        const std::string name = a->Name();
        const bool file = name == vocab::mfile;
        const bool place = name == vocab::chapternodename || name == vocab::eventnodename;
        // A die action that carries chapternodename, for instance, is told to add a goto after it.
        if ((file && type != vocab::play) || (place && type != vocab::gotoAction)) {
            context.Warn(a, "action-attribute",
                         "'" + name + "' is not read on a " + type + " action; " +
                             (file ? "only a play action plays a file: add one before it"
                                   : "only a goto action jumps: add one after it"));
        }
    }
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
        // Warned as well as walked below. A choice without actions simply yields no action checks.
        if (choice->FirstChildElement(vocab::action) == nullptr) {
            context.Warn(choice, "empty-choice",
                         "choice has no action: when it matches, the search goes on to the "
                         "choices after it, as if it did not");
        }
        for (const TiXmlElement* action : Children(choice, vocab::action)) {
            const std::string type = AttributeText(action, vocab::type);
            CheckActionAttributes(context, action, type);
            if (type == vocab::gotoAction) {
                CheckGotoTarget(context, chapter, action);
            } else if (type != vocab::play && type != vocab::die && type != vocab::resume) {
                // Points at the type attribute when it is written but wrong, otherwise at the
                // action itself.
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
    // nullopt turns off the past-track-end checks for this chapter.
    const std::optional<double> trackEnd = TrackSeconds(context, chapter);
    // Only the first event past the track end is reported in each chapter; later ones are not
    // reported again.
    bool pastEndReported = false;
    const TiXmlElement* previous = nullptr;
    float previousStart = 0;
    float previousWindowEnd = 0; // the finish of a timed branch just above, else its start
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
        // A timefinish not above pauseThreshold means the event waits rather than having a timed
        // window. The negated form also counts a value that compares false, such as NaN, as
        // waiting.
        const bool waits = !(static_cast<double>(finish) > pauseThreshold);
        // For example, a previous start of 10 and this start of 8 gives the first warning. A
        // previous branch window of 10 to 15 and this start of 12 gives the second.
        if (previous != nullptr && start < previousStart) {
            context.Warn(PlaceOf(event, vocab::timestart), "event-order",
                         Describe(event) + " starts at " + SecondsText(start) +
                             " s, before the event above it (" + SecondsText(previousStart) +
                             " s); events act in document order, so it acts right after that "
                             "one");
        } else if (previous != nullptr && start < previousWindowEnd) {
            context.Warn(PlaceOf(event, vocab::timestart), "event-order",
                         Describe(event) + " starts at " + SecondsText(start) +
                             " s, inside the window of the branch above it (until " +
                             SecondsText(previousWindowEnd) +
                             " s); events act in document order, so it acts when that window "
                             "closes");
        }
        // A timed branch whose finish does not exceed its start, such as 5 to 5, never gets a key.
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
            // A later duplicate is reported with the line of the first event that used the name.
            if (auto [first, added] = named.emplace(name, event); !added) {
                context.Warn(
                    event, "duplicate-name",
                    "event name '" + name + "' is used again in this chapter (first at line " +
                        std::to_string(first->second->Row()) + "); a goto always finds the first");
            }
        }
        // Branches, and events with unknown types, have their choices checked. Choices under a
        // savepoint or marker are only reported as unread.
        if (type != vocab::savepoint && type != vocab::marker) {
            CheckChoices(context, chapter, event);
        } else if (const TiXmlElement* choice = event->FirstChildElement(vocab::choice)) {
            context.Warn(choice, "unread-choice",
                         "a " + type +
                             " has no choices: only a branch's are read, so these never "
                             "run");
        }
        previous = event;
        previousStart = start;
        // The window end is the finish only for a timed branch whose window is not empty;
        // otherwise it is the start, and the second order check above can never fire.
        previousWindowEnd = type == vocab::branch && !waits && finish > start ? finish : start;
    }
}

} // namespace

void CheckEvents(CheckContext& context) {
    // Chapter names are checked across the whole story. Event names are checked only within a
    // chapter, in CheckChapterEvents.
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
