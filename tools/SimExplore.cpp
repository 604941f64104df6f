/*
 * Drives SimPlayer runs over a story and summarises what they reached. ExploreStory walks every
 * path breadth-first. Each run replays a list of choice indices, one per opened branch, and queues
 * a new run for each alternative at the first branch past that list. PlayRandomRuns instead picks
 * keys and times from a seeded generator. Both hook the player's onEventChanged and onBranchOpened
 * callbacks. Coverage records chapters and events by sibling index, and Outcomes deduplicates
 * endings. After the runs, the script is reloaded so the unreached parts can be listed by name.
 */
#include "SimExplore.h"

#include "ScriptFile.h"
#include "ScriptVocabulary.h"
#include "ScriptWords.h"
#include "ToolText.h"

#include <cstdio>
#include <deque>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <tinyxml.h>
#include <utility>
#include <vector>

namespace {

constexpr int kKeyDelayMs = 10; // a key comes just after its branch opened, before the next tick

// An element's place that survives reloading the script: its index among its like siblings.
int IndexOf(const TiXmlElement* element) {
    // Counts earlier siblings with the same tag; ToElement skips non-element nodes of that value.
    // The third event of a chapter gets 2. Indices stay the same across runs, while pointers
    // change because each run loads its own document.
    int index = 0;
    for (const TiXmlNode* node = element->PreviousSibling(element->Value()); node != nullptr;
         node = node->PreviousSibling(element->Value())) {
        index += node->ToElement() != nullptr ? 1 : 0;
    }
    return index;
}

// The keys worth trying at a branch: those its inputs name that a key can give.
std::vector<std::string> KeysToTry(const BranchOpened& branch) {
    std::vector<std::string> keys;
    for (const auto& key : branch.keys) {
        // TIMEOUT and "*" are patterns, not keys; the no-key option and AnotherKey cover them.
        if (KeyCanGive(key) && key != vocab::timeout && key != vocab::anyInput) {
            keys.push_back(key);
        }
    }
    return keys;
}

// A key that no input of the branch names, which only a "*" choice (or one without inputs)
// takes; "" when the branch names every candidate.
std::string AnotherKey(const BranchOpened& branch) {
    // Candidates are tried in this order. For a branch naming "Sp" and "1", "Cr" is returned.
    for (const char* key :
         {"Sp", "Cr", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "Q", "X", "Z", "?", "!"}) {
        bool named = false;
        for (const auto& input : branch.keys) {
            named = named || input == key;
        }
        if (!named) {
            return key;
        }
    }
    return "";
}

struct Outcome {
    SimEnd::Kind kind;
    std::string description;
    std::string keys;
};

// Ended and Stopped share one word, and so do Stall and Waiting; Outcomes builds its dedup key
// from this word, so outcomes of those kinds merge when their descriptions match.
const char* KindWord(SimEnd::Kind kind) {
    switch (kind) {
    case SimEnd::Kind::Ended:
    case SimEnd::Kind::Stopped:
        return "ending";
    case SimEnd::Kind::Stall:
    case SimEnd::Kind::Waiting:
        return "stands still";
    case SimEnd::Kind::Cut:
        return "loop";
    case SimEnd::Kind::Until:
        return "cut off";
    case SimEnd::Kind::LoadFailed:
        return "load failed";
    }
    return "";
}

std::string RunsText(int runs) {
    return std::to_string(runs) + (runs == 1 ? " run" : " runs");
}

std::string KeysText(const std::vector<std::string>& keys) {
    std::string text;
    for (const auto& key : keys) {
        // Joins keys with single spaces, for example "keys 1.23=A 4.56=Sp".
        text += (text.empty() ? "" : " ") + key;
    }
    return text.empty() ? "no keys" : "keys " + text;
}

// What the runs have seen of the script, by chapter and event index.
class Coverage {
public:
    // A chapter is recorded even while no event is current.
    void Record(const SimPlayer& player) {
        if (const TiXmlElement* chapter = player.CurrentChapter()) {
            chapters.insert(IndexOf(chapter));
            if (const TiXmlElement* event = player.CurrentEvent()) {
                events.insert({IndexOf(chapter), IndexOf(event)});
            }
        }
    }

