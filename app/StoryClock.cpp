#include "MainFormUnit.h"

#include "StoryTime.h"

// One step of the story clock. Only a playing main track moves the story: while it is paused
// (a branch waiting for a key, an aux sound), stopped or unloaded, the story stands still and
// the label keeps the last time shown.
void TMainForm::TimerClockTimer() {
    MediaChannel& track = channels.MediaPlayer();
    if (track.Mode() != ChannelMode::Playing)
        return;
    const float seconds = StoryTimeOf(track.Position());
    SetTimeCaption(QString::fromStdString(FormatStoryTime(seconds)));
    storyEngine.storyTime = seconds;
    storyEngine.Tick();
}
