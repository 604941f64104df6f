#include "AnswerWindow.h"

#include "ListeningPace.h"
#include "PlayerStory.h"
#include "StoryTime.h"

#include <algorithm>

void AnswerWindow::Note(const PlayerStory& story, bool wasOpen, int positionMs, long long nowMs) {
    if (!story.BranchOpen()) {
        Forget();
        return;
    }
    if (wasOpen || story.AwaitingInput())
        return;
    open = true;
    holding = false;
    openedAtMs = nowMs;
    // The window as the author wrote it; a tick that found it open late takes nothing from it.
    const int start = std::min(positionMs, FirstPositionAt(story.EventStart()));
    owedMs = std::max(0, FirstPositionAt(story.EventFinish()) - start);
}

long long AnswerWindow::DueMs(int moreTime) const {
    return openedAtMs + (static_cast<long long>(owedMs) * moreTime + 99) / 100;
}

bool AnswerWindow::ShouldHold(const PlayerStory& story, int positionMs, long long nowMs, int speed,
                              int moreTime) const {
    if (!open || (speed <= pace::kNormal && moreTime <= pace::kNormal))
        return false;
    // A key already taken is the answer: waiting on in silence would only delay it.
    if (!story.BranchOpen() || story.AwaitingInput() || !story.InputText().empty())
        return false;
    return StoryTimeOf(positionMs) >= story.EventFinish() && nowMs < DueMs(moreTime);
}

bool AnswerWindow::EndHold() {
    const bool was = holding;
    holding = false;
    return was;
}

void AnswerWindow::Moved(int fromMs, int toMs) {
    if (open)
        owedMs = std::max(0, owedMs + fromMs - toMs);
}
