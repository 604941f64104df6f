// Up and Down in the story list. The front end's list moves itself a line where it can; the
// player takes the moves it cannot make: at the list's edges, and below the last line found
// while the shelf's scan still fills the list, where a move waits for its line rather than be
// lost.
#include "StoryPlayer.h"

#include <algorithm>

void StoryPlayer::ScanStoriesInBackground(PostToMainThread post,
                                          std::function<void(std::size_t)> grown) {
    listMovesDue = 0;
    listMoveWaits = false;
    shelf.ScanInBackground(std::move(post), [this, grown = std::move(grown)](std::size_t first) {
        MoveWhenListed();
        if (grown)
            grown(first);
    });
}

void StoryPlayer::Browse(bool up, KeyResult& result) {
    const int last = static_cast<int>(shelf.Size()) - 1;
    if (listMoveWaits) {
        // Keys go on in the order they came: an Up takes back a Down still waiting.
        listMovesDue += up ? -1 : 1;
        if (listMovesDue == 0 && chosenIndex >= 0) {
            // Back on the line it stood on, which is said again.
            listMoveWaits = false;
            Choose(chosenIndex, true);
        }
        return;
    }
    if (!up && chosenIndex >= last && !shelf.ScanComplete()) {
        listMovesDue = 1;
        listMoveWaits = true;
        return;
    }
    // With one story the selection cannot move, so the list would play no preview.
    if (shelf.Size() == 1)
        Choose(0, true);
    else if (AtListEdge(up))
        Beep();
    else
        result.consumed = false;
}

// The moves are made at once when their line has come, or as far as they can go once the scan
// is complete (and a move past the last line beeps, as at the list's edge).
void StoryPlayer::MoveWhenListed() {
    if (!listMoveWaits)
        return;
    const int last = static_cast<int>(shelf.Size()) - 1;
    const int from = std::max(chosenIndex, 0); // the first line is chosen as it comes
    const int wanted = from + listMovesDue;
    if (wanted > last && !shelf.ScanComplete())
        return;
    listMovesDue = 0;
    listMoveWaits = false;
    if (last < 0) {
        Beep(); // the list is empty
        return;
    }
    Choose(std::clamp(wanted, 0, last), true);
    // With one story Up and Down replay its preview, as they do once the list is whole.
    if ((wanted < 0 || wanted > last) && last > 0)
        Beep();
}
