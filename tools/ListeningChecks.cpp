#include "CheckContext.h"
#include "MediaPath.h"
#include "ScriptValues.h"
#include "ScriptVocabulary.h"
#include "SoundLevels.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tinyxml.h>

// What the script's timing does to the listener's ears, measured on the story's own sound
// files: nothing to hear for seconds after a key, and two voices at once.
namespace {

// Quieter than this is silence: far below any sound meant to be heard, above an encoder's noise.
constexpr float kSilence = -50;
// A window silent this long after a key feels like a player that did not hear it.
constexpr double kLongSilence = 2.0;
// A track speaks under a sound where, in the range of a voice, it comes within this much of the
// sound itself (power averaged over the blocks where the sound sounds): another voice measures
// within a few dB, while music, wind or a clank left quietly under a reply stay 8 dB or more
// below.
constexpr double kVoiceMargin = 6;
// Nor is a track quieter than this in the range of a voice heard as speaking: wind or thuds
// under a sound of thuds measure about alike, far below this.
constexpr double kVoiceHeard = -36;
// An overlap shorter than this is a breath, not two voices.
constexpr double kOverlapHeard = 0.5;

class Listening {
public:
    explicit Listening(CheckContext& checked) : context(checked) {}

    void Run() {
        for (std::size_t c = 0; c < context.chapters.size(); ++c) {
            const auto events = Children(context.chapters[c], vocab::event);
            for (std::size_t e = 0; e < events.size(); ++e) {
                if (ChildText(events[e], vocab::type) != vocab::branch) {
                    continue;
                }
                CheckWindow(context.chapters[c], events[e]);
                for (const TiXmlElement* choice : Children(events[e], vocab::choice)) {
                    CheckPlays(c, events, e, choice);
                }
            }
        }
    }

private:
    const SoundLevels* Levels(const std::string& written) {
        if (written.empty()) {
            return nullptr;
        }
        const std::optional<std::string> found =
            FindMediaFile(JoinMediaPath(context.folder, written));
        if (!found) {
            return nullptr;
        }
        auto [at, added] = cache.try_emplace(*found);
        if (added) {
            at->second = ReadSoundLevels(*found);
        }
        return at->second ? &*at->second : nullptr;
    }

    const SoundLevels* TrackLevels(const TiXmlElement* chapter) {
        return Levels(ChildText(chapter->FirstChildElement(vocab::mediatrack), vocab::audiofile));
    }

    // A timed window answers a key only when it closes; silence in it leaves the listener
    // with nothing after the key-press sound.
    void CheckWindow(const TiXmlElement* chapter, const TiXmlElement* event) {
        const float start = ParseTime(ChildText(event, vocab::timestart));
        const float finish = ParseTime(ChildText(event, vocab::timefinish));
        if (!(static_cast<double>(finish) > pauseThreshold) || !(finish > start)) {
            return; // waits for a key, or closes before any key (branch-window)
        }
        const SoundLevels* track = TrackLevels(chapter);
        if (track == nullptr || start >= track->Seconds()) {
            return;
        }
        std::size_t run = 0, longest = 0, longestEnd = 0;
        const std::size_t first = track->BlockAt(start);
        // In double first: a finish of 1e30 seconds is no block index.
        const auto last = static_cast<std::size_t>(
            std::min(static_cast<double>(track->whole.size()),
                     static_cast<double>(finish) / SoundLevels::blockSeconds));
        for (std::size_t b = first; b < last; ++b) {
            run = track->whole[b] < kSilence ? run + 1 : 0;
            if (run > longest) {
                longest = run;
                longestEnd = b + 1;
            }
        }
        const double silent = static_cast<double>(longest) * SoundLevels::blockSeconds;
        if (silent + 1e-9 < kLongSilence) {
            return;
        }
        const double from = static_cast<double>(longestEnd - longest) * SoundLevels::blockSeconds;
        const double to = static_cast<double>(longestEnd) * SoundLevels::blockSeconds;
        const TiXmlElement* place = event->FirstChildElement(vocab::timefinish);
        context.Warn(place, "silent-window",
                     Describe(event) + " is silent on the track from " + SecondsText(from) +
                         " to " + SecondsText(to) + " s of its window (" + SecondsText(start) +
                         " to " + SecondsText(finish) +
                         " s); a key is answered only when the window closes, so the listener "
                         "hears nothing for up to " +
                         SecondsText(to - from) +
                         " s after it: put sound there (a ticking, music), or let the branch "
                         "wait for a key (timefinish pause)");
    }

    // Where a goto sends the track: the chapter and the time it plays from; false for no jump.
    bool GotoTarget(std::size_t chapter, const TiXmlElement* action, std::size_t& target,
                    const TiXmlElement*& targetEvent, float& from) const {
        const std::string chapterName = AttributeText(action, vocab::chapternodename);
        target = chapter;
        if (!chapterName.empty()) {
            const auto named = std::find_if(context.chapters.begin(), context.chapters.end(),
                                            [&](const TiXmlElement* c) {
                                                return AttributeText(c, vocab::name) == chapterName;
                                            });
            if (named == context.chapters.end()) {
                return false;
            }
            target = static_cast<std::size_t>(named - context.chapters.begin());
        }
        from = 0;
        const auto events = Children(context.chapters[target], vocab::event);
        targetEvent = events.empty() ? nullptr : events.front();
        const std::string eventName = AttributeText(action, vocab::eventnodename);
        for (const TiXmlElement* event : events) {
            if (AttributeText(event, vocab::name) == eventName) {
                from = ParseTime(ChildText(event, vocab::timestart));
                targetEvent = event;
                break;
            }
        }
        return true;
    }

