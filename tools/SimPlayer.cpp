/*
 * Runs the real StoryPlayer against simulated time and channels, and records each output operation
 * on a timeline. The View and Story subclasses intercept what the player shows and does. Rig owns
 * the simulated time, the view and the player, and keeps references to the player's channels and
 * story. WatchTime wraps each clock tick, device step and end-report delivery. Around each tick,
 * ClockTick compares the story's state before and after, logs what changed, and fires
 * onEventChanged and onBranchOpened. Run advances time until a cut, a rest that Rested classifies,
 * or the time limit; StateKey fingerprints the state for loop detection.
 */
#include "SimPlayer.h"

#include "AudioFile.h"
#include "PlayerKeys.h"
#include "ScriptValues.h"
#include "ScriptVocabulary.h"
#include "SimulatedTime.h"
#include "StoryChannels.h"
#include "StoryPlayer.h"
#include "StoryTime.h"
#include "ToolText.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <tinyxml.h>

namespace {

// The only event types Rested accepts as acting; a current event of any other type is reported as
// a stall.
bool IsEventType(const std::string& type) {
    return type == vocab::savepoint || type == vocab::branch || type == vocab::marker;
}

} // namespace

// What the window would show, as lines of the timeline where a listener would hear something.
class SimPlayer::View : public PlayerView {
public:
    // Only paused and resumed states, messages, some cues and some spoken words reach the
    // timeline; time, bell and play state are dropped.
    explicit View(SimPlayer& owner) : player(owner) {}
    void ShowPlaying(bool) override {}
    // The player shows an accepted key and plays the key-press sound together.
    void ShowKey(const std::string& keyText) override {
        if (!keyText.empty())
            player.Log("PlayKeyPressSound()");
    }
    void ShowTime(float) override {}
    void ShowPaused(bool paused) override { player.Log(paused ? "paused" : "resumed"); }
    // Only the load-failed flag is kept; Start reads it to return false and logs the reason from
    // the story.
    void ShowMessage(const std::string& text, const std::string& detail) override {
        if (text == StoryPlayer::kLoadFailedMessage) {
            loadFailed = true;
            return; // Play says why
        }
        player.Log("message: " + text + (detail.empty() ? "" : " (" + detail + ")"));
    }
    void Bell() override {}
    void CuePlayed(PlayerCue cue, int volume) override {
        switch (cue) {
        case PlayerCue::Beep:
            player.Log("beep");
            break;
        case PlayerCue::Pause:
        case PlayerCue::Resume:
            break; // shown as paused and resumed
        case PlayerCue::Volume:
            player.Log("volume " + std::to_string(volume) + " %");
            break;
        case PlayerCue::Ended:
            player.Log("the story has ended: back to idle");
            break;
        case PlayerCue::Help:
            player.Log("the spoken help plays");
            break;
        case PlayerCue::Kept:
            player.Log("the story has a kept place: Ctrl+Enter continues it");
            break;
        case PlayerCue::Speed:
        case PlayerCue::MoreTime:
        case PlayerCue::Sleep:
            break; // shown with the words said
        }
    }
    // Only these announcements are logged; CuePlayed skips the matching cues so each shows once.
    void Say(const std::string& words) override {
        if (words.starts_with("Speed") || words.starts_with("More time") ||
            words.starts_with("Sleep timer") || words.starts_with("Paused by")) {
            player.Log(words);
        }
    }
    bool loadFailed = false;

private:
    SimPlayer& player;
};

// The player's story object, each output operation shown on the timeline before it runs.
class SimPlayer::Story : public PlayerStory {
public:
    // The using-declarations below make the base's protected story state public, so SimPlayer can
    // read and compare it.
    Story(SimPlayer& owner, StoryChannels& bound) : PlayerStory(&bound), player(owner) {}

    using AudioClassStoryT::awaitingInput;
    using AudioClassStoryT::branchOpen;
    using AudioClassStoryT::chapterNode;
    using AudioClassStoryT::eventFinish;
    using AudioClassStoryT::eventNode;
    using AudioClassStoryT::eventStart;
    using AudioClassStoryT::eventType;
    using AudioClassStoryT::inputText;
    using AudioClassStoryT::savedEventNode;
    using AudioClassStoryT::storyNode;

