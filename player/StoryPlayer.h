#pragma once

#include "PlaceKeeper.h"
#include "PlayerStory.h"
#include "PlayerView.h"
#include "StoryChannels.h"
#include "VolumeSetting.h"
#include "VyConfigManager.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The listening controls, each a key that never reaches the story.
enum class PlayerControl {
    PauseResume, // F5, Pause, the media play/pause key
    Back,        // Left: the track 5 s back, not before the passage began
    Forward,     // Right: the track 5 s on, not past the next event
    VolumeUp,    // Page Up
    VolumeDown,  // Page Down
    Help,        // F1: the spoken help
};

// What the player is built from.
struct PlayerSetup {
    StoryChannels::Set channels;
    // The player's own cues and the spoken help; null plays none and rings the bell for a beep.
    std::unique_ptr<MediaChannel> cueChannel;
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
    // Makes the story object bound to the channels; empty: a plain PlayerStory.
    std::function<std::unique_ptr<PlayerStory>(StoryChannels&)> makeStory;
};

// The player's own logic, below any window: the story list and its previews, Play and Abort,
// the keys handed to the story, the 100 ms clock step, the listening controls, and a story
// that can no longer move going back to idle. It owns the channels, the story object bound to
// them and the story library; the view only shows what it reports.
//
// Everything runs on one thread, one call at a time; the channels' end reports must arrive
// through that thread's queue, after the running call has returned.
class StoryPlayer : private ChannelWindow {
public:
    StoryPlayer(PlayerSetup setup, PlayerView& view);
    ~StoryPlayer() override;
    StoryPlayer(const StoryPlayer&) = delete;
    StoryPlayer& operator=(const StoryPlayer&) = delete;

    // The story list: the scripts found below the program folder's "Stories", then those below
    // the listener's own folder, each named by its folder. A story in both is listed twice.
    void ScanStories();
    // The same list, scanned on a thread of its own so that a large library keeps nobody
    // waiting. The library is emptied now and grows on this thread, through `post`: the first
    // story as soon as it is found, then batches of at most kScanBatch. After each batch
    // `grown(first)` is called with the index of its first entry. Another scan, and the player's
    // end, abandon one in progress.
    void ScanStoriesInBackground(PostToMainThread post, std::function<void(std::size_t)> grown);
    // False while a background scan has more to deliver.
    bool ScanComplete() const { return scanComplete; }
    const VyConfigManager& Library() const { return library; }
    std::vector<std::string> StoryNames() const;
    std::string StoryName(std::size_t index) const;
    void PlayStoryPreview(int index);
    void PlayWelcomeSound();

    // A chosen path that is not a file is taken as relative to the program folder.
    std::string ResolveStoryPath(const std::string& chosenPath) const;
    // Stops everything, loads the story and starts its first chapter. A story that does not
    // load, or whose first chapter cannot start, is reported in the message box and leaves the
    // player idle.
    void Play(const std::string& chosenPath);
    // As Play, but from the story's kept place when it has one: its chapter starts, the event
    // current when it was left becomes current again, and the track plays from where that
    // passage began. A place the edited script no longer has starts the story from its
    // beginning, after the beep.
    void Continue(const std::string& chosenPath);
    // True when the story of the list's line `index` has a kept place.
    bool HasKeptPlace(int index);
    // Waits until every place asked to be kept is on disk.
    void FlushPlaces() { places.Flush(); }
    // Stops every channel; the story object keeps its state until the next Play.
    void Abort();
    // One typed character as the keyboard makes it ("y", " ", "\r", "\x1b", ...). Escape
    // aborts; anything else becomes a key text for the story. True when the key was taken.
    bool KeyPress(const std::string& typed);
    void SkipEvent();
    void SkipToEventFinish();
    void Control(PlayerControl control);
    // Any key stops the spoken help; true when it was playing and this key stopped it.
    bool StopHelpOnKey();
    // One step of the story clock; call every 100 ms, and when NextTickDueMs asks.
    void ClockTick();
    // Besides the 100 ms clock, one more tick when the current event's start, or an open timed
    // branch's finish, arrives on the track: due in this many ms from now, read from the track's
    // position, and never sooner than kTickFloorMs nor later than kTickCapMs (a position that
    // stands still, or a track that runs slow, then costs a few ticks, not a spin). None while
    // there is no such moment to wait for: idle, paused, the track not playing, a branch waiting
    // for a key, no current event, or one of a type that never acts. The view hears
    // NextTickChanged after every call that may have changed it.
    std::optional<int> NextTickDueMs() const;
    // Silence, as when the window closes: as Abort.
    void StopAll() { Abort(); }