    // Where the track plays on under a reply, and how far into the reply it starts.
    struct Under {
        std::size_t chapter = 0;
        const TiXmlElement* event = nullptr; // the event current there, if any
        float from = 0;                      // seconds on the track
        double after = 0;                    // seconds into the reply
        std::string how;
    };

    // A play action pauses the track, but only until the next of the story's sounds ends or
    // the track is played again: a jump or a new chapter plays it at once, and when the story
    // goes on after the branch, the end of the branch's end sound plays it on.
    void CheckPlays(std::size_t chapter, const std::vector<const TiXmlElement*>& events,
                    std::size_t index, const TiXmlElement* choice) {
        const TiXmlElement* branch = events[index];
        const TiXmlElement* play = nullptr;
        for (const TiXmlElement* action : Children(choice, vocab::action)) {
            const std::string type = AttributeText(action, vocab::type);
            if (type == vocab::play) {
                play = action;
                continue;
            }
            if (type == vocab::die) {
                return;
            }
            if (type != vocab::resume && type != vocab::gotoAction) {
                continue;
            }
            if (play == nullptr) {
                return;
            }
            Under under;
            if (type == vocab::gotoAction &&
                GotoTarget(chapter, action, under.chapter, under.event, under.from)) {
                under.how = "the goto after it plays the track again at once";
            } else if (index + 1 == events.size() && chapter + 1 < context.chapters.size()) {
                under.chapter = chapter + 1;
                under.event = context.chapters[chapter + 1]->FirstChildElement(vocab::event);
                under.how = "the next chapter starts its track at once";
            } else {
                // On from where the window closed, once the end sound has ended.
                const float start = ParseTime(ChildText(branch, vocab::timestart));
                const float finish = ParseTime(ChildText(branch, vocab::timefinish));
                under.chapter = chapter;
                under.event = index + 1 < events.size() ? events[index + 1] : nullptr;
                under.from =
                    static_cast<double>(finish) > pauseThreshold ? std::max(start, finish) : start;
                const SoundLevels* endSound = Levels(ChildText(
                    context.story->FirstChildElement(vocab::options), vocab::eventEndSound));
                under.after = endSound != nullptr ? endSound->Seconds() : 0;
                under.how = under.after > 0 ? "the track goes on under it once the branch's end "
                                              "sound has ended"
                                            : "the track goes on under it";
            }
            CheckOverlap(play, under);
            return;
        }
    }

    void CheckOverlap(const TiXmlElement* play, const Under& under) {
        const std::string file = AttributeText(play, vocab::mfile);
        const SoundLevels* sound = Levels(file);
        const SoundLevels* track = TrackLevels(context.chapters[under.chapter]);
        const float from = under.from;
        if (sound == nullptr || track == nullptr || !std::isfinite(from) ||
            from >= track->Seconds() || under.after >= sound->Seconds()) {
            return;
        }
        // A waiting branch ahead pauses the track again when it opens.
        double until = from + sound->Seconds() - under.after;
        bool ahead = under.event == nullptr;
        for (const TiXmlElement* event : Children(context.chapters[under.chapter], vocab::event)) {
            ahead = ahead || event == under.event;
            const float finish = ParseTime(ChildText(event, vocab::timefinish));
            if (ahead && ChildText(event, vocab::type) == vocab::branch &&
                !(static_cast<double>(finish) > pauseThreshold)) {
                const double opens = ParseTime(ChildText(event, vocab::timestart));
                until = std::min(until, std::max<double>(from, opens));
                break;
            }
        }
        // Block by block where the sound sounds: the track's voice range against the sound's.
        const std::size_t first = track->BlockAt(from);
        const auto blocks =
            static_cast<std::size_t>(std::clamp((until - from) / SoundLevels::blockSeconds, 0.0,
                                                static_cast<double>(track->voice.size())));
        double soundPower = 0;
        double trackPower = 0;
        std::size_t heard = 0;
        for (std::size_t k = 0;
             k < sound->voice.size() && k < blocks && first + k < track->voice.size(); ++k) {
            if (sound->whole[k] < kSilence) {
                continue;
            }
            soundPower += std::pow(10.0, sound->voice[k] / 10.0);
            trackPower += std::pow(10.0, track->voice[first + k] / 10.0);
            ++heard;
        }
        const double overlap = static_cast<double>(heard) * SoundLevels::blockSeconds;
        if (overlap + 1e-9 < kOverlapHeard ||
            10 * std::log10(std::max(trackPower, 1e-30) / static_cast<double>(heard)) <
                kVoiceHeard ||
            10 * std::log10(soundPower / std::max(trackPower, 1e-30)) >= kVoiceMargin) {
            return;
        }
        context.Warn(play, "two-voices",
                     "'" + file + "' (" + SecondsText(sound->Seconds()) +
                         " s) is heard over the track of " +
                         Describe(context.chapters[under.chapter]) + " from " + SecondsText(from) +
                         " s, which is about as loud in the range of a voice: " + under.how +
                         ", not after the sound; leave that stretch of the track silent or "
                         "quiet, or put the words on the track itself");
    }

    CheckContext& context;
    std::map<std::string, std::optional<SoundLevels>> cache;
};

} // namespace

void CheckListening(CheckContext& context) {
    Listening(context).Run();
}
