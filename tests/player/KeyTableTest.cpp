// The player's keys, one table: in each state of the player, what each key does, as a listener
// hears it (the cue, the words said) and as the front end sees it (passed on, quit). And the
// player's states, one table of what moves it from one to another.
#include "PlayerFixture.h"

#include <filesystem>
#include <functional>

namespace {

// A 10 s track with a branch at 2 s that waits for Y.
constexpr const char* kWalk = R"(
  <chapter name="one">
    <mediatrack><audiofile>one.mp3</audiofile></mediatrack>
    <event name="wait">
      <timestart>2</timestart><timefinish>pause</timefinish><type>branch</type>
      <choice><input>Y</input><action type="resume"/></choice>
      <choice><input>D</input><action type="die"/></choice>
    </event>
  </chapter>
)";

// Gives each cue the word that the heard strings in the tables use; a value outside the listed
// enumerators falls out of the switch and yields "?".
const char* CueName(PlayerCue cue) {
    switch (cue) {
    case PlayerCue::Beep:
        return "beep";
    case PlayerCue::Pause:
        return "pause";
    case PlayerCue::Resume:
        return "resume";
    case PlayerCue::Volume:
        return "volume";
    case PlayerCue::Ended:
        return "ended";
    case PlayerCue::Help:
        return "help";
    case PlayerCue::Kept:
        return "kept";
    case PlayerCue::Speed:
        return "speed";
    case PlayerCue::MoreTime:
        return "more time";
    case PlayerCue::Sleep:
        return "sleep";
    }
    return "?";
}

// A key known by its name, such as Esc or F5, with no modifiers; typed is the text the key
// produces, which is empty for keys that type nothing.
PlayerKey Named(const char* name, const char* typed = "") {
    return {name, false, false, false, typed};
}
// A printable key whose name is its first typed character in upper case, so Typed("y") is named
// "Y" and types "y".
PlayerKey Typed(const char* typed) {
    return {std::string(1, static_cast<char>(std::toupper(typed[0]))), false, false, false, typed};
}
// Ctrl and Alt take the key by value and set one flag on the copy, so they nest:
// Ctrl(Alt(Named("N"))) is Ctrl+Alt+N.
PlayerKey Ctrl(PlayerKey key) {
    key.ctrl = true;
    return key;
}
PlayerKey Alt(PlayerKey key) {
    key.alt = true;
    return key;
}

class KeyTableTest : public PlayerFixture {
protected:
    // Both stories share one script. Walk is first in the list and has no preview, which is why
    // Enter and Play rows say "Playing Walk". Zoo is second and has a 1 s ShortInfo preview, which
    // the Escape-over-a-preview rows need.
    void SetUp() override {
        AddCues();
        AddStory("Walk", kWalk);
        AddSound("Stories/Walk/one.mp3", 10000);
        AddStory("Zoo", kWalk);
        AddSound("Stories/Zoo/one.mp3", 10000);
        AddSound("Stories/Zoo/ShortInfo.mp3", 1000);
    }

    // The player brought into one of its states, its view cleared.
    void Reach(PlayerState state) {
        Options options;
        options.stateFolder = appFolder + "state";
        // Each call opens a new player, so every row and every transition starts from a player
        // that has seen nothing of the ones before.
        Open(options);
        std::filesystem::remove_all(options.stateFolder); // no place kept by an earlier row
        player->ScanStories();
        // Walk is chosen before any state is reached, so a later Play or Enter starts Walk.
        player->Choose(0, false);
        switch (state) {
        case PlayerState::Idle:
            break;
        case PlayerState::Playing:
        case PlayerState::Paused:
        case PlayerState::HelpPlaying:
            // Half a second of play stays well short of the branch at 2 s, so Playing here means
            // plain narration with nothing waiting for a key.
            player->Play();
            Play(500);
            break;
        // Nothing is played for these two. HelpIdle gets its help after the switch, while
        // HelpPaused is not built by this method; StateTransitions reaches it by pausing and then
        // asking for help.
        case PlayerState::HelpIdle:
        case PlayerState::HelpPaused:
            break;
        }
        // Pause and help are added after the switch, so Paused is Playing paused, and HelpPlaying
        // is Playing with help over it.
        if (state == PlayerState::Paused)
            Control(PlayerControl::PauseResume);
        if (state == PlayerState::HelpIdle || state == PlayerState::HelpPlaying)
            Control(PlayerControl::Help);
        // An ASSERT in a void helper returns only from Reach. The row still goes on, but the
        // failure is already recorded and the trace names the row.
        ASSERT_EQ(player->State(), state);
        // Clearing last means that the cues and words from reaching the state are never counted
        // against the row.
        view.Clear();
    }