    std::string folder;   // shown paths are relative to it
    bool loading = false; // StopPlayback during Load is the reset, not the story stopping
    bool lastOpenFailed = false;
    const TiXmlElement* stoppedAt = nullptr; // the event current when the story stopped itself

protected:
    // lastOpenFailed lets Rested tell a chapter whose audio failed to open from one that merely
    // ended.
    bool OpenStoryTrack(std::string path) override {
        const bool opened = PlayerStory::OpenStoryTrack(path);
        lastOpenFailed = !opened;
        player.Log("OpenStoryTrack(" + Shown(path) + ") -> " + (opened ? "true" : "false"));
        return opened;
    }
    bool SeekStoryTrack(float seconds) override {
        player.Log("SeekStoryTrack(" + SecondsText(seconds) + ")");
        return PlayerStory::SeekStoryTrack(seconds);
    }
    // Playing again clears the stop and abort marks, so a story that resumes after a stop is not
    // reported as stopped.
    bool PlayStoryTrack(bool play) override {
        player.Log(play ? "PlayStoryTrack(true)" : "PlayStoryTrack(false)");
        if (play) {
            player.storyStoppedItself = false;
            player.aborted = false;
        }
        return PlayerStory::PlayStoryTrack(play);
    }
    void ClearKeyDisplay() override {
        player.Log("ClearKeyDisplay()");
        PlayerStory::ClearKeyDisplay();
    }
    bool PlayAuxSound(std::string path, bool pauseStory) override {
        // The line is placed at the position from before the call, so it comes ahead of whatever
        // the call itself logs.
        const std::size_t at = player.timeline.size();
        const bool played = PlayerStory::PlayAuxSound(path, pauseStory);
        player.LogAt(at, "PlayAuxSound(" + Shown(path) + (pauseStory ? ", true" : ", false") +
                             ") -> " + (played ? "true" : "false"));
        return played;
    }
    bool OpenStartSound(std::string path) override {
        return Opened("OpenStartSound", path, PlayerStory::OpenStartSound(path));
    }
    bool OpenEndSound(std::string path) override {
        return Opened("OpenEndSound", path, PlayerStory::OpenEndSound(path));
    }
    bool OpenKeyPressSound(std::string path) override {
        return Opened("OpenKeyPressSound", path, PlayerStory::OpenKeyPressSound(path));
    }
    void PlayStartSound() override {
        player.Log("PlayStartSound()");
        PlayerStory::PlayStartSound();
    }
    void PlayEndSound() override {
        player.Log("PlayEndSound()");
        PlayerStory::PlayEndSound();
    }
    void PlayKeyPressSound() override {
        player.Log("PlayKeyPressSound()");
        PlayerStory::PlayKeyPressSound();
    }
    // stoppedAt is the event ClockTick set for the tick in progress; a stop outside a tick records
    // null.
    void StopPlayback() override {
        player.Log("StopPlayback()");
        if (!loading) {
            player.storyStoppedItself = true;
            stoppedAt = player.tickEvent;
        }
        PlayerStory::StopPlayback();
    }

private:
    bool Opened(const char* operation, const std::string& path, bool opened) {
        player.Log(std::string(operation) + "(" + Shown(path) + ") -> " +
                   (opened ? "true" : "false"));
        return opened;
    }
    // Strips the script's folder and slash from the start of a path; with an empty folder, paths
    // show unchanged.
    std::string Shown(const std::string& path) const {
        const std::string prefix = folder.empty() ? "" : folder + "/";
        return !prefix.empty() && path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path;
    }

    SimPlayer& player;
};

// Members are built in declaration order, so time exists before Setup asks it for channels and the
// clock while the player is constructed. The channels and story references are taken from the
// player once it exists.
struct SimPlayer::Rig {
    Rig(SimPlayer& owner, const std::string& appFolder)
        : view(owner), player(Setup(owner, appFolder), view), channels(player.Channels()),
          story(static_cast<Story&>(player.Story())) {
        time.SetShortSoundPlaying([this] { return ShortSoundPlaying(); });
    }

    // makeStory makes the player create the logging Story subclass, which the Rig constructor then
    // reaches through a static_cast.
    PlayerSetup Setup(SimPlayer& owner, const std::string& appFolder) {
        SimulatedChannels made = time.NewChannels(true);
        PlayerSetup setup;
        setup.channels = std::move(made.set);
        setup.cueChannel = std::move(made.cue);
        setup.clock = &time.Clock();
        setup.appFolder = appFolder;
        setup.stateFolder = owner.settings.stateFolder;
        setup.speed = owner.settings.speed;
        setup.moreTime = owner.settings.moreTime;
        setup.makeStory = [&owner](StoryChannels& bound) {
            return std::make_unique<Story>(owner, bound);
        };
        return setup;
    }

