#include "StoryPlayer.h"

#include "StoryTime.h"

#include <filesystem>
#include <iostream>

StoryPlayer::StoryPlayer(PlayerSetup setup, PlayerView& playerView)
    : view(playerView), clock(setup.clock),
      shelf(std::move(setup.appFolder), std::move(setup.listenerStories)),
      channels(std::move(setup.channels)),
      cues(std::move(setup.cueChannel), shelf.AppFolder(), playerView), volume(setup.settingsPath),
      pace(setup.settingsPath), fixedSpeed(setup.speed), moreTime(setup.moreTime),
      places(std::move(setup.stateFolder)) {
    story = setup.makeStory ? setup.makeStory(channels) : std::make_unique<PlayerStory>(&channels);
    story->Listen(this);
    cues.SetEndReport([this] { CueEnded(); });
    // The end of a sound that held the track may resume it: the story may move again.
    channels.SetAfterEndReport([this] { ArmExtraTick(); });
    ApplyVolume();
    device = setup.device;
    if (device) {
        device->SetHeardReport([this, living = alive](bool heard, const std::string& why) {
            if (*living)
                SoundHeard(heard, why);
        });
    }
    if (clock)
        clock->Start(kClockPeriodMs, [this] { ClockTick(); });
}

StoryPlayer::~StoryPlayer() {
    *alive = false;
    if (device)
        device->SetHeardReport({});
    // The story object must not reach the channels or the player while they are torn down.
    story->Listen(nullptr);
    story->Bind(nullptr);
}

void StoryPlayer::ArmExtraTick() {
    if (!clock)
        return;
    clock->NeedPeriod(PeriodNeeded());
    clock->ArmExtraTick(NextTickDueMs());
}

bool StoryPlayer::PeriodNeeded() {
    return state == PlayerState::Playing || cues.KeptCueDue() || places.Busy();
}

// ---------------------------------------------------------------------------------------------
// The chosen story and its preview.

void StoryPlayer::Choose(int index, bool byListener) {
    const ArmsTick arms{*this}; // a story held by an aux sound goes on
    const std::string path = shelf.PathAt(index);
    if (path.empty())
        return;
    chosenPath = path;
    chosenIndex = index;
    if (byListener) {
        PlayStoryPreview(index);
        view.Say(shelf.Name(static_cast<std::size_t>(index)));
    }
}

void StoryPlayer::PlayStoryPreview(int index) {
    const ArmsTick arms{*this};
    const std::string path = shelf.PathAt(index);
    if (path.empty())
        return;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string preview = folder + "ShortInfo.mp3";
    std::error_code error;
    // A story may have no preview; one that is there but cannot play would leave the line
    // silent.
    if (!channels.PlayAuxSound(preview, false) && std::filesystem::exists(preview, error))
        Beep();
    cues.SetKeptCueDue(HasKeptPlace(index));
}

bool StoryPlayer::HasKeptPlace(int index) {
    const std::string path = shelf.PathAt(index);
    if (!places.Enabled() || path.empty())
        return false;
    return places.Find(shelf.KeyOf(path), false).has_value();
}

void StoryPlayer::PlayWelcomeSound() {
    channels.PlayAuxSound(shelf.AppFolder() + "Welcome.mp3", false);
}

// ---------------------------------------------------------------------------------------------
// Play, Continue, Abort.

void StoryPlayer::Play(const std::string& path) {
    const ArmsTick arms{*this};
    StartStory(path, false);
}

void StoryPlayer::Continue(const std::string& path) {
    const ArmsTick arms{*this};
    StartStory(path, true);
}

void StoryPlayer::StartStory(const std::string& chosen, bool continuing) {
    StopHelp();
    StopChannels(true);
    cues.SetKeptCueDue(false);
    oldPlace.Drop();
    const std::string path = shelf.ResolveStoryPath(chosen);
    storyKey = shelf.KeyOf(path);
    if (fixedSpeed)
        speed = *fixedSpeed;
    else if (const std::optional<int> kept = places.FindSpeed(storyKey))
        speed = *kept;
    else
        speed = pace.LastSpeed(); // played for the first time: the speed last chosen
    const std::optional<KeptPlace> place = continuing ? places.Find(storyKey, true) : std::nullopt;
    const bool hadPlace = place || (!continuing && places.Find(storyKey, false));
    story->ForgetLastError();
    if (!story->Load(path)) {
        Beep(); // heard before the box: nothing will sound
        view.ShowMessage(kLoadFailedMessage, story->LastError());
        return;
    }
    state = PlayerState::Playing;
    ApplySpeed();
    // Play starts only the story whose path it took: the chosen one, when that is a line.
    storyIndexPlayed = shelf.IndexOf(chosen);
    view.ShowPlaying(true);
    passage.Restart();
    bool started = false;
    bool found = false;
    if (place) {
        started = story->ContinueAt(*place, found);
        if (!found)
            Beep(); // the script has changed: its beginning instead
    }
    if (!found)
        started = story->StartFirstChapter();
    if (!started) {
        // Nothing could ever sound: say why, and be idle rather than seem to play.
        StopChannels(true);
        Beep();
        view.ShowMessage(story->LastError(), "");
        return;
    }
    if (hadPlace && !continuing)
        oldPlace.Guard(*story);
    const std::string name = storyIndexPlayed >= 0
                                 ? shelf.Name(static_cast<std::size_t>(storyIndexPlayed))
                                 : std::string();
    view.Say(name.empty() ? "Playing" : "Playing " + name);
    NotePassage();
}

