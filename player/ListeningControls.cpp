#include "StoryPlayer.h"

#include "StoryTime.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The last whole millisecond at or before `seconds`, where the story time first reaches it.
int MillisecondsAt(float seconds) {
    const double ms = std::trunc(static_cast<double>(seconds) * 1000.0);
    if (!(ms >= 0))
        return 0;
    return ms >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                 : static_cast<int>(ms);
}

} // namespace

void StoryPlayer::Control(PlayerControl control) {
    const ArmsTick arms{*this};
    switch (control) {
    case PlayerControl::PauseResume:
        if (StoryHeld(state)) {
            StopHelp();
            Resume(true);
        } else {
            Pause(true);
        }
        break;
    case PlayerControl::Back:
        Seek(-kSeekStepMs);
        break;
    case PlayerControl::Forward:
        Seek(kSeekStepMs);
        break;
    case PlayerControl::VolumeUp:
        StepVolume(ListenerVolume::kStep);
        break;
    case PlayerControl::VolumeDown:
        StepVolume(-ListenerVolume::kStep);
        break;
    case PlayerControl::Help:
        StartHelp();
        break;
    case PlayerControl::Faster:
        StepSpeed(true);
        break;
    case PlayerControl::Slower:
        StepSpeed(false);
        break;
    case PlayerControl::MoreTime:
        NextMoreTime();
        break;
    case PlayerControl::SleepTimer:
        NextSleepTimer();
        break;
    case PlayerControl::Play:
        if (!StoryActive(state)) {
            if (CanPlay())
                Play();
        } else if (StoryHeld(state)) {
            StopHelp();
            Resume(true);
        }
        break;
    case PlayerControl::PlayPause:
        Control(StoryActive(state) ? PlayerControl::PauseResume : PlayerControl::Play);
        break;
    case PlayerControl::Pause:
        Pause(true);
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Pause: every channel that sounds holds where it stands, and the clock with it.

void StoryPlayer::HoldStory() {
    heldChannels.clear();
    for (MediaChannel* channel :
         {&channels.MediaPlayer(), &channels.MediaPlayerAux(), &channels.MediaPlayerStartEvent(),
          &channels.MediaPlayerEndEvent(), &channels.MediaPlayerKeyPress()}) {
        if (channel->Mode() == ChannelMode::Playing) {
            channel->Pause();
            channel->Hush(); // heard to stop with the key, not a buffer later
            heldChannels.push_back(channel);
        }
    }
    // A sound that ended just before the hold must not resume the track behind it.
    channels.HoldEndReports(true);
    heldSinceMs = NowMs();
    view.ShowPaused(true);
}

void StoryPlayer::ReleaseStory() {
    for (MediaChannel* channel : heldChannels) {
        if (channel->Mode() == ChannelMode::Paused)
            channel->Play();
    }
    heldChannels.clear();
    channels.HoldEndReports(false);
    view.ShowPaused(false);
    // Held time is not the listener's time to answer, nor time the story played.
    const long long held = NowMs() - heldSinceMs;
    answer.Postpone(held);
    sleep.Postpone(held);
}

void StoryPlayer::Pause(bool withCue) {
    if (state != PlayerState::Playing)
        return;
    HoldStory();
    state = PlayerState::Paused;
    if (withCue) {
        PlayCue(PlayerCue::Pause);
        view.Say("Paused");
    }
}

void StoryPlayer::Resume(bool withCue) {
    if (state != PlayerState::Paused)
        return;
    ReleaseStory();
    state = PlayerState::Playing;
    if (withCue) {
        PlayCue(PlayerCue::Resume);
        view.Say("Resumed");
    }
}

// A key meant for the story, while it is held, lets it go on first, as a listener who answers
// expects.
void StoryPlayer::ResumeForStory() {
    StopHelp();
    Resume(false);
}

// ---------------------------------------------------------------------------------------------
// Back and Forward: never before the passage being heard began, never past the next event.

void StoryPlayer::Seek(int deltaMs) {
    if (!StoryActive(state))
        return;
    ResumeForStory();
    MediaChannel& track = channels.MediaPlayer();
    if (answer.Holding()) {
        EndAnswerHold();
        if (deltaMs > 0) {
            answer.Close(); // Right ends the wait: the window closes at once
            return;
        }
    }
    const ChannelMode mode = track.Mode();
    if (channels.auxPausedStory || mode == ChannelMode::NoDevice) {
        Beep(); // the story is held by a sound of its own, or has no track to move
        return;
    }
    const int position = track.Position();
    if (story->AwaitingInput()) {
        // The track stands at a branch that waits for a key: replay what leads up to it, and
        // stand there again with the branch still open.
        const int standAt = passage.ReplayUntil().value_or(position);
        const int target = deltaMs < 0 ? std::max(passage.StartMs(), position + deltaMs)
                                       : std::min(standAt, position + deltaMs);
        if (target == position || (deltaMs < 0) != (target < position)) {
            Beep();
            return;
        }
        track.SetPosition(target);
        if (target < standAt) {
            track.Play();
            passage.SetReplayUntil(standAt);
        } else {
            passage.SetReplayUntil(std::nullopt);
        }
        view.ShowTime(StoryTimeOf(target));
        return;
    }
    int ceiling = track.Length() >= 0 ? track.Length() : std::numeric_limits<int>::max();
    if (story->Event() != nullptr) {
        // An open window may be moved through up to its finish, where it closes as usual.
        ceiling = std::min(ceiling, MillisecondsAt(story->BranchOpen() ? story->EventFinish()
                                                                       : story->EventStart()));
    }
    const long long wanted = static_cast<long long>(position) + deltaMs;
    const int target = deltaMs < 0
                           ? static_cast<int>(std::max<long long>(passage.StartMs(), wanted))
                           : static_cast<int>(std::min<long long>(ceiling, wanted));
    if (target == position || (deltaMs < 0) != (target < position)) {
        Beep();
        return;
    }
    track.SetPosition(target);
    answer.Moved(position, target);
    // A play from the very end would start the track over: there it has run out, as it would
    // have on its own.
    const bool atEnd = track.Length() >= 0 && target >= track.Length();
    if (mode != ChannelMode::Paused && !atEnd)
        track.Play();
    view.ShowTime(StoryTimeOf(target));
}

// ---------------------------------------------------------------------------------------------
// Volume: of everything the player plays, kept for the next run.

void StoryPlayer::StepVolume(int delta) {
    volume.Step(delta);
    ApplyVolume();
    PlayCue(PlayerCue::Volume);
    view.Say("Volume " + std::to_string(volume.Percent()) + " percent");
}

void StoryPlayer::ApplyVolume() {
    volume.Apply({&channels.MediaPlayer(), &channels.MediaPlayerAux(),
                  &channels.MediaPlayerStartEvent(), &channels.MediaPlayerEndEvent(),
                  &channels.MediaPlayerKeyPress(), cues.Channel()});
}

// ---------------------------------------------------------------------------------------------
// The spoken help: a story that plays waits for it; any key stops it.

void StoryPlayer::StartHelp() {
    if (IsHelp(state)) {
        StopHelp();
        return;
    }
    const PlayerState under = state;
    if (under == PlayerState::Playing)
        HoldStory();
    state = under == PlayerState::Idle      ? PlayerState::HelpIdle
            : under == PlayerState::Playing ? PlayerState::HelpPlaying
                                            : PlayerState::HelpPaused;
    PlayCue(PlayerCue::Help);
    if (!cues.Sounding())
        StopHelp(); // no help to hear: the story goes on as it was
}

void StoryPlayer::StopHelp() {
    if (!IsHelp(state))
        return;
    cues.Stop();
    const PlayerState was = state;
    state = UnderHelp(was);
    if (was == PlayerState::HelpPlaying)
        ReleaseStory();
}

void StoryPlayer::CueEnded() {
    const ArmsTick arms{*this};
    if (IsHelp(state) && !cues.Sounding())
        StopHelp();
}

// ---------------------------------------------------------------------------------------------
// The cues: one at a time, each replacing the last; any cue but the help ends the help.

void StoryPlayer::PlayCue(PlayerCue cue) {
    if (cue != PlayerCue::Help)
        StopHelp();
    cues.Play(cue, volume.Percent());
}

void StoryPlayer::Beep() {
    PlayCue(PlayerCue::Beep);
}