    SimulatedTime time;
    View view;
    StoryPlayer player;
    StoryChannels& channels;
    Story& story;

    // True while the aux, start, end, key-press or cue channel plays; Rested uses it to wait for
    // the end report that resumes a paused track.
    bool ShortSoundPlaying() {
        for (MediaChannel* channel : {&channels.MediaPlayerAux(), &channels.MediaPlayerStartEvent(),
                                      &channels.MediaPlayerEndEvent(),
                                      &channels.MediaPlayerKeyPress(), player.CueChannel()}) {
            if (channel->Mode() == ChannelMode::Playing) {
                return true;
            }
        }
        return false;
    }
};

SimPlayer::SimPlayer(Settings chosen)
    : settings(std::move(chosen)), rig(new Rig(*this, settings.appFolder)) {
    // Copies, so the lookup lambda below does not depend on settings once built.
    const std::map<std::string, double> lengths = settings.lengths;
    const double unknown = settings.unknownSeconds;
    rig->time.Audio().SetLengthLookup(
        [lengths, unknown](const std::string& path) -> std::optional<int> {
            // What the player's channels refuse unread does not open, whatever length was set.
            if (!ChannelRefusal(path).empty()) {
                return std::nullopt;
            }
            // Backslashes are turned into slashes before matching. A path matches when equal or
            // when it ends with the entry right after a '/'. With an entry "sounds\intro.mp3" of
            // 3.5 s, "story/sounds/intro.mp3" gets 3500 ms, but "story/xsounds/intro.mp3" does not
            // match.
            for (const auto& [file, seconds] : lengths) {
                std::string written = file;
                std::replace(written.begin(), written.end(), '\\', '/');
                if (path == written ||
                    (path.size() > written.size() &&
                     path.compare(path.size() - written.size(), written.size(), written) == 0 &&
                     path[path.size() - written.size() - 1] == '/')) {
                    return static_cast<int>(std::lround(seconds * 1000));
                }
            }
            // Unlisted files use their measured length, or unknownSeconds when it cannot be
            // measured.
            const std::optional<double> measured = AudioFileSeconds(path);
            return static_cast<int>(std::lround((measured ? *measured : unknown) * 1000));
        });
    WatchTime();
}

// The end of a run is the window closing: the place is kept as it would be there.
SimPlayer::~SimPlayer() {
    rig->player.Quit();
}

// Appends at the end of the timeline.
void SimPlayer::Log(std::string text) {
    LogAt(timeline.size(), std::move(text));
}

// Inserts at index `at`, so a line can go before the lines logged while its operation ran. Each
// entry keeps the wall ms, the story time and the current indent.
void SimPlayer::LogAt(std::size_t at, std::string text) {
    if (!settings.keepTimeline) {
        return;
    }
    timeline.insert(timeline.begin() + static_cast<std::ptrdiff_t>(at),
                    {WallMs(), rig->story.storyTime, indent + text});
}

std::string SimPlayer::LoadError() const {
    return rig->story.LastError();
}

const TiXmlElement* SimPlayer::CurrentChapter() const {
    return rig->story.chapterNode;
}

const TiXmlElement* SimPlayer::CurrentEvent() const {
    return rig->story.eventNode;
}

bool SimPlayer::Play(const std::string& scriptPath) {
    return Start(scriptPath, false);
}

bool SimPlayer::Continue(const std::string& scriptPath) {
    return Start(scriptPath, true);
}

// Lines logged during the player's load are indented under the Play or Continue line.
bool SimPlayer::Start(const std::string& scriptPath, bool continuing) {
    Story& story = rig->story;
    Log((continuing ? "Continue " : "Play ") + scriptPath);
    indent = "  ";
    story.folder = FolderOf(scriptPath);
    story.loading = true; // only Load's reset stops the track during Play
    rig->view.loadFailed = false;
    if (continuing)
        rig->player.Continue(scriptPath);
    else
        rig->player.Play(scriptPath);
    story.loading = false;
    indent = "";
    if (rig->view.loadFailed) {
        Log("load failed: " + story.LastError());
        return false;
    }
    // The first chapter and event are reported once, since no tick has moved the story yet.
    if (onEventChanged) {
        onEventChanged();
    }
    return true;
}