    // `heading` begins each line: "not reached" only after a walk of every path.
    void ReportUnreached(const std::string& scriptPath, const std::string& heading,
                         std::ostream& out) const {
        // Prints nothing when the script does not load; the runs already reported that.
        TiXmlDocument doc(scriptPath.c_str());
        if (!LoadScriptDocument(doc, scriptPath).empty()) {
            return;
        }
        const TiXmlElement* story = doc.FirstChildElement(vocab::story);
        // c and e advance in the loop headers, so the continue still moves to the next chapter
        // index.
        int c = 0;
        for (const TiXmlElement* chapter = story ? story->FirstChildElement(vocab::chapter)
                                                 : nullptr;
             chapter != nullptr; chapter = chapter->NextSiblingElement(vocab::chapter), ++c) {
            if (chapters.count(c) == 0) {
                out << heading << ": " << Describe(chapter) << '\n';
                continue;
            }
            int e = 0;
            for (const TiXmlElement* event = chapter->FirstChildElement(vocab::event);
                 event != nullptr; event = event->NextSiblingElement(vocab::event), ++e) {
                if (events.count({c, e}) == 0) {
                    out << heading << ": " << Describe(event) << " in " << Describe(chapter)
                        << '\n';
                }
            }
        }
    }

private:
    std::set<int> chapters;
    std::set<std::pair<int, int>> events;
};

// Distinct outcomes in the order first met, each with the keys of its first run.
class Outcomes {
public:
    bool Add(const SimEnd& end, const std::vector<std::string>& keys) {
        // Two runs with the same kind word and description count as one outcome; the later run's
        // keys are dropped.
        const std::string key = std::string(KindWord(end.kind)) + ": " + end.description;
        if (!seen.insert(key).second) {
            return false;
        }
        list.push_back({end.kind, end.description, KeysText(keys)});
        // Stall or Waiting on any added outcome sets the exit status to 1.
        stands = stands || end.kind == SimEnd::Kind::Stall || end.kind == SimEnd::Kind::Waiting;
        return true;
    }
    void Print(std::ostream& out) const {
        for (const auto& outcome : list) {
            out << KindWord(outcome.kind) << ": " << outcome.description << " (" << outcome.keys
                << ")\n";
        }
    }
    bool AnyStandsStill() const { return stands; }

private:
    std::set<std::string> seen;
    std::vector<Outcome> list;
    bool stands = false;
};

SimPlayer::Settings Quiet(SimPlayer::Settings settings) {
    // Only the outcome of each run is printed, so the timeline is not built.
    settings.keepTimeline = false;
    return settings;
}

} // namespace

std::string WallText(int wallMs) {
    char text[32];
    // 12410 ms gives "12.41".
    std::snprintf(text, sizeof text, "%.2f", wallMs / 1000.0);
    return text;
}

int ExploreStory(const std::string& scriptPath, const WalkSettings& settings, std::ostream& out) {
    // Each entry is a list of option indices, one per branch that opens, in order. The empty list
    // is the first run, taking option 0 everywhere. Forks go to the back and runs come from the
    // front, so paths are walked breadth-first.
    std::deque<std::vector<int>> todo{{}};
    Outcomes outcomes;
    Coverage coverage;
    int runs = 0;
    // Stops early at maxRuns, leaving queued paths unwalked.
    while (!todo.empty() && runs < settings.maxRuns) {
        std::vector<int> decisions = std::move(todo.front());
        todo.pop_front();
        ++runs;
        SimPlayer player(Quiet(settings.player));
        std::vector<std::string> typed;
        std::set<std::string> states;
        std::size_t next = 0;
        // The state set is per run. Meeting a state again cuts this run and does not block the
        // same state in other runs.
        const auto seenBefore = [&](const TiXmlElement* where) {
            if (!states.insert(player.StateKey()).second) {
                player.Cut("back at " + Describe(where) + " in the same state");
                return true;
            }
            return false;
        };
        // Coverage is recorded before the loop test, so an event reached in a repeated state still
        // counts as reached.
        player.onEventChanged = [&] {
            coverage.Record(player);
            seenBefore(player.CurrentEvent());
        };
        player.onBranchOpened = [&](const BranchOpened& branch) {
            if (seenBefore(branch.event)) {
                return;
            }
            // No key before another key, so that where both lead alike the report shows
            // the walk without one.
            std::vector<std::string> options = KeysToTry(branch);
            // A waiting branch only waits without a key, so it gets no empty option.
            if (!branch.waiting) {
                options.push_back("");
            }
            if (const std::string other = AnotherKey(branch); !other.empty()) {
                options.push_back(other);
            }
            // Returns without consuming a decision, so the replay indices stay aligned with the
            // later branches.
            if (options.empty()) {
                return; // a waiting branch whose inputs name no key that can be given
            }
            // Past the replayed prefix, every other option is queued as prefix plus its index, and
            // this run takes 0. Example: options {"A", "", "Q"} queue forks ending in 1 and 2, and
            // this run types "A". Replay works only because the same decisions make the same
            // branches open in the same order.
            if (next == decisions.size()) {
                for (int other = 1; other < static_cast<int>(options.size()); ++other) {
                    std::vector<int> fork(decisions.begin(), decisions.end());
                    fork.push_back(other);
                    todo.push_back(std::move(fork));
                }
                decisions.push_back(0);
            }
            // The key lands kKeyDelayMs after the branch opened.
            const std::string& key = options[static_cast<std::size_t>(decisions[next++])];
            if (!key.empty()) {
                player.ScheduleKey(branch.wallMs + kKeyDelayMs, key);
                typed.push_back(WallText(branch.wallMs + kKeyDelayMs) + "=" + key);
            }
        };
        // Every run loads the same script, so one load failure ends the walk with status 1.
        if (!player.Play(scriptPath)) {
            out << "load failed: " << player.LoadError() << '\n';
            return 1;
        }
        outcomes.Add(player.Run(settings.limitMs), typed);
    }
    outcomes.Print(out);
    // Paths still queued mean maxRuns ended the walk, so "not reached" must be qualified.
    const bool cut = !todo.empty();
    coverage.ReportUnreached(scriptPath,
                             cut ? "not reached within " + RunsText(runs) : "not reached", out);
    out << RunsText(runs);
    if (cut) {
        out << "; the walk was cut by --max-runs with " << todo.size() << " paths not walked";
    }
    out << '\n';
    return outcomes.AnyStandsStill() ? 1 : 0;
}

