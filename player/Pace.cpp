// The listener's pace: the story's speed, the time to answer, which no speed shortens and more
// time to answer stretches, and the sleep timer.
#include "StoryPlayer.h"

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

// The time to answer: a track held at a timed branch's finish goes on, and the branch closes as
// usual.
void StoryPlayer::EndAnswerHold() {
    if (!answer.EndHold())
        return;
    MediaChannel& track = channels.MediaPlayer();
    if (track.Mode() == ChannelMode::Paused)
        track.Play();
}

// ---------------------------------------------------------------------------------------------
// The sleep timer: the sound fades out and the story pauses as F5 pauses it, its place kept.

void StoryPlayer::NextSleepTimer() {
    if (!StoryActive(state)) {
        Beep(); // nothing plays to sleep to
        return;
    }
    // Counted while the story plays: set while it is held, it starts as it goes on.
    const int setting = sleep.Next(StoryHeld(state) ? heldSinceMs : NowMs(), story->Chapter());
    ApplyVolume(); // a fade already under way is undone
    PlayCue(PlayerCue::Sleep);
    view.Say(SleepTimer::Words(setting));
}

void StoryPlayer::SleepTick() {
    if (state != PlayerState::Playing)
        return;
    const SleepTimer::Reading reading = sleep.Read(NowMs(), story->Chapter());
    if (reading.asleep)
        FallAsleep();
    else if (reading.levelPermille < 1000)
        SetStoryLevel(volume.Percent() * reading.levelPermille / 1000);
}

void StoryPlayer::SetStoryLevel(int percent) {
    for (MediaChannel* channel :
         {&channels.MediaPlayer(), &channels.MediaPlayerAux(), &channels.MediaPlayerStartEvent(),
          &channels.MediaPlayerEndEvent(), &channels.MediaPlayerKeyPress()})
        channel->SetVolume(percent);
}

void StoryPlayer::FallAsleep() {
    Pause(false); // no cue: the listener may be asleep
    KeepPlace();
    sleep.Cancel();
    ApplyVolume(); // held, so silent: the next key goes on at the listener's level
    view.Say("Paused by the sleep timer");
}

void StoryPlayer::CancelSleep() {
    if (!sleep.On())
        return;
    sleep.Cancel();
    ApplyVolume();
}