// The text is captured by copy; the key is typed when simulated time reaches atMs.
void SimPlayer::ScheduleKey(int atMs, std::string text) {
    rig->time.At(atMs, [this, text] { TypeKey(text); });
}

// Run sees the reason at its next check and ends with Kind::Cut.
void SimPlayer::Cut(std::string why) {
    cutReason = std::move(why);
}

int SimPlayer::WallMs() const {
    return static_cast<int>(rig->time.NowMs());
}

// What a listener would notice of the device's steps and its end reports.
void SimPlayer::WatchTime() {
    // aroundTick routes every clock tick through ClockTick.
    SimulatedTime& time = rig->time;
    MediaChannel& track = rig->channels.MediaPlayer();
    time.aroundTick = [this](const std::function<void()>& tick) { ClockTick(tick); };
    // Logs only when a step stops the main track that was playing before it.
    time.aroundStep = [this, &track](const std::function<void()>& advance) {
        const bool wasPlaying = track.Mode() == ChannelMode::Playing;
        advance();
        if (wasPlaying && track.Mode() != ChannelMode::Playing)
            Log("the main track ends at " + SecondsText(track.Position() / 1000.0) + " s");
    };
    // Logs when delivering an end report moves the main track from paused to playing.
    time.aroundDelivery = [this, &track](const std::function<void()>& deliver) {
        const bool wasPaused = track.Mode() == ChannelMode::Paused;
        deliver();
        if (wasPaused && track.Mode() == ChannelMode::Playing)
            Log("a sound ended: the main track resumes");
    };
}

namespace {

// What a key does, as the timeline says it.
std::string ActionWords(KeyAction action) {
    switch (action) {
    case KeyAction::StopHelp:
        return "stops the spoken help";
    case KeyAction::Abort:
        return "abort";
    case KeyAction::SkipEvent:
        return "skip the event";
    case KeyAction::SkipToEventFinish:
        return "to the event's finish";
    case KeyAction::PauseResume:
        return "pause or resume";
    case KeyAction::Back:
        return "back 5 s";
    case KeyAction::Forward:
        return "forward 5 s";
    case KeyAction::VolumeUp:
        return "louder";
    case KeyAction::VolumeDown:
        return "quieter";
    case KeyAction::Help:
        return "the spoken help";
    case KeyAction::Faster:
        return "faster";
    case KeyAction::Slower:
        return "slower";
    case KeyAction::MoreTime:
        return "more time to answer";
    case KeyAction::SleepTimer:
        return "the sleep timer";
    default:
        return "nothing";
    }
}

} // namespace

// The key's line is inserted at the position from before the press, ahead of what the press logs.
// onEventChanged fires only when the current event changed.
void SimPlayer::TypeKey(const std::string& typed) {
    Story& story = rig->story;
    StoryPlayer& player = rig->player;
    const TiXmlElement* before = story.eventNode;
    const std::size_t at = timeline.size();
    PlayerKey key;
    std::string why;
    // Text that maps to no key is logged with the reason and has no effect.
    if (!SimKeyOf(typed, key, why)) {
        Log("key " + typed + ": " + why);
        return;
    }
    // The same key acts differently depending on the player's state; the action is decided by
    // looking up the key's rule for the story focus.
    const KeyAction action = ActionOf(FindKeyRule(key, KeyFocus::Story), player.State());
    indent = "  ";
    std::string line;
    // Answers go through KeyPress, whose result tells accepted from refused; every other action
    // goes through Press.
    if (action == KeyAction::Answer) {
        const bool accepted = player.KeyPress(key.typed);
        line = "key " + KeyTextOf(key.typed) + (accepted ? ": accepted" : ": refused");
    } else {
        line = "key " + typed + ": " + ActionWords(action);
        // Positions before and after are compared so a back or forward press that moved the track
        // shows where it landed.
        const int position = rig->channels.MediaPlayer().Position();
        player.Press(key, KeyFocus::Story);
        const int moved = rig->channels.MediaPlayer().Position();
        if ((action == KeyAction::Back || action == KeyAction::Forward) && moved != position)
            line += ", the track to " + SecondsText(moved / 1000.0) + " s";
        if (action == KeyAction::Abort)
            aborted = true;
    }
    indent = "";
    LogAt(at, line);
    if (story.eventNode != before && onEventChanged) {
        onEventChanged();
    }
}

