/*
 * Says when a start was handed over, then plays the requested story as the chosen one.
 */
#include "StoryPlayer.h"

void StoryPlayer::StartRequested(const std::string& storyPath, bool alreadyOpen) {
    if (alreadyOpen)
        view.Say("Morvane is already open");
    if (storyPath.empty())
        return;
    chosenPath = storyPath;
    Play();
}
