// The road of a key through the player: the key table says what it does in the player's state;
// this carries it out.
#include "StoryPlayer.h"

KeyResult StoryPlayer::Press(const PlayerKey& key, KeyFocus focus) {
    const ArmsTick arms{*this};
    KeyResult result;
    Do(ActionOf(FindKeyRule(key, focus), state), key, focus, result);
    return result;
}

void StoryPlayer::Do(KeyAction action, const PlayerKey& key, KeyFocus focus, KeyResult& result) {
    result.consumed = true;
    switch (action) {
    case KeyAction::Nothing:
        result.consumed = false;
        break;
    case KeyAction::Refuse:
        Beep();
        break;
    case KeyAction::Answer:
        // A character the story refuses goes on to the focused control, but the list takes
        // no typing.
        result.consumed = KeyPress(key.typed) || focus == KeyFocus::StoryList;
        break;
    case KeyAction::Play:
        Play();
        break;
    case KeyAction::Continue:
        Continue();
        break;
    case KeyAction::Abort:
        Abort();
        break;
    case KeyAction::Quit:
        result.quit = true;
        break;
    case KeyAction::Browse:
        Browse(key.name == "Up", result);
        break;
    case KeyAction::PauseResume:
        Control(PlayerControl::PauseResume);
        break;
    case KeyAction::Back:
        Control(PlayerControl::Back);
        break;
    case KeyAction::Forward:
        Control(PlayerControl::Forward);
        break;
    case KeyAction::VolumeUp:
        Control(PlayerControl::VolumeUp);
        break;
    case KeyAction::VolumeDown:
        Control(PlayerControl::VolumeDown);
        break;
    case KeyAction::Help:
        Control(PlayerControl::Help);
        break;
    case KeyAction::Faster:
        Control(PlayerControl::Faster);
        break;
    case KeyAction::Slower:
        Control(PlayerControl::Slower);
        break;
    case KeyAction::MoreTime:
        Control(PlayerControl::MoreTime);
        break;
    case KeyAction::SleepTimer:
        Control(PlayerControl::SleepTimer);
        break;
    case KeyAction::StopHelp:
        StopHelp(); // the listener was listening: the key does nothing else
        break;
    case KeyAction::SkipEvent:
        SkipEvent();
        break;
    case KeyAction::SkipToEventFinish:
        SkipToEventFinish();
        break;
    }
}

bool StoryPlayer::AtListEdge(bool up) const {
    const int last = static_cast<int>(shelf.Size()) - 1;
    // A list still being filled grows below its last line.
    return up ? chosenIndex <= 0 : chosenIndex >= last && shelf.ScanComplete();
}

bool StoryPlayer::KeyPress(const std::string& typed) {
    const ArmsTick arms{*this};
    if (typed == "\x1b") {
        Abort();
        return true;
    }
    // While idle the story object hears no keys: a story stopped while it waited for a key
    // would otherwise resume its track behind an idle window.
    if (!StoryActive(state)) {
        Beep();
        view.ShowKey("");
        return false;
    }
    ResumeForStory();
    const std::string text = KeyTextOf(typed);
    if (!story->TakeInput(text)) {
        Beep();
        view.ShowKey("");
        return false;
    }
    passage.SetReplayUntil(std::nullopt); // answered: the track goes on from where the replay stood
    EndAnswerHold();                      // answered: nothing is left to wait for
    view.ShowKey(text);
    if (!channels.PlayKeyPressSound())
        Beep();
    NotePassage();
    return true;
}

void StoryPlayer::SkipEvent() {
    const ArmsTick arms{*this};
    ResumeForStory();
    EndAnswerHold();
    answer.Forget();
    story->SkipEvent();
    NotePassage();
}

void StoryPlayer::SkipToEventFinish() {
    const ArmsTick arms{*this};
    ResumeForStory();
    EndAnswerHold();
    answer.Forget(); // for authors: straight to the finish, without the wait
    story->SkipToEventFinish();
    NotePassage();
}
