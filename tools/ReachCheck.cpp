#include "CheckContext.h"
#include "ScriptValues.h"
#include "ScriptVocabulary.h"
#include "ScriptWords.h"

#include <map>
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

// Whether every way through the story runs one goto action: each key at each branch, no key at
// a timed one, as the story object selects its choices. Ways that stand still, end, or loop
// without running it avoid it.
namespace {

class Unavoidable {
public:
    Unavoidable(const CheckContext& checked, const TiXmlElement* gotoAction)
        : context(checked), action(gotoAction) {
        for (const TiXmlElement* chapter : context.chapters) {
            events.push_back(Children(chapter, vocab::event));
        }
    }

    bool Holds() {
        if (events.empty() || events[0].empty()) {
            return false;
        }
        // Grows the places from which every way runs the goto until nothing changes; a loop
        // never gets in, as it is a way that avoids it.
        std::set<Node> forced;
        for (bool grew = true; grew;) {
            grew = false;
            for (std::size_t c = 0; c < events.size(); ++c) {
                for (std::size_t e = 0; e < events[c].size(); ++e) {
                    if (forced.count({c, e}) == 0 && AllWaysRun({c, e}, forced)) {
                        forced.insert({c, e});
                        grew = true;
                    }
                }
            }
        }
        return forced.count({0, 0}) != 0;
    }

private:
    using Node = std::pair<std::size_t, std::size_t>;
    // Where one way goes from an event: the goto itself, another event, or an end.
    struct Step {
        bool runs = false;
        std::optional<Node> next;
    };

    bool AllWaysRun(Node node, const std::set<Node>& forced) const {
        for (const Step& step : Steps(node)) {
            if (!step.runs && (!step.next || forced.count(*step.next) == 0)) {
                return false;
            }
        }
        return true;
    }

    std::optional<Node> MoveOn(Node node) const {
        if (node.second + 1 < events[node.first].size()) {
            return Node{node.first, node.second + 1};
        }
        return EnterAtStart(node.first + 1);
    }

    std::optional<Node> EnterAtStart(std::size_t chapter) const {
        if (chapter >= events.size() || events[chapter].empty()) {
            return std::nullopt;
        }
        return Node{chapter, 0};
    }

    std::vector<Step> Steps(Node node) const {
        const TiXmlElement* event = events[node.first][node.second];
        const std::string type = ChildText(event, vocab::type);
        if (type == vocab::savepoint || type == vocab::marker) {
            return {{false, MoveOn(node)}};
        }
        if (type != vocab::branch) {
            return {{false, std::nullopt}}; // stands still for good
        }
        std::vector<Step> steps;
        for (const std::string& input : Outcomes(event)) {
            const TiXmlElement* ending = Ending(event, input);
            const std::string endingType = ending ? AttributeText(ending, vocab::type) : "";
            if (ending == action) {
                steps.push_back({true, std::nullopt});
            } else if (endingType == vocab::die) {
                steps.push_back({false, std::nullopt});
            } else if (endingType == vocab::gotoAction) {
                steps.push_back({false, GotoTarget(node.first, ending, node)});
            } else {
                steps.push_back({false, MoveOn(node)});
            }
        }
        return steps;
    }

    // The key texts that select differently: each one an input names, one no input names, and
    // none at all where the window closes on its own.
    static std::vector<std::string> Outcomes(const TiXmlElement* event) {
        std::set<std::string> keys;
        for (const TiXmlElement* choice : Children(event, vocab::choice)) {
            for (const TiXmlElement* input : Children(choice, vocab::input)) {
                const char* text = input->GetText();
                if (text != nullptr && text != std::string(vocab::timeout) &&
                    text != std::string(vocab::anyInput) && KeyCanGive(text)) {
                    keys.insert(text);
                }
            }
        }
        std::vector<std::string> outcomes(keys.begin(), keys.end());
        outcomes.push_back("\x01"); // a key no input names
        const float finish = ParseTime(ChildText(event, vocab::timefinish));
        if (static_cast<double>(finish) > pauseThreshold) {
            outcomes.push_back(""); // no key before the window closes
        }
        return outcomes;
    }

    // The action that ends the choice search for this input text, or null when none does.
    static const TiXmlElement* Ending(const TiXmlElement* event, const std::string& input) {
        for (const TiXmlElement* choice : Children(event, vocab::choice)) {
            const auto inputs = Children(choice, vocab::input);
            std::size_t matches = inputs.empty() ? 1 : 0;
            for (const TiXmlElement* element : inputs) {
                const char* text = element->GetText();
                std::string pattern = text != nullptr ? text : vocab::anyInput;
                if (pattern == vocab::timeout) {
                    pattern.clear();
                }
                matches += pattern == input || pattern == vocab::anyInput;
            }
            if (matches == 0) {
                continue;
            }
            for (const TiXmlElement* candidate : Children(choice, vocab::action)) {
                const std::string type = AttributeText(candidate, vocab::type);
                if (type == vocab::die || type == vocab::resume || type == vocab::gotoAction) {
                    return candidate;
                }
            }
        }
        return nullptr;
    }

    std::optional<Node> GotoTarget(std::size_t chapter, const TiXmlElement* go, Node from) const {
        const std::string chapterName = AttributeText(go, vocab::chapternodename);
        std::size_t target = chapter;
        if (!chapterName.empty()) {
            target = events.size();
            for (std::size_t i = 0; i < context.chapters.size() && target == events.size(); ++i) {
                if (AttributeText(context.chapters[i], vocab::name) == chapterName) {
                    target = i;
                }
            }
            if (target == events.size()) {
                return MoveOn(from); // no jump
            }
        }
        const std::string eventName = AttributeText(go, vocab::eventnodename);
        for (std::size_t i = 0; i < events[target].size(); ++i) {
            if (AttributeText(events[target][i], vocab::name) == eventName) {
                return Node{target, i};
            }
        }
        return EnterAtStart(target);
    }

    const CheckContext& context;
    const TiXmlElement* action;
    std::vector<std::vector<const TiXmlElement*>> events;
};

} // namespace

bool RunsOnEveryWay(const CheckContext& context, const TiXmlElement* gotoAction) {
    return Unavoidable(context, gotoAction).Holds();
}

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
