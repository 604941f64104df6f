/*
 * Plays a story script on simulated channels without real time or sound, so tests can check where
 * it goes. PlayStory builds five simulated channels on a manual event queue, loads and starts the
 * story through ListeningStory, then moves simulated time forward in 10 ms steps. ListeningStory
 * hooks the story's chapter, branch, aux-sound and stop calls to write the trail and to match each
 * opened branch against the next Answer, queueing that answer's key as a DueKey. After every audio
 * step, key press and clock tick, the loop delivers the queued channel events, so the story reacts
 * before the next step.
 */
#include "SimulatedPlayer.h"

#include "AudioClassStoryBcb.h"
#include "ManualEventQueue.h"
#include "Mp3Length.h"
#include "SimulatedChannel.h"
#include "StoryChannels.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <tinyxml.h>

namespace {

// clockMs must be a whole multiple of stepMs: the check now % clockMs == 0 then fires on every
// tenth step, at 100, 200 ms and so on.
constexpr int stepMs = 10;
constexpr int clockMs = 100;

class QuietWindow : public ChannelWindow {
public:
    int beeps = 0;
    void ShowIdleButtons() override {}
    void ClearKeyDisplay() override {}
    void Beep() override { ++beeps; }
};

struct DueKey {
    int atMs = 0;
    std::string key;
};

std::string NameOf(const TiXmlElement* element) {
    const char* name = element != nullptr ? element->Attribute("name") : nullptr;
    return name != nullptr ? name : "";
}

std::string Seconds(int milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", milliseconds / 1000.0);
    return text;
}

// The player's story object, watched by the listener: it notes where the story goes and
// answers each branch that opens with the next of the answers.
class ListeningStory : public AudioClassStoryBcbT {
public:
    ListeningStory(StoryChannels& storyChannels, const std::vector<Answer>& listenerAnswers,
                   Playthrough& playthrough, const int& clockNow)
        : AudioClassStoryBcbT(&storyChannels), answers(listenerAnswers), result(playthrough),
          now(clockNow) {}

    std::vector<DueKey> due; // in the order they come due
    bool running = false;    // set before the first chapter starts: Load's own stop is no die

protected:
    bool OpenStoryTrack(std::string path) override {
        Note("chapter " + NameOf(chapterNode));
        return AudioClassStoryBcbT::OpenStoryTrack(std::move(path));
    }

    void PlayStartSound() override {
        const std::string branch = NameOf(eventNode);
        Note("branch " + branch);
        // Answers are used strictly in order. A branch that differs from the next answer's branch,
        // or that opens after all answers are used, becomes a fault, and the main loop ends at the
        // next check.
        if (result.answersUsed < answers.size() && answers[result.answersUsed].branch == branch) {
            const Answer& answer = answers[result.answersUsed++];
            if (!answer.key.empty())
                due.push_back({now + static_cast<int>(answer.afterSeconds * 1000), answer.key});
        } else {
            result.faults.push_back("unexpected branch " + branch + " at " + Seconds(now));
        }
        AudioClassStoryBcbT::PlayStartSound();
    }

    bool PlayAuxSound(std::string path, bool pauseStory) override {
        std::string relative = path;
        // This drops the story folder prefix, so auxSounds holds paths relative to it: with
        // storyFolder "S", "S/a.mp3" becomes "a.mp3".
        if (relative.starts_with(storyFolder + "/"))
            relative.erase(0, storyFolder.size() + 1);
        result.auxSounds.push_back(relative);
        Note("aux " + relative);
        return AudioClassStoryBcbT::PlayAuxSound(std::move(path), pauseStory);
    }

    void StopPlayback() override {
        if (running) {
            result.stopped = true;
            Note("stop");
        }
        AudioClassStoryBcbT::StopPlayback();
    }

private:
    void Note(const std::string& what) { result.trail.push_back(Seconds(now) + " " + what); }

    const std::vector<Answer>& answers;
    Playthrough& result;
    // now refers to PlayStory's own counter, so every note and due time reads the current
    // simulated time.
    const int& now;
};

} // namespace

Playthrough PlayStory(const std::string& script, const std::vector<Answer>& answers,
                      int limitSeconds) {
    Playthrough result;
    ManualEventQueue queue;
    SimulatedAudio audio(queue.Poster());
    audio.SetLengthLookup([](const std::string& path) { return Mp3Milliseconds(path); });
    QuietWindow window;
    StoryChannels channels({audio.NewChannel(), audio.NewChannel(), audio.NewChannel(),
                            audio.NewChannel(), audio.NewChannel()},
                           window);
    int now = 0;
    ListeningStory story(channels, answers, result, now);

    // What the Play button does.
    channels.StopAllChannels();
    // If Load fails, the result keeps started false and carries the story's error; nothing is
    // played.
    result.loaded = story.Load(script);
    if (!result.loaded) {
        result.lastError = story.LastError();
        return result;
    }
    story.running = true;
    result.started = story.StartFirstChapter();
    // This delivers the events posted while the first chapter started, before any time passes.
    queue.DeliverAll();

    const MediaChannel& track = channels.MediaPlayer();
    const auto anyPlaying = [&] {
        return std::ranges::any_of(
            std::initializer_list<const MediaChannel*>{
                &channels.MediaPlayer(), &channels.MediaPlayerAux(),
                &channels.MediaPlayerStartEvent(), &channels.MediaPlayerEndEvent(),
                &channels.MediaPlayerKeyPress()},
            [](const MediaChannel* channel) { return channel->Mode() == ChannelMode::Playing; });
    };
    // Pending keys keep the loop running even when no channel is playing, so an answer due during
    // silence is still pressed.
    while (result.faults.empty() && (anyPlaying() || !story.due.empty())) {
        if (now >= limitSeconds * 1000) {
            result.faults.push_back("still playing after " + std::to_string(limitSeconds) + " s");
            break;
        }
        now += stepMs;
        audio.Advance(stepMs);
        queue.DeliverAll();

        // The window's key handler: the story object takes the key, the window sounds it.
        while (!story.due.empty() && story.due.front().atMs <= now) {
            const std::string key = story.due.front().key;
            story.due.erase(story.due.begin());
            result.trail.push_back(Seconds(now) + " key " + key);
            // A key is sounded only when the story takes it. A refused key becomes a fault, which
            // ends the main loop after this pass.
            if (story.TakeInput(key))
                channels.PlayKeyPressSound();
            else
                result.faults.push_back("key " + key + " refused at " + Seconds(now));
            queue.DeliverAll();
        }

        // The story clock.
        if (now % clockMs == 0 && track.Mode() == ChannelMode::Playing) {
            // Channel positions are in milliseconds and storyTime is in seconds: 2500 ms becomes
            // 2.5.
            story.storyTime = static_cast<float>(track.Position() * 0.001);
            story.Tick();
            queue.DeliverAll();
        }
    }
    // The main track is paused, but the story never stopped and no other fault ended the run. This
    // means the story waited for a key that no answer gave.
    if (result.faults.empty() && !result.stopped && track.Mode() == ChannelMode::Paused)
        result.faults.push_back("left waiting at " + Seconds(now));
    if (window.beeps > 0)
        result.faults.push_back(std::to_string(window.beeps) + " beeps for missing event sounds");
    result.lastError = story.LastError();
    return result;
}
