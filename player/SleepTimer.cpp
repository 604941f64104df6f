// The sleep timer: after so many minutes of the story playing, or at the end of the chapter,
// the sound fades out and the story pauses as F5 pauses it, its place kept.
#include "StoryPlayer.h"

namespace {

constexpr int kSleepSteps[] = {0, 15, 30, 45, 60, StoryPlayer::kSleepAtChapterEnd};
constexpr int kSleepStepCount = static_cast<int>(std::size(kSleepSteps));

} // namespace

int StoryPlayer::SleepSetting() const {
    return kSleepSteps[sleep.step];
}

void StoryPlayer::NextSleepTimer() {
    if (!StoryActive(state)) {
        Beep(); // nothing plays to sleep to
        return;
    }
    sleep.step = (sleep.step + 1) % kSleepStepCount;
    const int minutes = kSleepSteps[sleep.step];
    // Counted while the story plays: set while it is held, it starts as it goes on.
    const long long from = StoryHeld(state) ? heldSinceMs : NowMs();
    sleep.dueMs = from + std::max(0, minutes) * 60000LL;
    sleep.chapter = story->Chapter();
    ApplyVolume(); // a fade already under way is undone
    PlayCue(PlayerCue::Sleep);
    view.Say(minutes == 0  ? "Sleep timer off"
             : minutes > 0 ? "Sleep timer " + std::to_string(minutes) + " minutes"
                           : "Sleep timer at the end of this chapter");
}

void StoryPlayer::SleepTick() {
    if (sleep.step == 0 || state != PlayerState::Playing)
        return;
    if (SleepSetting() == kSleepAtChapterEnd) {
        // The chapter's own end is its fade: the next one is held at its start.
        if (story->Chapter() != sleep.chapter)
            FallAsleep();
        return;
    }
    const long long now = NowMs();
    if (now < sleep.dueMs)
        return;
    const long long left = sleep.dueMs + kSleepFadeMs - now;
    if (left <= 0) {
        FallAsleep();
        return;
    }
    const int level = static_cast<int>(volume.Percent() * left / kSleepFadeMs);
    for (MediaChannel* channel :
         {&channels.MediaPlayer(), &channels.MediaPlayerAux(), &channels.MediaPlayerStartEvent(),
          &channels.MediaPlayerEndEvent(), &channels.MediaPlayerKeyPress()})
        channel->SetVolume(level);
}

void StoryPlayer::FallAsleep() {
    Pause(false); // no cue: the listener may be asleep
    KeepPlace();
    sleep = {};
    ApplyVolume(); // held, so silent: the next key goes on at the listener's level
    view.Say("Paused by the sleep timer");
}

void StoryPlayer::CancelSleep() {
    if (sleep.step == 0)
        return;
    sleep = {};
    ApplyVolume();
}
