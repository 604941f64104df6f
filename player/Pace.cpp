// The listener's pace: the story's speed, and the time to answer, which no speed shortens and
// more time to answer stretches.
#include "StoryPlayer.h"

#include "StoryTime.h"

#include <algorithm>

void StoryPlayer::StepSpeed(bool faster) {
    if (!StoryActive(state)) {
        Beep(); // the speed is a story's: none plays
        return;
    }
    const int next = faster ? pace::Faster(speed) : pace::Slower(speed);
    // At either end, or on a track that plays only as recorded.
    if (next == speed || !channels.MediaPlayer().SetSpeed(next / 100.0)) {
        Beep();
        return;
    }
    channels.MediaPlayerAux().SetSpeed(next / 100.0);
    speed = next;
    if (!fixedSpeed && !storyKey.empty()) {
        places.KeepSpeed(storyKey, speed);
        pace.SetLastSpeed(speed, volume.Percent());
    }
    PlayCue(PlayerCue::Speed);
    view.Say("Speed " + pace::Words(speed));
}

void StoryPlayer::ApplySpeed() {
    if (!StoryActive(state)) {
        channels.MediaPlayer().SetSpeed(1.0);
        channels.MediaPlayerAux().SetSpeed(1.0);
        return;
    }
    if (!channels.MediaPlayer().SetSpeed(speed / 100.0)) {
        speed = pace::kNormal; // a track that plays only as recorded: the kept speed stays kept
        channels.MediaPlayer().SetSpeed(1.0);
    }
    channels.MediaPlayerAux().SetSpeed(speed / 100.0);
}

void StoryPlayer::NextMoreTime() {
    const int next = pace::NextMoreTime(MoreTime());
    if (moreTime)
        moreTime = next;
    else
        pace.SetMoreTime(next, volume.Percent());
    PlayCue(PlayerCue::MoreTime);
    view.Say(next == pace::kNormal ? "More time to answer off"
                                   : "More time to answer " + pace::Words(next) + " times");
}

// ---------------------------------------------------------------------------------------------
// The time to answer. A timed branch's window is written in track time, so at 2x it would pass
// in half the wall time: the track holds at the finish until the window has lasted as long as
// at 1x (times more time to answer), then the branch closes as usual. At 1x with more time off
// nothing is held, and a waiting branch waits as it always has.

void StoryPlayer::NoteAnswerWindow(bool wasOpen, int position) {
    if (!story->BranchOpen()) {
        answer = {};
        return;
    }
    if (wasOpen || story->AwaitingInput())
        return;
    answer.open = true;
    answer.holding = false;
    answer.openedAtMs = NowMs();
    // The window as the author wrote it; a tick that found it open late takes nothing from it.
    const int start = std::min(position, FirstPositionAt(story->EventStart()));
    answer.owedMs = std::max(0, FirstPositionAt(story->EventFinish()) - start);
}

long long StoryPlayer::AnswerDueMs() const {
    return answer.openedAtMs + (static_cast<long long>(answer.owedMs) * MoreTime() + 99) / 100;
}

bool StoryPlayer::HoldsForAnswer(int position) const {
    if (!answer.open || clock == nullptr || (speed <= pace::kNormal && MoreTime() <= pace::kNormal))
        return false;
    // A key already taken is the answer: waiting on in silence would only delay it.
    if (!story->BranchOpen() || story->AwaitingInput() || !story->InputText().empty())
        return false;
    return StoryTimeOf(position) >= story->EventFinish() && NowMs() < AnswerDueMs();
}

void StoryPlayer::EndAnswerHold() {
    if (!answer.holding)
        return;
    answer.holding = false;
    MediaChannel& track = channels.MediaPlayer();
    if (track.Mode() == ChannelMode::Paused)
        track.Play();
}