// Snapshots the story before the tick and compares afterwards, so one tick line can say what
// opened, passed or closed and where the story went next.
void SimPlayer::ClockTick(const std::function<void()>& tick) {
    MediaChannel& track = rig->channels.MediaPlayer();
    const bool held = rig->player.AnswerHeld();
    // A stopped track with no held answer, or a paused player, only ticks; nothing is reported for
    // it.
    if ((track.Mode() != ChannelMode::Playing && !held) || rig->player.Paused()) {
        tick(); // a story that can no longer move goes back to idle here
        return;
    }
    Story& story = rig->story;
    const TiXmlElement* event = story.eventNode;
    const TiXmlElement* chapter = story.chapterNode;
    const bool wasOpen = story.branchOpen;
    const std::string input = story.inputText;
    const std::string type = story.eventType;
    const float start = story.eventStart;
    const float finish = story.eventFinish;
    const std::size_t at = timeline.size();
    indent = "  ";
    tickEvent = event;
    tick();
    tickEvent = nullptr;
    indent = "";
    const bool moved = story.eventNode != event || story.chapterNode != chapter;
    // A line is written only when the tick logged something, moved the story, or opened or closed
    // a branch.
    if (settings.keepTimeline && (timeline.size() != at || moved || story.branchOpen != wasOpen)) {
        std::string what;
        const float now = story.storyTime;
        // The event's start had been reached: a branch opens, while any other type passes in the
        // same tick.
        if (!wasOpen && event != nullptr && now >= start) {
            if (type == vocab::branch) {
                what = Describe(event) + " opens" +
                       (static_cast<double>(finish) > pauseThreshold
                            ? " until " + SecondsText(finish) + " s"
                            : " and waits for a key");
                if (!story.branchOpen) {
                    what += ", and closes with no key";
                }
            } else {
                what = Describe(event) + " (" + type + ") passes";
            }
        } else if (wasOpen && event != nullptr) {
            what = Describe(event) + " closes with " + (input.empty() ? "no key" : "key " + input);
        }
        if (story.chapterNode != chapter) {
            what += "; now in " + Describe(story.chapterNode);
        }
        if (moved) {
            what += story.eventNode != nullptr ? "; next: " + Describe(story.eventNode) + " at " +
                                                     SecondsText(story.eventStart) + " s"
                                               : "; no event left";
        }
        LogAt(at, "tick: " + what);
    }
    // The answer hold began on this tick.
    if (!held && rig->player.AnswerHeld()) {
        LogAt(at, "tick: the track holds at " + SecondsText(story.eventFinish) +
                      " s: the time to answer has not yet passed");
    }
    // Fires for a newly opened branch, and also when the tick moved straight from one open branch
    // to another.
    if (story.branchOpen && (!wasOpen || moved) && onBranchOpened) {
        BranchOpened opened;
        opened.wallMs = WallMs();
        opened.event = story.eventNode;
        opened.waiting = story.awaitingInput;
        opened.finish = story.eventFinish;
        opened.storyTime = story.storyTime;
        // Input texts of all choices, each once in first-seen order; empty input elements give
        // null text and are skipped.
        for (const TiXmlElement* choice = story.eventNode->FirstChildElement(vocab::choice);
             choice != nullptr; choice = choice->NextSiblingElement(vocab::choice)) {
            for (const TiXmlElement* in = choice->FirstChildElement(vocab::input); in != nullptr;
                 in = in->NextSiblingElement(vocab::input)) {
                const char* text = in->GetText();
                if (text != nullptr &&
                    std::find(opened.keys.begin(), opened.keys.end(), text) == opened.keys.end()) {
                    opened.keys.push_back(text);
                }
            }
        }
        onBranchOpened(opened);
    }
    if (moved && onEventChanged) {
        onEventChanged();
    }
}