    bool Playing() const { return playing; }
    bool Paused() const { return paused; }
    bool HelpPlaying() const { return helpPlaying; }
    int Volume() const { return volume; }

    StoryChannels& Channels() { return channels; }
    PlayerStory& Story() { return *story; }
    const PlayerStory& Story() const { return *story; }
    MediaChannel* CueChannel() { return cueChannel.get(); }
    const std::string& AppFolder() const { return appFolder; }

    // The message box's text when a story does not load; its detail says why.
    static constexpr const char* kLoadFailedMessage = "Error:Story file could not be loaded.";
    // How far the track moves for one Back or Forward.
    static constexpr int kSeekStepMs = 5000;
    static constexpr int kVolumeStep = 10;
    static constexpr int kTickFloorMs = 5;
    static constexpr int kTickCapMs = 1000;
    // The most stories one batch of a background scan adds to the list.
    static constexpr std::size_t kScanBatch = 1000;

    // $XDG_DATA_HOME/morvane/Stories/, or ~/.local/share/morvane/Stories/; "" when neither is
    // set.
    static std::string DefaultListenerStories();

private:
    // ChannelWindow: what the channel functions do to the window.
    void ShowIdleButtons() override;
    void ClearKeyDisplay() override;
    void Beep() override;

    // Made first in every call that may move the next extra tick: as the call returns, the
    // view hears that it may have moved.
    struct TickMayMove {
        PlayerView& view;
        ~TickMayMove() { view.NextTickChanged(); }
    };

    void StartStory(const std::string& chosenPath, bool continuing);
    struct Scan;
    // The story folders scanned into `into`, in the list's order.
    static void ScanStoryFolders(VyConfigManager& into, const std::string& appFolder,
                                 const std::string& listenerStories);
    // The folders a story's key is taken below.
    std::vector<std::string> StoryRoots() const;
    void TakeScanned(Scan& from);
    void StopScan();
    // Stops every channel, as the player itself and not the story.
    void StopChannels();
    std::string KeyOf(const std::string& scriptPath) const;
    void KeepPlace();
    void PlayCue(PlayerCue cue);
    void CueEnded();
    void Pause(bool withCue);
    void Resume(bool withCue);
    void ResumeForStory();
    void Seek(int deltaMs);
    void StepVolume(int delta);
    void ApplyVolume();
    void StartHelp();
    void StopHelp();
    // Notes where the passage being heard began, whenever the story moved to another event.
    void NotePassage();
    // Back to idle when the main track has stopped and nothing can move the story any more.
    void CheckStoryEnd();
    bool ShortSoundPlaying();

    PlayerView& view;
    std::string appFolder;
    std::string listenerStories;
    StoryChannels channels;
    std::unique_ptr<MediaChannel> cueChannel;
    std::unique_ptr<PlayerStory> story;
    VyConfigManager library;
    std::shared_ptr<Scan> scan; // the background scan in progress; its thread holds it too
    std::thread scanThread;
    bool scanComplete = true;
    std::function<void(std::size_t)> scanGrown;
    VolumeSetting volumeSetting;
    PlaceKeeper places;
    std::string storyKey;      // of the story playing, or last played
    bool stoppingHere = false; // the player stops the channels, not the story's die
    bool keptCueDue = false;   // after the preview of a story with a kept place

    bool playing = false; // a story plays (Abort enabled)
    bool paused = false;
    // The channels the pause stopped, to be resumed from where each stood.
    std::vector<MediaChannel*> pausedChannels;
    bool helpPlaying = false;
    bool helpPausedStory = false;
    int volume = 100; // percent of full scale
    // Where the passage being heard began on the track (ms), and the place it was noted at.
    int passageStartMs = 0;
    const void* passageChapter = nullptr;
    const void* passageEvent = nullptr;
    bool passageBranchOpen = false; // the story's branch was open when the passage was noted
    // A Back at a waiting branch replays up to here, then pauses the track again; -1: none.
    int replayUntilMs = -1;
};