    // The state after, then the cues played and the words said, in order; "passes on" when
    // the focused control gets the key too, "quit" when the front end closes.
    std::string Heard(const KeyResult& result) const {
        std::string heard = PlayerStateName(player->State());
        // All cues are listed before all words, whatever their real order, so a row such as "idle;
        // cue ended; said Story ended" names them by kind.
        for (PlayerCue played : view.cues)
            heard += std::string("; cue ") + CueName(played);
        for (const std::string& words : view.said)
            heard += "; said " + words;
        if (!result.consumed)
            heard += "; passes on";
        if (result.quit)
            heard += "; quit";
        return heard;
    }
};

TEST_F(KeyTableTest, EachKeyInEachState) {
    // list is focus on the story list; buttons is focus where keys type nothing. Because of that,
    // a letter on a button can act as a command, such as P playing or A stopping, where the same
    // letter in the list beeps.
    constexpr KeyFocus list = KeyFocus::StoryList;
    constexpr KeyFocus buttons = KeyFocus::NoTyping;
    using S = PlayerState;
    struct Row {
        PlayerState state;
        const char* key;
        PlayerKey pressed;
        KeyFocus focus;
        const char* heard;
        // Done in the state before the key, before the view is cleared.
        std::function<void()> before = {};
        // How long the player runs on after the key before what it did is read.
        int thenMs = 0;
    };
    // Zoo has a kept place, and is chosen by the listener: its preview plays, the cue that
    // says Ctrl+Enter continues it is due after.
    const auto zooKeptAndChosen = [&] {
        // Playing Zoo for a second and then aborting leaves a kept place. Choosing it with its
        // preview starts ShortInfo, which is still playing 100 ms later when the row's Escape
        // arrives.
        player->Choose(1, false);
        player->Play();
        Play(1000);
        player->Abort();
        player->Choose(1, true);
        Play(100);
    };
    // Rows are grouped by the state they start from. Where thenMs is set, the clock runs on so
    // that a late effect would show: over a preview, 3 s is enough for the 1 s preview and any
    // kept cue after it, yet the expected "idle" holds no cue, because Escape silenced them. For
    // the dying answer, before plays 2 s to reach the branch, and 1 s after D lets the end be
    // said.
    const std::vector<Row> rows = {
        {S::Idle, "Escape with nothing to silence", Named("Esc", "\x1b"), list, "idle; cue beep"},
        {S::Idle, "Escape over a preview", Named("Esc", "\x1b"), list, "idle",
         [&] { player->Choose(1, true); }, 3000},
        {S::Idle, "Escape over a preview of a story with a kept place", Named("Esc", "\x1b"), list,
         "idle", zooKeptAndChosen, 3000},
        {S::Idle, "Enter in the list", Named("Enter", "\r"), list, "playing; said Playing Walk"},
        {S::Idle, "Ctrl+Enter in the list", Ctrl(Named("Enter", "\r")), list,
         "playing; said Playing Walk"},
        {S::Idle, "Enter on a button", Named("Enter", "\r"), buttons, "idle; cue beep; passes on"},
        {S::Idle, "Up on the list's first line", Named("Up"), list, "idle; cue beep"},
        {S::Idle, "Down in the list", Named("Down"), list, "idle; passes on"},
        {S::Idle, "Down on the list's last line", Named("Down"), list, "idle; cue beep",
         [&] { player->Choose(1, false); }},
        {S::Idle, "Up below the first line", Named("Up"), list, "idle; passes on",
         [&] { player->Choose(1, false); }},
        {S::Idle, "Home in the list", Named("Home"), list, "idle; cue beep"},
        {S::Idle, "End in the list", Named("End"), list, "idle; cue beep"},
        {S::Idle, "a letter", Typed("y"), list, "idle; cue beep"},
        {S::Idle, "F5", Named("F5"), list, "idle; cue beep"},
        {S::Idle, "Left", Named("Left"), list, "idle; cue beep"},
        {S::Idle, "Right", Named("Right"), list, "idle; cue beep"},
        {S::Idle, "Page Down", Named("PageDown"), list, "idle; cue volume; said Volume 90 percent"},
        {S::Idle, "F1", Named("F1"), list, "help over idle; cue help"},
        {S::Idle, "Alt+P", Alt(Named("P")), list, "playing; said Playing Walk"},
        {S::Idle, "Alt+A", Alt(Named("A")), list, "idle; cue beep"},
        {S::Idle, "P on a button", Typed("p"), buttons, "playing; said Playing Walk"},
        {S::Idle, "P in the list", Typed("p"), list, "idle; cue beep"},
        {S::Idle, "F4", Named("F4"), list, "idle; quit"},
        {S::Idle, "Alt+X", Alt(Named("X")), list, "idle; quit"},
        {S::Idle, "Ctrl+Alt+N", Ctrl(Alt(Named("N"))), list, "idle; cue beep"},
        {S::Idle, "Ctrl+Alt+P", Ctrl(Alt(Named("P"))), list, "idle; cue beep"},
        {S::Idle, "Ctrl+Up: no story's speed to change", Ctrl(Named("Up")), list, "idle; cue beep"},
        {S::Idle, "F2", Named("F2"), list,
         "idle; cue more time; said More time to answer 1.5 times"},
        {S::Idle, "F3: nothing plays to sleep to", Named("F3"), list, "idle; cue beep"},

        {S::Playing, "a letter no branch takes", Typed("y"), list, "playing; cue beep"},
        {S::Playing, "Enter in the list answers", Named("Enter", "\r"), list, "playing; cue beep"},
        {S::Playing, "Up in the list", Named("Up"), list, "playing; cue beep"},
        {S::Playing, "Home in the list", Named("Home"), list, "playing; cue beep"},
        {S::Playing, "the answer on which the story dies", Typed("d"), list,
         "idle; cue ended; said Story ended", [&] { Play(2000); }, 1000},
        {S::Playing, "F5", Named("F5"), list, "paused; cue pause; said Paused"},
        {S::Playing, "Escape", Named("Esc", "\x1b"), list, "idle; said Stopped"},
        {S::Playing, "Alt+A", Alt(Named("A")), list, "idle; said Stopped"},
        {S::Playing, "A on a button", Typed("a"), buttons, "idle; said Stopped"},
        {S::Playing, "P on a button answers", Typed("p"), buttons, "playing; cue beep; passes on"},
        {S::Playing, "Alt+P", Alt(Named("P")), list, "playing; cue beep"},
        {S::Playing, "Left", Named("Left"), list, "playing"},
        {S::Playing, "Page Up at the top", Named("PageUp"), list,
         "playing; cue volume; said Volume 100 percent"},
        {S::Playing, "F1", Named("F1"), list, "help over a story; cue help"},
        {S::Playing, "Ctrl+Alt+N", Ctrl(Alt(Named("N"))), list, "playing"},
        {S::Playing, "Ctrl+Up", Ctrl(Named("Up")), list, "playing; cue speed; said Speed 1.1"},
        {S::Playing, "Ctrl+Down", Ctrl(Named("Down")), buttons,
         "playing; cue speed; said Speed 0.9"},
        {S::Playing, "F3", Named("F3"), list, "playing; cue sleep; said Sleep timer 15 minutes"},

        {S::Paused, "F5", Named("F5"), list, "playing; cue resume; said Resumed"},
        {S::Paused, "an answer goes on first", Typed("y"), list, "playing; cue beep"},
        {S::Paused, "Escape", Named("Esc", "\x1b"), list, "idle; said Stopped"},
        {S::Paused, "Left", Named("Left"), list, "paused; cue beep"},
        {S::Paused, "Right", Named("Right"), list, "paused; cue beep"},
        {S::Paused, "Down in the list", Named("Down"), list, "paused; cue beep"},
        {S::Paused, "Alt+P", Alt(Named("P")), list, "paused; cue beep"},
        {S::Paused, "F1", Named("F1"), list, "help over a paused story; cue help"},
        {S::Paused, "Ctrl+Up stays paused", Ctrl(Named("Up")), list,
         "paused; cue speed; said Speed 1.1"},
        {S::Paused, "F3", Named("F3"), list, "paused; cue sleep; said Sleep timer 15 minutes"},

        {S::HelpIdle, "a letter stops the help", Typed("y"), list, "idle"},
        {S::HelpIdle, "F1 stops it", Named("F1"), list, "idle"},
        {S::HelpIdle, "Escape only stops it", Named("Esc", "\x1b"), list, "idle"},
        {S::HelpIdle, "Enter only stops it", Named("Enter", "\r"), list, "idle"},
        {S::HelpIdle, "F4 quits", Named("F4"), list, "help over idle; quit"},
        {S::HelpPlaying, "F5 stops it, and the story goes on", Named("F5"), list, "playing"},
        {S::HelpPlaying, "Ctrl+Alt+N skips", Ctrl(Alt(Named("N"))), list, "playing"},
        {S::HelpPlaying, "Ctrl+Up only stops it", Ctrl(Named("Up")), list, "playing"},
    };
    // Each row reaches its state on a new player whose state folder was emptied, so no kept place
    // from an earlier row changes what Enter or Ctrl+Enter does.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(PlayerStateName(row.state)) + ", " + row.key);
        Reach(row.state);
        if (row.before) {
            // The before step's own cues and words are cleared too, so the heard string holds only
            // the key's effects.
            row.before();
            view.Clear();
        }
        const KeyResult result = player->Press(row.pressed, row.focus);
        // Messages the key queued are delivered before the clock runs; for rows without thenMs,
        // Play(0) adds no time.
        queue.DeliverAll();
        Play(row.thenMs);
        EXPECT_EQ(Heard(result), row.heard);
    }
}