// Returns nothing while anything can still change the story. Otherwise the first matching case
// below names the end, so the order sets which reason wins.
std::optional<SimEnd> SimPlayer::Rested() const {
    // Queued actions or a held answer will still act.
    if (rig->time.Queue().Pending() > 0 || rig->player.AnswerHeld()) {
        return std::nullopt;
    }
    StoryChannels& channels = rig->channels;
    MediaChannel& track = channels.MediaPlayer();
    if (track.Mode() == ChannelMode::Playing || rig->player.HelpPlaying()) {
        return std::nullopt;
    }
    if (rig->player.Playing() && !rig->player.Paused() && !rig->story.awaitingInput &&
        track.Mode() != ChannelMode::Paused) {
        return std::nullopt; // the next clock tick takes the player back to idle
    }
    if (track.Mode() == ChannelMode::Paused && channels.auxPausedStory &&
        rig->ShortSoundPlaying()) {
        return std::nullopt; // its end report resumes the track
    }
    const Story& story = rig->story;
    using Kind = SimEnd::Kind;
    // A pause counts as waiting, ahead of any other reason.
    if (rig->player.Paused()) {
        return SimEnd{Kind::Waiting, "paused: F5 goes on"};
    }
    if (aborted) {
        return SimEnd{Kind::Stopped, "aborted with Esc"};
    }
    if (storyStoppedItself) {
        return SimEnd{Kind::Stopped,
                      "the story stopped itself (die)" +
                          (story.stoppedAt ? " at " + Describe(story.stoppedAt) : std::string())};
    }
    if (story.awaitingInput) {
        return SimEnd{Kind::Waiting, Describe(story.eventNode) + " waits for a key"};
    }
    // No chapter means the story never started.
    const TiXmlElement* chapter = story.chapterNode;
    if (chapter == nullptr) {
        return SimEnd{Kind::Stall, "the story cannot start: " + story.LastError()};
    }
    const TiXmlElement* mediaTrack =
        chapter ? chapter->FirstChildElement(vocab::mediatrack) : nullptr;
    // A missing track, an empty audiofile or a failed open is blamed on the chapter.
    if (chapter != nullptr &&
        (mediaTrack == nullptr || ChildText(mediaTrack, vocab::audiofile).empty() ||
         story.lastOpenFailed)) {
        return SimEnd{Kind::Stall, Describe(chapter) + " cannot start: " + story.LastError()};
    }
    const std::string trackEnd = SecondsText(track.Position() / 1000.0);
    // Without a current event, only the last chapter ends the story; an earlier one stalls.
    if (story.eventNode == nullptr) {
        if (chapter != nullptr && chapter->NextSiblingElement(vocab::chapter) != nullptr) {
            return SimEnd{Kind::Stall, Describe(chapter) +
                                           " has no event left to play; the story goes no "
                                           "further"};
        }
        return SimEnd{Kind::Ended, "the end of the last chapter"};
    }
    // Events of other types are never acted on, so the story stands at them.
    if (!IsEventType(story.eventType)) {
        return SimEnd{Kind::Stall, Describe(story.eventNode) + " has type '" + story.eventType +
                                       "', which never acts"};
    }
    // The branch's finish lies past the point where the track stopped, so its close never comes.
    if (story.branchOpen) {
        return SimEnd{Kind::Stall, Describe(story.eventNode) + " closes at " +
                                       SecondsText(story.eventFinish) +
                                       " s, after its track stopped at " + trackEnd + " s"};
    }
    return SimEnd{Kind::Stall, Describe(story.eventNode) + " starts at " +
                                   SecondsText(story.eventStart) +
                                   " s, after its track stopped at " + trackEnd + " s"};
}

// Each check tests a cut first, so a cut wins over a rest found at the same moment. Rested is
// asked only when no actions are pending.
SimEnd SimPlayer::Run(int limitMs) {
    std::optional<SimEnd> end;
    rig->time.RunUntil(limitMs, [&] {
        if (cutReason) {
            end = SimEnd{SimEnd::Kind::Cut, *cutReason};
        } else if (!rig->time.ActionsPending()) {
            end = Rested();
        }
        return end.has_value();
    });
    // Reaching limitMs without an end gives Kind::Until.
    return end ? *end : SimEnd{SimEnd::Kind::Until, "the time limit"};
}

// Node pointers go into the key as addresses; they stay stable within one run's document. Channel
// modes and positions are included, so the same event at another track position is a different
// state.
std::string SimPlayer::StateKey() const {
    const Story& story = rig->story;
    StoryChannels& channels = rig->channels;
    std::ostringstream key;
    // The booleans stream as 0 or 1 with no separator, each in a fixed position.
    key << story.chapterNode << ' ' << story.eventNode << ' ' << story.branchOpen
        << story.awaitingInput << ' ' << story.inputText << ' ' << story.savedEventNode << ' '
        << channels.auxPausedStory << storyStoppedItself << rig->player.Paused();
    for (MediaChannel* channel :
         {&channels.MediaPlayer(), &channels.MediaPlayerAux(), &channels.MediaPlayerStartEvent(),
          &channels.MediaPlayerEndEvent(), &channels.MediaPlayerKeyPress()}) {
        key << ' ' << static_cast<int>(channel->Mode()) << ':' << channel->Position();
    }
    return key.str();
}
