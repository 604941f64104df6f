/*
 * Guard records where a new run began, NotePlayed or NoteTick add up its played time, and LetGo
 * ends guarding once the story moves, the track reaches the first event, or kKeptMs have played.
 */
#include "OldPlaceGuard.h"

#include "MediaChannel.h"
#include "PlayerStory.h"
#include "StoryTime.h"

#include <algorithm>

void OldPlaceGuard::Guard(const PlayerStory& story) {
    *this = {};
    guarding = true;
    chapter = story.Chapter();
    event = story.Event();
    firstEventAt = story.Event() != nullptr ? story.EventStart() : -1;
}

void OldPlaceGuard::NotePlayed(long long nowMs, long long capMs) {
    if (!guarding)
        return;
    // The first note after Guard only sets lastTickMs; notes at 1000 and 1100 add 100, while a
    // 5000 ms gap with capMs 200 adds only 200.
    if (lastTickMs >= 0)
        playedMs += std::min(nowMs - lastTickMs, capMs);
    lastTickMs = nowMs;
}

bool OldPlaceGuard::LetGo(const PlayerStory& story, const MediaChannel& track) {
    if (!guarding)
        return false;
    const bool moved = story.Chapter() != chapter || story.Event() != event;
    const bool reached = firstEventAt >= 0 && track.Mode() != ChannelMode::NoDevice &&
                         StoryTimeOf(track.Position()) >= firstEventAt;
    if (!moved && !reached && playedMs < kKeptMs)
        return false;
    guarding = false;
    return true;
}
