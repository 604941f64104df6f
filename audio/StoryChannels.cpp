/*
 * Carries out the story's sound operations on five channels. OpenChannelFile and StopChannel are
 * the steps that the open, play and stop calls share. auxPausedStory links PlayAuxSound, which
 * pauses the main track for an aux sound, to MediaPlayerAuxNotify, which resumes it when any
 * short-sound channel reports an end. HoldEndReports can put off that resume, and releasing it
 * delivers one held report.
 */
#include "StoryChannels.h"

#include "MediaPath.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// Only Stopped, Playing and Paused count as holding a file; NoDevice or any other mode does not.
bool IsLoaded(const MediaChannel& player) {
    const ChannelMode mode = player.Mode();
    return mode == ChannelMode::Stopped || mode == ChannelMode::Playing ||
           mode == ChannelMode::Paused;
}

} // namespace

StoryChannels::StoryChannels(Set channels) : set(std::move(channels)) {
    // The reports hold `this`: safe, as the channels are members and go with it, and a report
    // posted for a channel that is gone is dropped.
    set.mediaPlayer->SetEndReport(nullptr);
    for (MediaChannel* player : {set.mediaPlayerAux.get(), set.mediaPlayerStartEvent.get(),
                                 set.mediaPlayerEndEvent.get(), set.mediaPlayerKeyPress.get()})
        player->SetEndReport([this] {
            MediaPlayerAuxNotify();
            if (afterEndReport)
                afterEndReport();
        });
}

StoryChannels::~StoryChannels() = default;

// Stopped and NoDevice channels are left as they are. Stopping any channel, not only the aux one,
// forgets that the main track was paused for an aux sound.
void StoryChannels::StopChannel(MediaChannel& player) {
    const ChannelMode mode = player.Mode();
    if (mode == ChannelMode::Playing || mode == ChannelMode::Paused)
        player.Stop();
    auxPausedStory = false;
}

bool StoryChannels::OpenChannelFile(MediaChannel& player, const std::string& path) {
    StopChannel(player);
    const auto found = FindMediaFile(path);
    if (!found)
        return false;
    bool opened = false;
    try {
        opened = player.Open(*found);
    } catch (...) {
        return false;
    }
    // A channel that Open leaves playing is stopped here, so an open never starts a sound by
    // itself.
    if (opened && player.Mode() == ChannelMode::Playing)
        player.Stop();
    return opened;
}

void StoryChannels::StopAllChannels() {
    StopChannel(*set.mediaPlayer);
    StopChannel(*set.mediaPlayerAux);
    StopChannel(*set.mediaPlayerStartEvent);
    StopChannel(*set.mediaPlayerEndEvent);
    StopChannel(*set.mediaPlayerKeyPress);
    auxPausedStory = false;
}

void StoryChannels::MediaPlayerAuxNotify() {
    if (holdReports) {
        reportHeld = true;
        return;
    }
    if (auxPausedStory)
        PlayStoryTrack(true);
}

void StoryChannels::HoldEndReports(bool hold) {
    holdReports = hold;
    // The held report resumes the main track only if auxPausedStory is still set; a StopChannel or
    // PlayStoryTrack in between clears it, and the report then does nothing.
    if (!hold && reportHeld) {
        reportHeld = false;
        MediaPlayerAuxNotify();
    }
}

bool StoryChannels::OpenStoryTrack(std::string path) {
    return OpenChannelFile(*set.mediaPlayer, path);
}

bool StoryChannels::SeekStoryTrack(float seconds) {
    if (!IsLoaded(*set.mediaPlayer))
        return true;
    // Exact in double (a float times 1000 needs at most 34 significant bits), so 2.3 s, a
    // little under 2.3 as a float, seeks to 2299 ms.
    const double milliseconds = std::trunc(static_cast<double>(seconds) * 1000.0);
    // The device refuses a position it cannot reach; so do we, before the conversion.
    if (!(milliseconds >= std::numeric_limits<int>::min() &&
          milliseconds <= std::numeric_limits<int>::max()))
        return true;
    set.mediaPlayer->SetPosition(static_cast<int>(milliseconds));
    return true;
}

bool StoryChannels::PlayStoryTrack(bool play) {
    MediaChannel& track = *set.mediaPlayer;
    if (play) {
        if (track.Mode() != ChannelMode::Playing && !track.Play())
            throw std::runtime_error("No MCI device open");
    } else if (track.Mode() == ChannelMode::Playing) {
        track.Pause();
    }
    auxPausedStory = false;
    return true;
}

bool StoryChannels::PlayAuxSound(std::string path, bool pauseStory) {
    // This is read before StopChannel clears it. When a new aux sound replaces one that paused the
    // story, the story is first resumed, so the pause below starts from a playing track and sets
    // the flag again.
    const bool storyWasPaused = auxPausedStory;
    StopChannel(*set.mediaPlayerAux);
    if (storyWasPaused)
        PlayStoryTrack(true);
    if (!OpenChannelFile(*set.mediaPlayerAux, path))
        return false;
    // Only a playing main track is paused and flagged. A track the listener already paused stays
    // unflagged, so the aux end report will not start it.
    if (pauseStory && set.mediaPlayer->Mode() == ChannelMode::Playing) {
        PlayStoryTrack(false);
        auxPausedStory = true;
    }
    if (set.mediaPlayerAux->Mode() != ChannelMode::Playing)
        set.mediaPlayerAux->Play();
    return true;
}

bool StoryChannels::OpenStartSound(std::string path) {
    StopChannel(*set.mediaPlayerStartEvent);
    return OpenChannelFile(*set.mediaPlayerStartEvent, path);
}

bool StoryChannels::OpenEndSound(std::string path) {
    StopChannel(*set.mediaPlayerEndEvent);
    return OpenChannelFile(*set.mediaPlayerEndEvent, path);
}

bool StoryChannels::OpenKeyPressSound(std::string path) {
    StopChannel(*set.mediaPlayerKeyPress);
    return OpenChannelFile(*set.mediaPlayerKeyPress, path);
}

bool StoryChannels::PlayEventSound(MediaChannel& player) {
    try {
        return player.Play();
    } catch (...) {
        return false;
    }
}

bool StoryChannels::PlayStartSound() {
    return PlayEventSound(*set.mediaPlayerStartEvent);
}

bool StoryChannels::PlayEndSound() {
    return PlayEventSound(*set.mediaPlayerEndEvent);
}

bool StoryChannels::PlayKeyPressSound() {
    return PlayEventSound(*set.mediaPlayerKeyPress);
}

void StoryChannels::StopPlayback() {
    StopChannel(*set.mediaPlayer);
}
