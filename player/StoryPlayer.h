#pragma once

#include "AnswerWindow.h"
#include "ListenerVolume.h"
#include "ListeningPace.h"
#include "OldPlaceGuard.h"
#include "Passage.h"
#include "PlaceKeeper.h"
#include "PlayerClock.h"
#include "PlayerCues.h"
#include "PlayerKeys.h"
#include "PlayerState.h"
#include "PlayerStory.h"
#include "PlayerView.h"
#include "Shelf.h"
#include "SleepTimer.h"
#include "SoundDevice.h"
#include "StoryChannels.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The listening controls, each a key that never reaches the story; also what a desktop's media
// keys and panel ask for.
enum class PlayerControl {
    PauseResume, // F5, Pause, the media play/pause key
    Back,        // Left: the track 5 s back, not before the passage began
    Forward,     // Right: the track 5 s on, not past the next event
    VolumeUp,    // Page Up
    VolumeDown,  // Page Down
    Help,        // F1: the spoken help
    Faster,      // Ctrl+Up: the story's speed a step up, with the pitch kept
    Slower,      // Ctrl+Down
    MoreTime,    // F2: more time to answer, the next setting
    SleepTimer,  // F3: the sleep timer, the next setting
    // What a desktop's media panel asks for. Play starts the chosen story while idle and goes
    // on from a pause; PlayPause pauses a story that plays, and otherwise plays; Pause only
    // pauses.
    Play,
    PlayPause,
    Pause,
};

// What the player is built from.
struct PlayerSetup {
    StoryChannels::Set channels;
    // The player's own cues and the spoken help; null plays none and rings the bell for a beep.
    std::unique_ptr<MediaChannel> cueChannel;
    // Calls the player's clock step; must outlive the player. Null: nobody ticks but the
    // caller, by ClockTick.
    PlayerClock* clock = nullptr;
    // The program folder, with a trailing "/": "Stories", "Welcome.mp3", "Help.mp3" and
    // "Cues" are found here.
    std::string appFolder;
    // The listener's own stories, with a trailing "/": listed after those below the program
    // folder's "Stories", by the same rules; made when missing. "": none.
    std::string listenerStories;
    // Where the volume is kept between runs; "" keeps it for this run only.
    std::string settingsPath;
    // Where each story's place is kept between runs; "" keeps none.
    std::string stateFolder;
    // Tells whether what plays is heard; must outlive the player. Null: always taken as heard.
    SoundDevice* device = nullptr;
    // The speed (in hundredths, 50..300) and more time to answer (100, 150, 200, 300) for this
    // run, neither read nor kept: the simulator's --speed and --more-time. Unset: the
    // listener's, read from and kept in the settings and the state folder.
    std::optional<int> speed;
    std::optional<int> moreTime;
    // Makes the story object bound to the channels; empty: a plain PlayerStory.
    std::function<std::unique_ptr<PlayerStory>(StoryChannels&)> makeStory;
};

// What a front end does with a key once the player has had it.
struct KeyResult {
    bool consumed = false; // the focused control must not get it
    bool quit = false;     // close the front end (which then calls Quit)
};

// The player, below any front end: the story list and its previews, Play, Continue and Abort,
// the keys (one table, PlayerKeys.h), the clock step, the listening controls, the cues and
// spoken help, the kept places, and a story's end. It owns the channels, the story object bound
// to them and the story list; a front end turns its platform's events into these calls and
// shows what the view is told.
//
// Everything runs on one thread, one call at a time; the channels' end reports and the clock's
// ticks must arrive through that thread's queue, after the running call has returned.
class StoryPlayer : private StoryEvents {
public:
    StoryPlayer(PlayerSetup setup, PlayerView& view);
    ~StoryPlayer() override;
    StoryPlayer(const StoryPlayer&) = delete;
    StoryPlayer& operator=(const StoryPlayer&) = delete;

    // ---- The story list (Shelf) and the chosen story.
    void ScanStories() { shelf.Scan(); }
    // `grown(first)` after each batch, as the shelf's; a Down that waited for the new lines has
    // moved the chosen line by then.
    void ScanStoriesInBackground(PostToMainThread post, std::function<void(std::size_t)> grown);
    bool ScanComplete() const { return shelf.ScanComplete(); }
    const VyConfigManager& Library() const { return shelf.Library(); }
    std::vector<std::string> StoryNames() const { return shelf.Names(); }
    std::string StoryName(std::size_t index) const { return shelf.Name(index); }
    // The list's line `index` becomes the chosen story, which Play and Continue take. Chosen by
    // the listener, its preview plays and its name is said; chosen by the program, neither.
    void Choose(int index, bool byListener);
    // The chosen story's script path (a front end may show it); "" before any.
    const std::string& ChosenPath() const { return chosenPath; }
    // The chosen story's line; -1 before any.
    int ChosenIndex() const { return chosenIndex; }
    // A story is chosen, or one plays: Play has something to start or to go on with.
    bool CanPlay() const { return Playing() || !chosenPath.empty(); }
    void SetChosenPath(std::string path) { chosenPath = std::move(path); }
    // The list's line of the story playing, or of the last one played; -1 before any, or when
    // its path was no line's.
    int StoryIndexPlayed() const { return storyIndexPlayed; }
    void PlayStoryPreview(int index);
    void PlayWelcomeSound();
    // True when the story of the list's line `index` has a kept place.
    bool HasKeptPlace(int index);
    // A chosen path that is not a file is taken as relative to the program folder.
    std::string ResolveStoryPath(const std::string& path) const {
        return shelf.ResolveStoryPath(path);
    }

