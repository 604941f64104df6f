/*
 * Maps each cue to a file under the application folder and plays it on the one cue channel. Play
 * tells the view before anything else, and Sounding, Stop and SetEndReport pass through to the
 * channel only when it exists.
 */
#include "PlayerCues.h"

#include <filesystem>
#include <system_error>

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
    case PlayerCue::Speed:
        return "Cues/Speed.wav";
    case PlayerCue::MoreTime:
        return "Cues/MoreTime.wav";
    case PlayerCue::Sleep:
        return "Cues/Sleep.wav";
    }
    // An unlisted value gives "", so the path is the folder itself, which is not a regular file,
    // and nothing plays.
    return "";
}

} // namespace

PlayerCues::PlayerCues(std::unique_ptr<MediaChannel> cueChannel, std::string folder,
                       PlayerView& playerView)
    : channel(std::move(cueChannel)), appFolder(std::move(folder)), view(playerView) {}

bool PlayerCues::Play(PlayerCue cue, int volume) {
    view.CuePlayed(cue, volume);
    bool started = false;
    const std::string path = appFolder + CueFile(cue);
    std::error_code error;
    if (channel && std::filesystem::is_regular_file(path, error)) {
        try {
            // Play is tried only after Open succeeds, and an exception from either counts as not
            // started.
            started = channel->Open(path) && channel->Play();
        } catch (...) {
            started = false;
        }
    }
    if (!started && cue == PlayerCue::Beep)
        view.Bell();
    return started;
}

bool PlayerCues::Sounding() const {
    return channel && channel->Mode() == ChannelMode::Playing;
}

void PlayerCues::Stop() {
    if (Sounding())
        channel->Stop();
}

void PlayerCues::SetEndReport(std::function<void()> report) {
    if (channel)
        channel->SetEndReport(std::move(report));
}
