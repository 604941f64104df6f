#include "CheckContext.h"
#include "ScriptValues.h"
#include "ScriptVocabulary.h"

#include <set>
#include <tinyxml.h>
#include <utility>

// Which chapters the story can get to by playing on and by gotos, leaving out the shortcut
// keys that skip events. A branch may always move on to the next event: whether some key
// leads there is the simulator's question, not this one's, and a chapter reported here must
// be truly out of reach.
namespace {

class Reach {
public:
    explicit Reach(const CheckContext& checked) : context(checked) {
        for (const TiXmlElement* chapter : context.chapters) {
            events.push_back(Children(chapter, vocab::event));
        }
    }

    std::set<std::size_t> ChaptersReached() {
        if (!context.chapters.empty()) {
            Enter(0, FirstEvent(0));
        }
        while (!pending.empty()) {
            const auto [chapter, event] = *pending.begin();
            pending.erase(pending.begin());
            Follow(chapter, event);
        }
        return chapters;
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    std::size_t FirstEvent(std::size_t chapter) const {
        return events[chapter].empty() ? kNone : 0;
    }

    void Enter(std::size_t chapter, std::size_t event) {
        chapters.insert(chapter);
        if (event != kNone && seen.insert({chapter, event}).second) {
            pending.insert({chapter, event});
        }
    }

    void MoveOn(std::size_t chapter, std::size_t event) {
        if (event + 1 < events[chapter].size()) {
            Enter(chapter, event + 1);
        } else if (chapter + 1 < context.chapters.size()) {
            Enter(chapter + 1, FirstEvent(chapter + 1));
        }
    }

    void Follow(std::size_t chapter, std::size_t event) {
        const TiXmlElement* element = events[chapter][event];
        const std::string type = ChildText(element, vocab::type);
        if (type == vocab::savepoint || type == vocab::marker) {
            MoveOn(chapter, event);
        } else if (type == vocab::branch) {
            MoveOn(chapter, event);
            for (const TiXmlElement* choice : Children(element, vocab::choice)) {
                for (const TiXmlElement* action : Children(choice, vocab::action)) {
                    if (AttributeText(action, vocab::type) == vocab::gotoAction) {
                        Goto(chapter, action);
                    }
                }
            }
        }
        // Any other type holds the story at this event.
    }

    // As the story object resolves a goto: the first chapter and event of the names.
    void Goto(std::size_t chapter, const TiXmlElement* action) {
        const std::string chapterName = AttributeText(action, vocab::chapternodename);
        std::size_t target = chapter;
        if (!chapterName.empty()) {
            target = kNone;
            for (std::size_t i = 0; i < context.chapters.size() && target == kNone; ++i) {
                if (AttributeText(context.chapters[i], vocab::name) == chapterName) {
                    target = i;
                }
            }
            if (target == kNone) {
                return;
            }
        }
        const std::string eventName = AttributeText(action, vocab::eventnodename);
        for (std::size_t i = 0; i < events[target].size(); ++i) {
            if (AttributeText(events[target][i], vocab::name) == eventName) {
                Enter(target, i);
                return;
            }
        }
        Enter(target, FirstEvent(target));
    }

    const CheckContext& context;
    std::vector<std::vector<const TiXmlElement*>> events;
    std::set<std::size_t> chapters;
    std::set<std::pair<std::size_t, std::size_t>> seen;
    std::set<std::pair<std::size_t, std::size_t>> pending;
};

} // namespace

namespace {

bool HasDieAction(const TiXmlElement* chapter) {
    for (const TiXmlElement* event : Children(chapter, vocab::event)) {
        for (const TiXmlElement* choice : Children(event, vocab::choice)) {
            for (const TiXmlElement* action : Children(choice, vocab::action)) {
                if (AttributeText(action, vocab::type) == vocab::die) {
                    return true;
                }
            }
        }
    }
    return false;
}

bool HasAction(const TiXmlElement* choice, const char* type) {
    for (const TiXmlElement* action : Children(choice, vocab::action)) {
        if (AttributeText(action, vocab::type) == type) {
            return true;
        }
    }
    return false;
}

// A branch every one of whose choices jumps away or dies, one of them whatever the key: the
// chapter's track never plays on past it.
bool AlwaysLeaves(const TiXmlElement* event) {
    if (ChildText(event, vocab::type) != vocab::branch) {
        return false;
    }
    bool takesEveryKey = false;
    bool any = false;
    for (const TiXmlElement* choice : Children(event, vocab::choice)) {
        any = true;
        if (!HasAction(choice, vocab::gotoAction) && !HasAction(choice, vocab::die)) {
            return false;
        }
        bool named = false;
        for (const TiXmlElement* input : Children(choice, vocab::input)) {
            named = true;
            const char* text = input->GetText();
            takesEveryKey =
                takesEveryKey || text == nullptr || text == std::string(vocab::anyInput);
        }
        takesEveryKey = takesEveryKey || !named;
    }
    return any && takesEveryKey;
}

bool EndsOnItsOwn(const TiXmlElement* chapter) {
    if (HasDieAction(chapter)) {
        return true;
    }
    for (const TiXmlElement* event : Children(chapter, vocab::event)) {
        if (AlwaysLeaves(event)) {
            return true;
        }
    }
    return false;
}

} // namespace

void CheckReach(CheckContext& context) {
    // Nothing plays on past the last chapter: without a die there, or a branch that always jumps
    // away, a story that never dies earlier ends only when that chapter's track runs out, which
    // is seldom what was meant.
    if (!context.chapters.empty() && !EndsOnItsOwn(context.chapters.back())) {
        context.Warn(context.chapters.back(), "story-end",
                     "the last " + Describe(context.chapters.back()) +
                         " has no die action: the story ends when its track runs out");
    }
    const std::set<std::size_t> reached = Reach(context).ChaptersReached();
    for (std::size_t i = 0; i < context.chapters.size(); ++i) {
        if (reached.count(i) == 0) {
            context.Warn(context.chapters[i], "unreachable-chapter",
                         Describe(context.chapters[i]) +
                             " can never be reached: no goto leads here and the story never "
                             "plays on past the chapter before it");
        }
    }
}
