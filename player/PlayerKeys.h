#pragma once

#include "PlayerState.h"

#include <string>
#include <vector>

// A key as a front end hands it to the player: the key by its name, the modifiers held, and
// the character it types. A front end turns its platform's key events into this and nothing
// more; what the key does is decided here and in StoryPlayer::Press.
struct PlayerKey {
    // "Esc", "Enter", "Space", "Up", "Down", "Left", "Right", "PageUp", "PageDown", "Home",
    // "End", "F1".."F12", "Pause", "MediaPlayPause", "MediaPlay", "MediaPause", "A".."Z",
    // "0".."9"; "" for any other key.
    std::string name;
    bool ctrl = false;
    bool alt = false;
    bool meta = false;
    // The character it types, as the keyboard makes it ("y", "Y", " ", "\r", "\x1b", "?",
    // "\x19" for Ctrl+Y); "" for none.
    std::string typed;
};

// Where the keyboard focus is as the key comes.
enum class KeyFocus {
    StoryList, // the story list: it takes typing; Enter, Up and Down are its own
    NoTyping,  // the window itself or a button: plain P and A click Play and Abort
    Story,     // no control at all: every character is an answer (the simulator)
};

// What a key does in one state of the player.
enum class KeyAction {
    Nothing,  // nothing; the key goes on to the focused control
    Refuse,   // the key cannot act here: the beep, and the focused control does not get it
    Answer,   // the typed character goes to the story; while idle it is refused (the beep)
    Play,     // the chosen story from its beginning
    Continue, // the chosen story from its kept place
    Abort,    // stop the story; while idle, silence the welcome or preview
    Quit,     // the front end closes
    Browse,   // the list moves its selection, whose change plays that story's preview; at
              // the list's edge it is refused
    PauseResume,
    Back,
    Forward,
    VolumeUp,
    VolumeDown,
    Help,     // the spoken help, or stop it
    StopHelp, // any key stops the spoken help, and does nothing else
    SkipEvent,
    SkipToEventFinish,
    Faster, // the story's speed, a step up or down
    Slower,
    MoreTime,   // more time to answer: the next setting
    SleepTimer, // the sleep timer: the next setting
};

// One line of the player's key table.
struct KeyRule {
    // As a listener reads it ("Page Up", "Ctrl+Enter"); "" for a rule that only keeps a key
    // from doing anything.
    const char* label;
    // As `morvane-sim --key` takes it; "" for a key of the window's list or buttons, which the
    // simulator has not.
    const char* simName;
    const char* what; // what it does, in a few words
    // The key: its name ("" for any key that types a character), which modifiers it needs and
    // which it must not have, and where the focus must be (any, when `anyFocus`).
    const char* name;
    unsigned needs;   // KeyModifier bits
    unsigned refuses; // KeyModifier bits
    bool anyFocus;
    KeyFocus focus;
    // What it does while idle, while a story plays, while it is paused, and while the spoken
    // help plays.
    KeyAction idle, playing, paused, help;
};

enum KeyModifier : unsigned { kCtrl = 1, kAlt = 2, kMeta = 4 };

// Every key the player answers to, in the order a listener learns them.
const std::vector<KeyRule>& KeyTable();

// The table's rule for a key; null for a key the player does nothing with (which then goes on
// to the focused control, except that it stops the spoken help).
const KeyRule* FindKeyRule(const PlayerKey& key, KeyFocus focus);

// What the rule does in `state` (for a null rule: Nothing, or StopHelp over the help).
KeyAction ActionOf(const KeyRule* rule, PlayerState state);

// The key text a typed character hands to the story: "Sp" for the space bar, "Cr" for Enter,
// a lower-case letter in upper case, anything else as it was typed.
std::string KeyTextOf(const std::string& typed);

// A key as `morvane-sim --key` names it: one character (counted in UTF-8), "Sp", "Cr", or a
// rule's simName ("Esc", "F5", "Ctrl+Alt+N", ...). False, with why and the name probably meant
// in `why`, for anything else.
bool SimKeyOf(const std::string& text, PlayerKey& key, std::string& why);
// The simulator's key names, ", "-separated, for its help.
std::string SimKeyNames();