    // ---- Playing.
    // Stops everything, loads the chosen story (or the one at `path`) and starts its first
    // chapter. A story that does not load, or whose first chapter cannot start, is reported in
    // the message box and leaves the player idle.
    void Play() { Play(chosenPath); }
    void Play(const std::string& path);
    // As Play, but from the story's kept place when it has one: its chapter starts, the event
    // current when it was left becomes current again, and the track plays from where that
    // passage began. A place the edited script no longer has starts the story from its
    // beginning, after the beep.
    void Continue() { Continue(chosenPath); }
    void Continue(const std::string& path);
    // A start of the program asked for the story at `storyPath` ("": none), which plays as Play
    // would. `alreadyOpen`: this player was open before, and a later start handed its request
    // here; that is said.
    void StartRequested(const std::string& storyPath, bool alreadyOpen);
    // Stops every channel, keeping the story's place; the story object keeps its state until
    // the next Play.
    void Abort();
    // Silence, as the front end closes: as Abort, without a word.
    void Quit();

    // ---- Keys.
    // One key, wherever the focus is: what it does is the key table's (PlayerKeys.h).
    KeyResult Press(const PlayerKey& key, KeyFocus focus);
    // One typed character as an answer to the story ("y", " ", "\r", ...); Escape aborts. While
    // idle it is refused with the beep. True when the story took it.
    bool KeyPress(const std::string& typed);
    void SkipEvent();
    void SkipToEventFinish();
    void Control(PlayerControl control);

    // ---- The clock.
    // One step of the story clock: every 100 ms, and when NextTickDueMs asks.
    void ClockTick();
    // Besides the 100 ms clock, one more tick when the current event's start, or an open timed
    // branch's finish, arrives on the track, or when the time to answer held at a finish has
    // passed: due in this many ms of wall time from now, read from the track's position and
    // speed, and never sooner than kTickFloorMs nor later than kTickCapMs (a position that
    // stands still, or a track that runs slow, then costs a few ticks, not a spin). None while
    // there is no such moment to wait for: idle, paused, the track not playing, a branch waiting
    // for a key, no current event, or one of a type that never acts. The clock is armed with it
    // after every call that may have moved it.
    std::optional<int> NextTickDueMs() const;
    // Whether the 100 ms clock is needed: while a story plays (the time shown, the story's own
    // steps, the sleep timer and its fade), while the cue of a kept place waits for the preview
    // to end, and while a place is being written, until a failure to write it has been said.
    // Idle or held, nothing else is due on it, and the clock is told so, to spare the front
    // end's wakes.
    bool PeriodNeeded();

    // ---- What the player is doing.
    PlayerState State() const { return state; }
    // A story is loaded and started (Abort enabled), whether it sounds or is held.
    bool Playing() const { return StoryActive(state); }
    // The story is held: paused by the listener, or for the spoken help.
    bool Paused() const { return StoryHeld(state); }
    bool HelpPlaying() const { return IsHelp(state); }
    int Volume() const { return volume.Percent(); }
    // The speed of the story playing (or last played), in hundredths: 150 is 1.5x.
    int Speed() const { return speed; }
    // More time to answer, in hundredths: 100 is off, 200 twice the time.
    int MoreTime() const { return moreTime.value_or(pace.MoreTime()); }
    // The track stands at a timed branch's finish, silent, until the time to answer has passed
    // in wall time: as long as the window would have lasted at 1x, times more time to answer.
    bool AnswerHeld() const { return answer.Holding(); }
    // The sleep timer's setting: 0 off, minutes, or kSleepAtChapterEnd.
    int SleepSetting() const { return sleep.Setting(); }

    StoryChannels& Channels() { return channels; }
    PlayerStory& Story() { return *story; }
    const PlayerStory& Story() const { return *story; }
    MediaChannel* CueChannel() { return cues.Channel(); }
    const std::string& AppFolder() const { return shelf.AppFolder(); }
    // Waits until every place asked to be kept is on disk.
    void FlushPlaces() { places.Flush(); }
    // The store the places are copied on to (a browser's storage) has refused them: the
    // listener is told as for a state folder that cannot be written.
    void PlacesNotCopied(const std::string& why) {
        places.CopyFailed(why);
        SayTrouble();
    }