void StoryPlayer::Abort() {
    const bool wasPlaying = StoryActive(state);
    // While idle, Escape silences the welcome or a preview, and the cue due after it.
    const bool silences = wasPlaying || cues.KeptCueDue() || cues.Sounding() ||
                          channels.MediaPlayerAux().Mode() == ChannelMode::Playing;
    cues.SetKeptCueDue(false);
    Quit();
    cues.Stop();
    if (wasPlaying)
        view.Say("Stopped");
    else if (!silences)
        Beep(); // nothing to stop
}

void StoryPlayer::Quit() {
    const ArmsTick arms{*this};
    StopHelp();
    KeepPlace();
    StopChannels(true);
}

void StoryPlayer::StopChannels(bool byListener) {
    channels.StopAllChannels();
    GoIdle(byListener);
}

void StoryPlayer::GoIdle(bool byListener) {
    const bool wasPlaying = StoryActive(state);
    if (StoryHeld(state)) {
        heldChannels.clear();
        view.ShowPaused(false);
    }
    if (IsHelp(state))
        cues.Stop();
    state = PlayerState::Idle;
    oldPlace.Drop();
    answer.Forget();
    CancelSleep();
    ApplySpeed();
    passage.SetReplayUntil(std::nullopt);
    channels.HoldEndReports(false);
    view.ShowPlaying(false);
    if (wasPlaying && !byListener)
        view.Say("Story ended");
}

void StoryPlayer::KeepPlace() {
    if (StoryActive(state) && !oldPlace.Guarding() && !storyKey.empty() &&
        story->Chapter() != nullptr)
        places.Keep(storyKey, story->PlaceHere(passage.StartMs()));
}

void StoryPlayer::NotePlayed() {
    if (clock)
        oldPlace.NotePlayed(clock->NowMs(), kTickCapMs);
    else
        oldPlace.NoteTick(kClockPeriodMs);
}

// The box once a run; the words each time sound goes, and when it comes back.
void StoryPlayer::SoundHeard(bool heard, const std::string& why) {
    if (heard == !soundLost)
        return;
    soundLost = !heard;
    if (heard) {
        view.Say("Sound is back");
        return;
    }
    view.Say("No sound device");
    if (!noSoundBoxShown) {
        noSoundBoxShown = true;
        view.ShowMessage(kNoSoundMessage, why);
    }
}

void StoryPlayer::SayTrouble() {
    if (const std::optional<std::string> why = places.TakeFailure()) {
        view.ShowMessage(kPlacesNotKeptMessage, *why);
        view.Say("Places cannot be kept");
    }
}

// ---------------------------------------------------------------------------------------------
// What the story does beyond its sounds.

void StoryPlayer::KeyDisplayCleared() {
    view.ShowKey("");
}

// A reset before a load finds the player idle already; while a story plays, it is the story's
// own `die`: it has ended, and has no place left to continue.
void StoryPlayer::StoryStopped() {
    if (StoryActive(state)) {
        if (!storyKey.empty())
            places.Forget(storyKey);
        GoIdle(false);
        PlayCue(PlayerCue::Ended); // as a track that runs out
    }
    view.ShowKey("");
}

void StoryPlayer::StorySoundFailed() {
    Beep();
}

// ---------------------------------------------------------------------------------------------
// The clock.

// Only a playing main track moves the story: while it is paused (a branch waiting for a key,
// an aux sound, the listener's pause), stopped or unloaded, the story stands still and the
// time shown stays.
void StoryPlayer::ClockTick() {
    const ArmsTick arms{*this};
    SayTrouble();
    // The cue follows the preview, so that it is heard after the story's name and summary.
    if (cues.KeptCueDue() && !StoryActive(state) &&
        channels.MediaPlayerAux().Mode() != ChannelMode::Playing) {
        cues.SetKeptCueDue(false);
        PlayCue(PlayerCue::Kept);
    }
    if (StoryHeld(state))
        return;
    MediaChannel& track = channels.MediaPlayer();
    if (answer.Holding() && NowMs() >= AnswerDueMs())
        EndAnswerHold(); // the time to answer has passed: the window closes below, as usual
    if (track.Mode() == ChannelMode::Playing) {
        const int position = track.Position();
        const std::optional<int> replayUntil = passage.ReplayUntil();
        if (replayUntil && position >= *replayUntil && story->AwaitingInput()) {
            track.Pause(); // the replay has led up to the waiting branch again
            passage.SetReplayUntil(std::nullopt);
        }
        NotePlayed();
        const float seconds = StoryTimeOf(position);
        view.ShowTime(seconds);
        story->storyTime = seconds;
        if (clock != nullptr && answer.ShouldHold(*story, position, NowMs(), speed, MoreTime())) {
            track.Pause();
            answer.StartHold();
        } else {
            const bool wasOpen = story->BranchOpen();
            story->Tick();
            answer.Note(*story, wasOpen, position, NowMs());
            NotePassage();
        }
    }
    CheckStoryEnd();
    SleepTick();
}
