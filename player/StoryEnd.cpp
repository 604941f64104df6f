#include "StoryPlayer.h"

// The passage being heard began where the story last moved to another event or chapter: Back
// goes no further, so no question is heard again that can no longer be answered.
void StoryPlayer::NotePassage() {
    const MediaChannel& track = channels.MediaPlayer();
    const bool moved =
        passage.Note(*story, track.Mode() == ChannelMode::NoDevice ? 0 : track.Position());
    if (oldPlace.LetGo(*story, track) || moved)
        KeepPlace();
}

bool StoryPlayer::ShortSoundPlaying() {
    for (MediaChannel* channel :
         {&channels.MediaPlayerAux(), &channels.MediaPlayerStartEvent(),
          &channels.MediaPlayerEndEvent(), &channels.MediaPlayerKeyPress()}) {
        if (channel->Mode() == ChannelMode::Playing)
            return true;
    }
    return false;
}

// The story can move only while its track plays, or while it waits for a key or for a sound
// that will resume the track. A track that has stopped otherwise (run out, or a chapter that
// could not start) leaves nothing to wait for: say so, and be idle.
void StoryPlayer::CheckStoryEnd() {
    if (state != PlayerState::Playing || story->AwaitingInput())
        return;
    const ChannelMode mode = channels.MediaPlayer().Mode();
    if (mode == ChannelMode::Playing || mode == ChannelMode::Paused || ShortSoundPlaying())
        return;
    // Only a chapter that cannot start leaves a failure behind while a story plays.
    const std::string failure = story->LastError();
    StopChannels(false);
    if (failure.empty()) {
        places.Forget(storyKey); // it has ended: nothing to continue
        PlayCue(PlayerCue::Ended);
    } else {
        Beep(); // as for a first chapter that cannot start, heard before the box
        view.ShowMessage(failure, ""); // the place before the failure stays kept
    }
}