    // The message box's text when a story does not load; its detail says why.
    static constexpr const char* kLoadFailedMessage = "Error:Story file could not be loaded.";
    static constexpr int kClockPeriodMs = 100;
    // How far the track moves for one Back or Forward.
    static constexpr int kSeekStepMs = 5000;
    static constexpr int kTickFloorMs = 5;
    static constexpr int kTickCapMs = 1000;
    // How long a new run from the beginning plays before the place left before it is let go.
    static constexpr int kOldPlaceKeptMs = OldPlaceGuard::kKeptMs;
    static constexpr const char* kNoSoundMessage =
        "No sound device: nothing can be heard. The player keeps trying, and says when sound is "
        "back.";
    static constexpr const char* kPlacesNotKeptMessage =
        "Places cannot be kept this time: stories will start from the beginning next time.";
    static constexpr int kSleepAtChapterEnd = SleepTimer::kAtChapterEnd;
    // How long the sound fades out once the sleep timer has run out, before the story pauses.
    static constexpr int kSleepFadeMs = SleepTimer::kFadeMs;
    static constexpr std::size_t kScanBatch = Shelf::kScanBatch;
    static std::string DefaultListenerStories() { return Shelf::DefaultListenerStories(); }

private:
    // StoryEvents: what the story does beyond its sounds.
    void KeyDisplayCleared() override;
    void StoryStopped() override;
    void StorySoundFailed() override;

    // Made first in every call that may move the next extra tick: as the call returns, the
    // clock is armed anew.
    struct ArmsTick {
        StoryPlayer& player;
        ~ArmsTick() { player.ArmExtraTick(); }
    };
    void ArmExtraTick();

    void Do(KeyAction action, const PlayerKey& key, KeyFocus focus, KeyResult& result);
    // The chosen line is the list's first (`up`) or last: the list cannot move that way.
    bool AtListEdge(bool up) const;
    // Up and Down in the list (ListMoves.cpp).
    void Browse(bool up, KeyResult& result);
    void MoveWhenListed();
    void StartStory(const std::string& chosen, bool continuing);
    // Stops every channel and goes idle. Not by the listener, the story has ended by itself.
    void StopChannels(bool byListener);
    void GoIdle(bool byListener);
    void KeepPlace();
    // The run under the old place's guard has played on to the present tick.
    void NotePlayed();
    // What could not be done on the way and was said only on stderr: now to the listener.
    void SayTrouble();
    // The sound device has become heard, or not.
    void SoundHeard(bool heard, const std::string& why);
    void PlayCue(PlayerCue cue);
    void CueEnded();
    void Beep();
    // Every story sound holds where it stands, and the clock with it; and back.
    void HoldStory();
    void ReleaseStory();
    void Pause(bool withCue);
    void Resume(bool withCue);
    // A key meant for the story, while it is held, lets it go on first.
    void ResumeForStory();
    void Seek(int deltaMs);
    void StepVolume(int delta);
    void ApplyVolume();
    void StartHelp();
    void StopHelp();
    // The speed and more time to answer.
    void StepSpeed(bool faster);
    // The story's speed on the main track and the aux channel (which plays the story's `play`
    // sounds); 1x for both while idle, for the previews and the welcome.
    void ApplySpeed();
    void NextMoreTime();
    // The time to answer: the track let go at a timed branch's finish.
    void EndAnswerHold();
    long long AnswerDueMs() const { return answer.DueMs(MoreTime()); }
    // The sleep timer.
    void NextSleepTimer();
    void SleepTick();
    void FallAsleep();
    void CancelSleep();
    // Every sound of the story at `percent` of the listener's level, for the sleep timer's fade.
    void SetStoryLevel(int percent);
    long long NowMs() const { return clock ? clock->NowMs() : 0; }
    // Notes where the passage being heard began, whenever the story moved to another event.
    void NotePassage();
    // Back to idle when the main track has stopped and nothing can move the story any more.
    void CheckStoryEnd();
    bool ShortSoundPlaying();

    PlayerView& view;
    PlayerClock* clock; // not owned
    Shelf shelf;
    StoryChannels channels;
    PlayerCues cues;
    std::unique_ptr<PlayerStory> story;
    ListenerVolume volume;
    ListenerPace pace;
    std::optional<int> fixedSpeed;
    std::optional<int> moreTime; // fixed for this run; else the listener's
    PlaceKeeper places;
    Passage passage;

    PlayerState state = PlayerState::Idle;
    // The channels a hold stopped, to be resumed from where each stood.
    std::vector<MediaChannel*> heldChannels;
    std::string chosenPath;
    int chosenIndex = -1;
    // Downs past the last line found while the list still fills, less the Ups after them:
    // moves that wait for their lines.
    int listMovesDue = 0;
    bool listMoveWaits = false;
    SoundDevice* device = nullptr;                              // not owned
    std::shared_ptr<bool> alive = std::make_shared<bool>(true); // for reports posted before the end
    bool soundLost = false;
    bool noSoundBoxShown = false;
    OldPlaceGuard oldPlace;
    std::string storyKey; // of the story playing, or last played
    int storyIndexPlayed = -1;
    int speed = pace::kNormal;
    long long heldSinceMs = 0; // wall time when the story was last held
    AnswerWindow answer;
    SleepTimer sleep;
};
