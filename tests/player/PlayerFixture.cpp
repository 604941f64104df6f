/*
 * Builds a program folder in the system temp directory, with a StoryPlayer on simulated time and
 * audio over it. Sounds and stories are registered under appFolder through the sound-file
 * registry. Open makes new simulated channels, hands them with the clock, device and options to a
 * new player, and keeps a raw pointer to each channel for checks. Open, Start, Control and Key
 * drain the manual event queue after calling the player, so what it posted shows at once.
 */
#include "PlayerFixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <stdlib.h>

namespace fs = std::filesystem;

int RecordingView::Count(PlayerCue cue) const {
    return static_cast<int>(std::count(cues.begin(), cues.end(), cue));
}

PlayerFixture::PlayerFixture(SimulatedTime::Settings time) : simulated(std::move(time)) {
    // mkdtemp fills the trailing XXXXXX in place, which the writable data() of a std::string
    // allows.
    std::string pattern = (fs::temp_directory_path() / "morvane-player-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    appFolder = pattern + "/";
}

PlayerFixture::~PlayerFixture() {
    // The player goes first so whatever it writes on its way out lands before the folder is
    // removed. Removal errors are swallowed so teardown never throws.
    player.reset();
    queue.DeliverAll();
    std::error_code ignored;
    fs::remove_all(appFolder, ignored);
}

std::string PlayerFixture::WriteFile(const std::string& relativePath, const std::string& content) {
    return files.Write(appFolder + relativePath, content);
}

std::string PlayerFixture::AddSound(const std::string& relativePath, int milliseconds) {
    return files.Add(appFolder + relativePath, milliseconds);
}

void PlayerFixture::AddCues() {
    for (const char* name : {"Beep", "Pause", "Resume", "Volume", "Ended"})
        AddSound(std::string("Cues/") + name + ".wav", 300);
    AddSound("Help.mp3", 4000);
}

std::string PlayerFixture::AddStory(const std::string& name, const std::string& chapters) {
    // Each story gets 1 s start, end and key sounds; the options name them, and `chapters` is
    // spliced in before </story>.
    const std::string dir = "Stories/" + name + "/";
    for (const char* sound : {"start.mp3", "end.mp3", "key.mp3"})
        AddSound(dir + sound, 1000);
    return WriteFile(dir + "story.xml", R"(<?xml version="1.0"?>
<story fileversion="1.0">
  <options>
    <event_startsound>start.mp3</event_startsound>
    <event_endsound>end.mp3</event_endsound>
    <event_keypresssound>key.mp3</event_keypresssound>
  </options>
)" + chapters + "</story>\n");
}

void PlayerFixture::Open(Options options) {
    // The old player and its pending posts are gone before new channels exist.
    player.reset();
    queue.DeliverAll();
    SimulatedChannels made = simulated.NewChannels(options.cueChannel);
    track = made.track;
    aux = made.aux;
    startSound = made.startSound;
    endSound = made.endSound;
    keySound = made.keySound;
    cue = made.cueChannel;
    PlayerSetup setup;
    setup.channels = std::move(made.set);
    setup.cueChannel = std::move(made.cue);
    setup.clock = &simulated.Clock();
    setup.device = &audio;
    setup.appFolder = appFolder;
    setup.settingsPath = options.settingsPath;
    setup.stateFolder = options.stateFolder;
    setup.listenerStories = options.listenerStories;
    setup.speed = options.speed;
    setup.moreTime = options.moreTime;
    player = std::make_unique<StoryPlayer>(std::move(setup), view);
    queue.DeliverAll();
}

void PlayerFixture::Start(const std::string& script) {
    player->Play(script);
    queue.DeliverAll();
}

void PlayerFixture::Play(int milliseconds) {
    // Rounds up to whole clock periods: with 100 ms, Play(150) runs 2 ticks, 200 ms.
    const int ticks =
        (milliseconds + StoryPlayer::kClockPeriodMs - 1) / StoryPlayer::kClockPeriodMs;
    simulated.Advance(ticks * StoryPlayer::kClockPeriodMs);
}

void PlayerFixture::Control(PlayerControl control) {
    player->Control(control);
    queue.DeliverAll();
}

bool PlayerFixture::Key(const std::string& typed) {
    // Returns whether the player took the key.
    const bool taken = player->KeyPress(typed);
    queue.DeliverAll();
    return taken;
}