int PlayRandomRuns(const std::string& scriptPath, const WalkSettings& settings, int runs,
                   std::uint32_t seed, std::ostream& out) {
    // The engine's output is fixed by the standard; the distributions' is not, so the
    // picking below uses it directly and a seed gives the same runs everywhere.
    std::mt19937 random(seed);
    // Gives a value in [0, bound) from the raw engine output; a bound of 0 gives 0.
    const auto below = [&random](std::uint32_t bound) {
        return bound == 0 ? 0u : static_cast<std::uint32_t>(random() % bound);
    };
    Outcomes outcomes;
    Coverage coverage;
    for (int run = 1; run <= runs; ++run) {
        SimPlayer player(Quiet(settings.player));
        std::vector<std::string> typed;
        player.onEventChanged = [&] { coverage.Record(player); };
        player.onBranchOpened = [&](const BranchOpened& branch) {
            std::vector<std::string> options = KeysToTry(branch);
            if (const std::string other = AnotherKey(branch); !other.empty()) {
                options.push_back(other);
            }
            // The empty option is also added when a waiting branch has no options, so options is
            // never empty when indexed.
            if (!branch.waiting || options.empty()) {
                options.push_back("");
            }
            const std::string key = options[below(static_cast<std::uint32_t>(options.size()))];
            // The window is 3000 ms for a waiting branch; otherwise the story time left until
            // finish, in ms, less 20. Example: finish 12.5 and storyTime 10.0 give 2480, so the
            // key lands between wallMs+10 and wallMs+2489. A window of 0 or less gives offset 0.
            const int window =
                branch.waiting ? 3000
                               : static_cast<int>((branch.finish - branch.storyTime) * 1000) - 20;
            const int at =
                branch.wallMs + kKeyDelayMs +
                static_cast<int>(below(static_cast<std::uint32_t>(window > 0 ? window : 1)));
            if (!key.empty()) {
                player.ScheduleKey(at, key);
                typed.push_back(WallText(at) + "=" + key);
            }
        };
        if (!player.Play(scriptPath)) {
            out << "load failed: " << player.LoadError() << '\n';
            return 1;
        }
        const SimEnd end = player.Run(settings.limitMs);
        // Every run is printed; Outcomes is used here only for the exit status.
        out << "run " << run << ": " << KindWord(end.kind) << ": " << end.description << " ("
            << KeysText(typed) << ")\n";
        outcomes.Add(end, typed);
    }
    // Random runs walk some paths only: what they miss may yet be reachable.
    coverage.ReportUnreached(scriptPath, "not reached within " + RunsText(runs), out);
    return outcomes.AnyStandsStill() ? 1 : 0;
}
