#include "PlayerKeys.h"

#include "StoryPlayer.h"

std::string KeyTextOf(const std::string& typed) {
    if (typed == " ")
        return "Sp";
    if (typed == "\r")
        return "Cr";
    if (typed.size() == 1 && typed[0] >= 'a' && typed[0] <= 'z')
        return std::string(1, static_cast<char>(typed[0] - 'a' + 'A'));
    return typed;
}

bool StoryPlayer::KeyPress(const std::string& typed) {
    const TickMayMove moved{view};
    if (typed == "\x1b") {
        Abort();
        return true;
    }
    // While idle the story object hears no keys: a story stopped while it waited for a key
    // would otherwise resume its track behind an idle window.
    if (!playing) {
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
    replayUntilMs = -1; // answered: the track goes on from wherever the replay stood
    view.ShowKey(text);
    channels.PlayKeyPressSound();
    NotePassage();
    return true;
}

void StoryPlayer::SkipEvent() {
    const TickMayMove moved{view};
    ResumeForStory();
    story->SkipEvent();
    NotePassage();
}

void StoryPlayer::SkipToEventFinish() {
    const TickMayMove moved{view};
    ResumeForStory();
    story->SkipToEventFinish();
    NotePassage();
}
