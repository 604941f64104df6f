#include "PlayerKeys.h"

#include <algorithm>
#include <cctype>

namespace {

using A = KeyAction;
constexpr unsigned kCommand =
    kCtrl | kAlt | kMeta; // with these, a key is the desktop's or the list's
constexpr KeyFocus kList = KeyFocus::StoryList;
constexpr KeyFocus kNoTyping = KeyFocus::NoTyping;
constexpr KeyFocus kAny = KeyFocus::Story; // not read: these rules have anyFocus

// The first rule that matches a key wins, so a rule with more conditions comes before a
// broader one of the same key ("Ctrl+Enter" before "Enter", "P" before any character). The
// rules with a simulator name come in the order its help lists them.
const std::vector<KeyRule> kTable = {
    // label, simName, what; name, needs, refuses, anyFocus, focus; idle, playing, paused, help
    {"Escape", "Esc", "stop the story (while idle: silence the welcome or preview)", "Esc", 0, kAlt,
     true, kAny, A::Abort, A::Abort, A::Abort, A::StopHelp},
    {"Ctrl+Alt+N", "Ctrl+Alt+N", "skip to the next event", "N", kCtrl | kAlt, 0, true, kAny,
     A::Refuse, A::SkipEvent, A::SkipEvent, A::SkipEvent},
    {"Ctrl+Alt+P", "Ctrl+Alt+P", "skip to the end of the current event", "P", kCtrl | kAlt, 0, true,
     kAny, A::Refuse, A::SkipToEventFinish, A::SkipToEventFinish, A::SkipToEventFinish},
    {"F1", "F1", "the spoken help; any key stops it", "F1", 0, kCommand, true, kAny, A::Help,
     A::Help, A::Help, A::StopHelp},
    {"F5", "F5", "pause, and again to go on", "F5", 0, kCommand, true, kAny, A::Refuse,
     A::PauseResume, A::PauseResume, A::StopHelp},
    {"Pause", "", "pause, and again to go on", "Pause", 0, kCommand, true, kAny, A::Refuse,
     A::PauseResume, A::PauseResume, A::StopHelp},
    // As the desktop's media panel: while idle, play starts the chosen story.
    {"the media play/pause key", "", "pause, and again to go on", "MediaPlayPause", 0, kCommand,
     true, kAny, A::Play, A::PauseResume, A::PauseResume, A::StopHelp},
    {"the media play/pause key", "", "pause, and again to go on", "MediaPlay", 0, kCommand, true,
     kAny, A::Play, A::PauseResume, A::PauseResume, A::StopHelp},
    {"the media play/pause key", "", "pause, and again to go on", "MediaPause", 0, kCommand, true,
     kAny, A::Refuse, A::PauseResume, A::PauseResume, A::StopHelp},
    // A paused story stands still: F5 first.
    {"Left", "Left", "back 5 s, to hear it again", "Left", 0, kCommand, true, kAny, A::Refuse,
     A::Back, A::Refuse, A::StopHelp},
    {"Right", "Right", "forward 5 s", "Right", 0, kCommand, true, kAny, A::Refuse, A::Forward,
     A::Refuse, A::StopHelp},
    {"Page Up", "PageUp", "louder", "PageUp", 0, kCommand, true, kAny, A::VolumeUp, A::VolumeUp,
     A::VolumeUp, A::StopHelp},
    {"Page Down", "PageDown", "quieter", "PageDown", 0, kCommand, true, kAny, A::VolumeDown,
     A::VolumeDown, A::VolumeDown, A::StopHelp},
    // Before Up and Down, which the list takes with any modifier.
    {"Ctrl+Up", "Ctrl+Up", "faster, with the pitch kept (up to 3 times)", "Up", kCtrl, kAlt | kMeta,
     true, kAny, A::Faster, A::Faster, A::Faster, A::StopHelp},
    {"Ctrl+Down", "Ctrl+Down", "slower (down to half speed)", "Down", kCtrl, kAlt | kMeta, true,
     kAny, A::Slower, A::Slower, A::Slower, A::StopHelp},
    {"F2", "F2", "more time to answer: off, 1.5, 2 or 3 times", "F2", 0, kCommand, true, kAny,
     A::MoreTime, A::MoreTime, A::MoreTime, A::StopHelp},
    {"F3", "F3", "the sleep timer: 15, 30, 45, 60 minutes, the end of this chapter, off", "F3", 0,
     kCommand, true, kAny, A::SleepTimer, A::SleepTimer, A::SleepTimer, A::StopHelp},
    {"Ctrl+Enter", "", "continue the chosen story where it was left", "Enter", kCtrl, 0, false,
     kList, A::Continue, A::Answer, A::Answer, A::StopHelp},
    // The Enter that starts a story is no answer to it.
    {"Enter", "", "play the chosen story from its beginning", "Enter", 0, 0, false, kList, A::Play,
     A::Answer, A::Answer, A::StopHelp},
    {"Up", "", "choose a story in the list; its preview plays", "Up", 0, 0, false, kList, A::Browse,
     A::Refuse, A::Refuse, A::StopHelp},
    {"Down", "", "choose a story in the list; its preview plays", "Down", 0, 0, false, kList,
     A::Browse, A::Refuse, A::Refuse, A::StopHelp},
    {"Alt+P", "", "play the chosen story from its beginning", "P", kAlt, kCtrl | kMeta, true, kAny,
     A::Play, A::Refuse, A::Refuse, A::StopHelp},
    {"Alt+A", "", "stop the story", "A", kAlt, kCtrl | kMeta, true, kAny, A::Refuse, A::Abort,
     A::Abort, A::StopHelp},
    // Where the focus takes no typing, the plain letters of the buttons' mnemonics click them.
    {"P", "", "play, where the focus takes no typing", "P", 0, kCommand, false, kNoTyping, A::Play,
     A::Answer, A::Answer, A::StopHelp},
    {"A", "", "stop, where the focus takes no typing", "A", 0, kCommand, false, kNoTyping,
     A::Answer, A::Abort, A::Abort, A::StopHelp},
    {"F4", "", "quit (with any modifier: Alt+F4 too)", "F4", 0, 0, true, kAny, A::Quit, A::Quit,
     A::Quit, A::Quit},
    {"Alt+X", "", "quit", "X", kAlt, 0, true, kAny, A::Quit, A::Quit, A::Quit, A::Quit},
    // Any key that types a character: the story's answers.
    {"letters, digits, Space, Enter, other characters", "", "answer the story's question", "", 0, 0,
     true, kAny, A::Answer, A::Answer, A::Answer, A::StopHelp},
    // The list moves only by Up and Down, and only while idle.
    {"", "", "nothing: the beep", "*", 0, 0, false, kList, A::Refuse, A::Refuse, A::Refuse,
     A::StopHelp},
};

unsigned ModifiersOf(const PlayerKey& key) {
    return (key.ctrl ? kCtrl : 0u) | (key.alt ? kAlt : 0u) | (key.meta ? kMeta : 0u);
}

bool Matches(const KeyRule& rule, const PlayerKey& key, KeyFocus focus) {
    if (!rule.anyFocus && rule.focus != focus)
        return false;
    const unsigned held = ModifiersOf(key);
    if ((held & rule.needs) != rule.needs || (held & rule.refuses) != 0)
        return false;
    const std::string name = rule.name;
    if (name == "*")
        return true;
    if (name.empty())
        return !key.typed.empty();
    return key.name == name;
}

// Lower case, without the spaces and joiners that people write between a key name's parts.
std::string Folded(const std::string& name) {
    std::string folded;
    for (const char c : name) {
        if (c != ' ' && c != '+' && c != '-' && c != '_')
            folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return folded;
}

// The simulator's names that are characters, before the rules' names.
constexpr const char* kSimCharacterNames[] = {"Sp", "Cr"};

// Other names people write for the simulator's keys, as Folded leaves them.
constexpr std::pair<const char*, const char*> kSimAliases[] = {
    {"space", "Sp"},       {"spacebar", "Sp"},     {"enter", "Cr"},      {"return", "Cr"},
    {"escape", "Esc"},     {"pgup", "PageUp"},     {"pgdn", "PageDown"}, {"pgdown", "PageDown"},
    {"leftarrow", "Left"}, {"rightarrow", "Right"}};

std::vector<std::string> SimNames() {
    std::vector<std::string> names(std::begin(kSimCharacterNames), std::end(kSimCharacterNames));
    for (const KeyRule& rule : kTable) {
        if (*rule.simName != '\0')
            names.emplace_back(rule.simName);
    }
    return names;
}

} // namespace

const std::vector<KeyRule>& KeyTable() {
    return kTable;
}

const KeyRule* FindKeyRule(const PlayerKey& key, KeyFocus focus) {
    for (const KeyRule& rule : kTable) {
        if (Matches(rule, key, focus))
            return &rule;
    }
    return nullptr;
}

KeyAction ActionOf(const KeyRule* rule, PlayerState state) {
    if (rule == nullptr)
        return IsHelp(state) ? KeyAction::StopHelp : KeyAction::Nothing;
    switch (state) {
    case PlayerState::Idle:
        return rule->idle;
    case PlayerState::Playing:
        return rule->playing;
    case PlayerState::Paused:
        return rule->paused;
    case PlayerState::HelpIdle:
    case PlayerState::HelpPlaying:
    case PlayerState::HelpPaused:
        return rule->help;
    }
    return KeyAction::Nothing;
}

std::string KeyTextOf(const std::string& typed) {
    if (typed == " ")
        return "Sp";
    if (typed == "\r")
        return "Cr";
    if (typed.size() == 1 && typed[0] >= 'a' && typed[0] <= 'z')
        return std::string(1, static_cast<char>(typed[0] - 'a' + 'A'));
    return typed;
}

bool SimKeyOf(const std::string& text, PlayerKey& key, std::string& why) {
    key = PlayerKey{};
    const auto characters = std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    if (characters == 1) {
        key.typed = text;
        if (text.size() == 1 && std::isalnum(static_cast<unsigned char>(text[0])))
            key.name = std::string(1, static_cast<char>(std::toupper(text[0])));
        return true;
    }
    // Whole keys made and moved in: assigning a literal to a member of a key just reset
    // trips GCC 12's -Wrestrict in an optimised build.
    if (text == "Sp") {
        key = PlayerKey{std::string("Space"), false, false, false, std::string(" ")};
        return true;
    }
    if (text == "Cr") {
        key = PlayerKey{std::string("Enter"), false, false, false, std::string("\r")};
        return true;
    }
    for (const KeyRule& rule : kTable) {
        if (text != rule.simName || text.empty())
            continue;
        std::string name(rule.name);
        std::string typed(name == "Esc" ? "\x1b" : "");
        key = PlayerKey{std::move(name), (rule.needs & kCtrl) != 0, (rule.needs & kAlt) != 0, false,
                        std::move(typed)};
        return true;
    }
    std::string meant;
    const std::string folded = Folded(text);
    for (const std::string& name : SimNames()) {
        if (Folded(name) == folded)
            meant = name;
    }
    for (const auto& [alias, name] : kSimAliases) {
        if (alias == folded)
            meant = name;
    }
    why = "the window sends no key '" + text + "'" +
          (meant.empty() ? "" : " (did you mean '" + meant + "'?)") +
          "; a key is one character (A, 1, ?, ...) or one of " + SimKeyNames();
    return false;
}

std::string SimKeyNames() {
    std::string names;
    for (const std::string& name : SimNames())
        names += (names.empty() ? "" : ", ") + name;
    return names;
}
