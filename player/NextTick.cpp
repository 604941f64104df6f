#include "StoryPlayer.h"

#include "ScriptVocabulary.h"
#include "StoryTime.h"

#include <algorithm>

// The tick that makes the current event act, closes an open timed branch, or ends a replay up
// to a waiting branch, as soon as its moment arrives, rather than at the next tick of the
// 100 ms clock.
std::optional<int> StoryPlayer::NextTickDueMs() const {
    if (state != PlayerState::Playing || story->Event() == nullptr)
        return std::nullopt;
    if (answer.Holding())
        return static_cast<int>(
            std::clamp<long long>(AnswerDueMs() - NowMs(), kTickFloorMs, kTickCapMs));
    // Track milliseconds to wall milliseconds at the story's speed, rounded up to arrive on time.
    const auto WallMs = [this](long long trackMs) {
        return trackMs <= 0 ? trackMs : (trackMs * 100 + speed - 1) / speed;
    };
    const MediaChannel& track = channels.MediaPlayer();
    if (track.Mode() != ChannelMode::Playing)
        return std::nullopt;
    if (story->AwaitingInput()) {
        const std::optional<int> replayUntil = passage.ReplayUntil();
        if (!replayUntil)
            return std::nullopt;
        // A Back's replay stands at the waiting branch again as it arrives there.
        const long long wait = WallMs(static_cast<long long>(*replayUntil) - track.Position());
        return static_cast<int>(std::clamp<long long>(wait, kTickFloorMs, kTickCapMs));
    }
    float due = 0;
    if (story->BranchOpen()) {
        due = story->EventFinish();
    } else {
        const std::string& type = story->EventType();
        if (type != vocab::savepoint && type != vocab::branch && type != vocab::marker)
            return std::nullopt; // it stays current for good: nothing will happen on time
        due = story->EventStart();
    }
    const long long wait = WallMs(static_cast<long long>(FirstPositionAt(due)) - track.Position());
    return static_cast<int>(std::clamp<long long>(wait, kTickFloorMs, kTickCapMs));
}
