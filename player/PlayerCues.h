#pragma once

#include "MediaChannel.h"
#include "PlayerView.h"

#include <functional>
#include <memory>
#include <string>

// The player's own short sounds and the spoken help, one at a time on a channel of their own,
// each replacing the one before. Without the channel, or without a cue's file, the beep rings
// the desktop's bell instead and the others are silent.
class PlayerCues {
public:
    // `channel` may be null; `appFolder` with a trailing "/".
    PlayerCues(std::unique_ptr<MediaChannel> channel, std::string appFolder, PlayerView& view);

    // Tells the view, then plays the cue at the listener's volume. False when it did not start.
    bool Play(PlayerCue cue, int volume);
    // The cue channel sounds (a cue, or the spoken help).
    bool Sounding() const;
    void Stop();
    // Called on the player's thread when a cue or the help has ended.
    void SetEndReport(std::function<void()> report);
    MediaChannel* Channel() { return channel.get(); }

    // The cue that tells the story chosen in the list has a kept place: due after its preview,
    // so that it is heard after the story's name and summary.
    void SetKeptCueDue(bool due) { keptCueDue = due; }
    bool KeptCueDue() const { return keptCueDue; }

private:
    std::unique_ptr<MediaChannel> channel;
    std::string appFolder;
    PlayerView& view;
    bool keptCueDue = false;
};
