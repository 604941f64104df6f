#include "StoryPlayer.h"

#include "SplitLast.h"
#include "StoryTime.h"
#include "XdgFolder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace {

// A regular file, or a link to one; a folder does not count.
bool FileExists(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// The folder of a path, with its trailing "/"; "" for a bare name.
std::string FolderWithSlash(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

StoryPlayer::StoryPlayer(PlayerSetup setup, PlayerView& playerView)
    : view(playerView), appFolder(std::move(setup.appFolder)),
      listenerStories(std::move(setup.listenerStories)), channels(std::move(setup.channels), *this),
      cueChannel(std::move(setup.cueChannel)), volumeSetting(std::move(setup.settingsPath)),
      places(std::move(setup.stateFolder)) {
    story = setup.makeStory ? setup.makeStory(channels) : std::make_unique<PlayerStory>(&channels);
    if (cueChannel)
        cueChannel->SetEndReport([this] { CueEnded(); });
    // As StoryChannels routes them, and the end of a sound that held the track may resume it.
    for (MediaChannel* sound : {&channels.MediaPlayerAux(), &channels.MediaPlayerStartEvent(),
                                &channels.MediaPlayerEndEvent(), &channels.MediaPlayerKeyPress()}) {
        sound->SetEndReport([this] {
            const TickMayMove moved{view};
            channels.MediaPlayerAuxNotify();
        });
    }
    volume = volumeSetting.Load(std::cerr);
    ApplyVolume();
}

StoryPlayer::~StoryPlayer() {
    StopScan();
    // The story object must not reach the channels while it and they are torn down.
    story->Bind(nullptr);
}

std::vector<std::string> StoryPlayer::StoryRoots() const {
    std::vector<std::string> roots = {appFolder + "Stories/"};
    if (!listenerStories.empty())
        roots.push_back(listenerStories);
    return roots;
}

std::string StoryPlayer::DefaultListenerStories() {
    const std::string folder = XdgFolder("XDG_DATA_HOME", ".local/share");
    return folder.empty() ? folder : folder + "/Stories/";
}

// A story is named by the folder that holds its script.
std::vector<std::string> StoryPlayer::StoryNames() const {
    std::vector<std::string> names;
    names.reserve(library.entries.size());
    for (std::size_t i = 0; i < library.entries.size(); ++i)
        names.push_back(StoryName(i));
    return names;
}

std::string StoryPlayer::StoryName(std::size_t index) const {
    std::string rest = library.entries.at(index)->path;
    std::string folderName;
    SplitLast(rest, folderName, '/', true); // drops the file name
    SplitLast(rest, folderName, '/', true);
    return folderName;
}

void StoryPlayer::PlayStoryPreview(int index) {
    const TickMayMove moved{view}; // a story held by an aux sound goes on
    if (index < 0 || static_cast<std::size_t>(index) >= library.entries.size())
        return;
    channels.PlayAuxSound(FolderWithSlash(library.entries[index]->path) + "ShortInfo.mp3", false);
    keptCueDue = HasKeptPlace(index);
}

bool StoryPlayer::HasKeptPlace(int index) {
    if (!places.Enabled() || index < 0 || static_cast<std::size_t>(index) >= library.entries.size())
        return false;
    return places.Find(KeyOf(library.entries[index]->path), false).has_value();
}

std::string StoryPlayer::KeyOf(const std::string& scriptPath) const {
    const std::vector<std::string> roots = StoryRoots();
    return StoryKey(scriptPath, roots.data(), static_cast<int>(roots.size()));
}

void StoryPlayer::PlayWelcomeSound() {
    channels.PlayAuxSound(appFolder + "Welcome.mp3", false);
}

std::string StoryPlayer::ResolveStoryPath(const std::string& chosenPath) const {
    if (FileExists(chosenPath))
        return chosenPath;
    return appFolder + chosenPath;
}

void StoryPlayer::Play(const std::string& chosenPath) {
    const TickMayMove moved{view};
    StartStory(chosenPath, false);
}

void StoryPlayer::Continue(const std::string& chosenPath) {
    const TickMayMove moved{view};
    StartStory(chosenPath, true);
}

void StoryPlayer::StartStory(const std::string& chosenPath, bool continuing) {
    StopHelp();
    StopChannels();
    keptCueDue = false;
    const std::string path = ResolveStoryPath(chosenPath);
    storyKey = KeyOf(path);
    const std::optional<KeptPlace> place = continuing ? places.Find(storyKey, true) : std::nullopt;
    story->ForgetLastError();
    if (!story->Load(path)) {
        view.ShowMessage(kLoadFailedMessage, story->LastError());
        return;
    }
    playing = true;
    view.ShowPlaying(true);
    passageChapter = passageEvent = nullptr;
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
        StopChannels();
        view.ShowMessage(story->LastError(), "");
        return;
    }
    NotePassage();
}

void StoryPlayer::Abort() {
    const TickMayMove moved{view};
    StopHelp();
    KeepPlace();
    StopChannels();
}

void StoryPlayer::StopChannels() {
    stoppingHere = true;
    channels.StopAllChannels();
    stoppingHere = false;
}

void StoryPlayer::KeepPlace() {
    if (playing && !storyKey.empty() && story->Chapter() != nullptr)
        places.Keep(storyKey, story->PlaceHere(passageStartMs));
}

// Only a playing main track moves the story: while it is paused (a branch waiting for a key,
// an aux sound, the listener's pause), stopped or unloaded, the story stands still and the
// time shown stays.
void StoryPlayer::ClockTick() {
    const TickMayMove moved{view};
    // The cue follows the preview, so that it is heard after the story's name and summary.
    if (keptCueDue && !playing && channels.MediaPlayerAux().Mode() != ChannelMode::Playing) {
        keptCueDue = false;
        PlayCue(PlayerCue::Kept);
    }
    if (paused)
        return;
    MediaChannel& track = channels.MediaPlayer();
    if (track.Mode() == ChannelMode::Playing) {
        const int position = track.Position();
        if (replayUntilMs >= 0 && position >= replayUntilMs && story->AwaitingInput()) {
            track.Pause(); // the replay has led up to the waiting branch again
            replayUntilMs = -1;
        }
        const float seconds = StoryTimeOf(position);
        view.ShowTime(seconds);
        story->storyTime = seconds;
        story->Tick();
        NotePassage();
    }
    CheckStoryEnd();
}

void StoryPlayer::ShowIdleButtons() {
    // Stopped by the story itself (a die): it has ended, and has no place left to continue.
    if (playing && !stoppingHere && !storyKey.empty())
        places.Forget(storyKey);
    playing = false;
    if (paused) {
        paused = false;
        pausedChannels.clear();
        view.ShowPaused(false);
    }
    replayUntilMs = -1;
    channels.HoldEndReports(false);
    view.ShowPlaying(false);
}

void StoryPlayer::ClearKeyDisplay() {
    view.ShowKey("");
}

void StoryPlayer::Beep() {
    PlayCue(PlayerCue::Beep);
}
