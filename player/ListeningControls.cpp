#include "StoryPlayer.h"

#include "StoryTime.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <limits>

namespace {

const char* CueFile(PlayerCue cue) {
    switch (cue) {
    case PlayerCue::Beep:
        return "Cues/Beep.wav";
    case PlayerCue::Pause:
        return "Cues/Pause.wav";
    case PlayerCue::Resume:
        return "Cues/Resume.wav";
    case PlayerCue::Volume:
        return "Cues/Volume.wav";
    case PlayerCue::Ended:
        return "Cues/Ended.wav";
    case PlayerCue::Help:
        return "Help.mp3";
    case PlayerCue::Kept:
        return "Cues/Kept.wav";
    }
    return "";
}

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
    const TickMayMove moved{view};
    switch (control) {
    case PlayerControl::PauseResume:
        if (paused)
            Resume(true);
        else
            Pause(true);
        break;
    case PlayerControl::Back:
        Seek(-kSeekStepMs);
        break;
    case PlayerControl::Forward:
        Seek(kSeekStepMs);
        break;
    case PlayerControl::VolumeUp:
        StepVolume(kVolumeStep);
        break;
    case PlayerControl::VolumeDown:
        StepVolume(-kVolumeStep);
        break;
    case PlayerControl::Help:
        StartHelp();
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Pause: every channel that sounds holds where it stands, and the clock with it.

void StoryPlayer::Pause(bool withCue) {
    if (!playing || paused)
        return;
    pausedChannels.clear();
    for (MediaChannel* channel :
         {&channels.MediaPlayer(), &channels.MediaPlayerAux(), &channels.MediaPlayerStartEvent(),
          &channels.MediaPlayerEndEvent(), &channels.MediaPlayerKeyPress()}) {
        if (channel->Mode() == ChannelMode::Playing) {
            channel->Pause();
            pausedChannels.push_back(channel);
        }
    }
    // A sound that ended just before the pause must not resume the track behind it.
    channels.HoldEndReports(true);
    paused = true;
    view.ShowPaused(true);
    if (withCue)
        PlayCue(PlayerCue::Pause);
}

void StoryPlayer::Resume(bool withCue) {
    if (!paused)
        return;
    paused = false;
    for (MediaChannel* channel : pausedChannels) {
        if (channel->Mode() == ChannelMode::Paused)
            channel->Play();
    }
    pausedChannels.clear();
    channels.HoldEndReports(false);
    view.ShowPaused(false);
    if (withCue)
        PlayCue(PlayerCue::Resume);
}

// A key meant for the story, while paused, goes on first, as a listener who answers expects.
void StoryPlayer::ResumeForStory() {
    if (helpPlaying)
        StopHelp();
    Resume(false);
}

// ---------------------------------------------------------------------------------------------
// Back and Forward: never before the passage being heard began, never past the next event.

void StoryPlayer::Seek(int deltaMs) {
    if (!playing)
        return;
    ResumeForStory();
    MediaChannel& track = channels.MediaPlayer();
    const ChannelMode mode = track.Mode();
    if (channels.auxPausedStory || mode == ChannelMode::NoDevice) {
        Beep(); // the story is held by a sound of its own, or has no track to move
        return;
    }
    const int position = track.Position();
    if (story->AwaitingInput()) {
        // The track stands at a branch that waits for a key: replay what leads up to it, and
        // stand there again with the branch still open.
        const int standAt = replayUntilMs >= 0 ? replayUntilMs : position;
        const int target = deltaMs < 0 ? std::max(passageStartMs, position + deltaMs)
                                       : std::min(standAt, position + deltaMs);
        if (target == position || (deltaMs < 0) != (target < position)) {
            Beep();
            return;
        }
        track.SetPosition(target);
        if (target < standAt) {
            track.Play();
            replayUntilMs = standAt;
        } else {
            replayUntilMs = -1;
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
    const int target = deltaMs < 0 ? static_cast<int>(std::max<long long>(passageStartMs, wanted))
                                   : static_cast<int>(std::min<long long>(ceiling, wanted));
    if (target == position || (deltaMs < 0) != (target < position)) {
        Beep();
        return;
    }
    track.SetPosition(target);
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
    volume = std::clamp(volume + delta, 0, 100);
    ApplyVolume();
    volumeSetting.Save(volume, std::cerr);
    PlayCue(PlayerCue::Volume);
}

void StoryPlayer::ApplyVolume() {
    for (MediaChannel* channel :
         {&channels.MediaPlayer(), &channels.MediaPlayerAux(), &channels.MediaPlayerStartEvent(),
          &channels.MediaPlayerEndEvent(), &channels.MediaPlayerKeyPress(), cueChannel.get()}) {
        if (channel != nullptr)
            channel->SetVolume(volume);
    }
}

// ---------------------------------------------------------------------------------------------
// The spoken help: a story that plays waits for it; any key stops it.

void StoryPlayer::StartHelp() {
    if (helpPlaying) {
        StopHelp();
        return;
    }
    helpPausedStory = playing && !paused;
    Pause(false);
    PlayCue(PlayerCue::Help);
    helpPlaying = cueChannel && cueChannel->Mode() == ChannelMode::Playing;
    if (!helpPlaying && helpPausedStory) {
        helpPausedStory = false;
        Resume(false);
    }
}

void StoryPlayer::StopHelp() {
    if (!helpPlaying)
        return;
    helpPlaying = false;
    if (cueChannel && cueChannel->Mode() == ChannelMode::Playing)
        cueChannel->Stop();
    if (helpPausedStory) {
        helpPausedStory = false;
        Resume(false);
    }
}

bool StoryPlayer::StopHelpOnKey() {
    const TickMayMove moved{view};
    if (!helpPlaying)
        return false;
    StopHelp();
    return true;
}

void StoryPlayer::CueEnded() {
    const TickMayMove moved{view};
    if (helpPlaying && cueChannel->Mode() != ChannelMode::Playing) {
        helpPlaying = false;
        if (helpPausedStory) {
            helpPausedStory = false;
            Resume(false);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The cues: one at a time, each replacing the last.

void StoryPlayer::PlayCue(PlayerCue cue) {
    view.CuePlayed(cue, volume);
    bool started = false;
    const std::string path = appFolder + CueFile(cue);
    std::error_code error;
    if (cueChannel && std::filesystem::is_regular_file(path, error)) {
        if (helpPlaying && cue != PlayerCue::Help)
            StopHelp();
        try {
            started = cueChannel->Open(path) && cueChannel->Play();
        } catch (...) {
            started = false;
        }
    }
    if (!started && cue == PlayerCue::Beep)
        view.Bell();
}