// Every key the table names can be typed in the simulator by its name there.
TEST(KeyNames, TheSimulatorTakesEveryNameTheTableGivesIt) {
    // Rules with an empty simName have no simulator name and are skipped. Every other name must
    // parse into a key whose lookup in story focus returns that same rule, compared by address.
    for (const KeyRule& rule : KeyTable()) {
        if (*rule.simName == '\0')
            continue;
        SCOPED_TRACE(rule.simName);
        PlayerKey key;
        std::string why;
        ASSERT_TRUE(SimKeyOf(rule.simName, key, why)) << why;
        EXPECT_EQ(FindKeyRule(key, KeyFocus::Story), &rule);
    }
    PlayerKey key;
    std::string why;
    // An unknown name fails, and its message suggests the nearest known name, here Sp for Space.
    EXPECT_FALSE(SimKeyOf("Space", key, why));
    EXPECT_NE(why.find("did you mean 'Sp'?"), std::string::npos) << why;
}

// What moves the player from one state to another, besides the keys above.
TEST_F(KeyTableTest, StateTransitions) {
    using S = PlayerState;
    struct Row {
        PlayerState from;
        const char* what;
        std::function<void()> happens;
        PlayerState to;
    };
    // Keys are left out of these rows. Each happening is a call, a control or the clock, and only
    // the state right after it is compared.
    const std::vector<Row> rows = {
        {S::Idle, "Play", [&] { player->Play(); }, S::Playing},
        {S::Idle, "Play of a story that does not load", [&] { player->Play("nowhere.xml"); },
         S::Idle},
        {S::Idle, "the help runs out", [&] { Play(5000); }, S::Idle},
        {S::Playing, "the listener's pause", [&] { Control(PlayerControl::PauseResume); },
         S::Paused},
        {S::Playing, "a branch waiting for a key holds only the track", [&] { Play(2000); },
         S::Playing},
        {S::Playing, "the story's own die", [&] { Play(2000), Key("d"), Play(200); }, S::Idle},
        {S::Playing, "the track runs out", [&] { Play(2000), Key("y"), Play(9000); }, S::Idle},
        {S::Playing, "Abort", [&] { player->Abort(); }, S::Idle},
        {S::Playing, "Play again", [&] { player->Play(); }, S::Playing},
        {S::Paused, "the clock does not move it", [&] { Play(3000); }, S::Paused},
        {S::Paused, "Abort", [&] { player->Abort(); }, S::Idle},
        {S::HelpPlaying, "the help runs out", [&] { Play(5000); }, S::Playing},
        {S::HelpPlaying, "Abort", [&] { player->Abort(); }, S::Idle},
        {S::HelpPaused, "the help runs out", [&] { Play(5000); }, S::Paused},
        {S::HelpPaused, "a volume cue ends the help", [&] { Control(PlayerControl::VolumeUp); },
         S::Paused},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(PlayerStateName(row.from)) + ": " + row.what);
        // HelpPaused is the one state that Reach cannot build, so it is made here from Paused with
        // Help, and checked before the row runs.
        if (row.from == S::HelpPaused) {
            Reach(S::Paused);
            Control(PlayerControl::Help);
            ASSERT_EQ(player->State(), S::HelpPaused);
        } else {
            Reach(row.from);
        }
        // Only the resulting state is checked; the cues and words the happening causes are not
        // compared in this table.
        row.happens();
        EXPECT_EQ(player->State(), row.to);
    }
}

} // namespace
