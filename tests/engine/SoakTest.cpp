/*
 * Plays one looping story for a simulated ten hours of 100 ms ticks with random keys and skips.
 * After every tick it checks the story object's state invariants, and at the end it checks that
 * the heap in use has not grown since the first hour. SoakStory stands in for the audio layer with
 * a simulated track and drives Tick through ClockTick. Whenever that track stops, the test reloads
 * and restarts the story. The heap figure comes from glibc's mallinfo2 and is ignored under
 * AddressSanitizer.
 */
#include "RecordingStory.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <random>

namespace {

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer replaces the allocator, so mallinfo2 would not measure the story's allocations.
// GCC signals it with __SANITIZE_ADDRESS__, Clang through __has_feature.
constexpr bool heapIsMeasurable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool heapIsMeasurable = false;
#else
constexpr bool heapIsMeasurable = true;
#endif
#else
constexpr bool heapIsMeasurable = true;
#endif

// A story object on an ideal main track: the position moves 100 ms per tick while playing, a
// track is 40 s long and stops at its end. It keeps no log, so a long run holds no memory of
// its own.
class SoakStory : public AudioClassStoryT {
public:
    // Only while this is true does ClockTick move the track and call Tick.
    bool playing = false;
    int positionMs = 0;
    long stops = 0;

    // Each call advances 100 ms, giving 10 ticks per second and the 36000 per hour the test
    // counts. Reaching 40000 ms stops the track without a Tick, which makes Stopped() true.
    void ClockTick() {
        if (!playing) {
            return;
        }
        positionMs += 100;
        if (positionMs >= 40000) {
            positionMs = 40000;
            playing = false;
            return;
        }
        // The position is converted to seconds for the story, e.g. 2500 ms becomes 2.5f.
        storyTime = static_cast<float>(positionMs * 0.001);
        Tick();
    }

    // The story object's own promises, checked from outside after every step.
    void ExpectInvariants() const {
        // ASSERT in a helper returns only from this function, so the soak loop keeps going after a
        // failure. The checks are that waiting for input needs an open branch, an open branch
        // needs a current event, each held element's root is the current document, and the current
        // event is a child of the current chapter.
        ASSERT_TRUE(!awaitingInput || branchOpen);
        ASSERT_TRUE(!branchOpen || eventNode != nullptr);
        for (const TiXmlElement* handle : {storyNode, optionsNode, chapterNode, mediaTrackNode,
                                           eventNode, savedChapterNode, savedEventNode}) {
            if (handle != nullptr) {
                const TiXmlNode* top = handle;
                while (top->Parent() != nullptr) {
                    top = top->Parent();
                }
                ASSERT_EQ(top, document.get());
            }
        }
        if (eventNode != nullptr) {
            ASSERT_EQ(eventNode->Parent(), chapterNode);
        }
    }
    bool Stopped() const { return !playing; }

protected:
    // Opening a track leaves it paused at 0; the story then seeks and plays it.
    bool OpenStoryTrack(std::string) override {
        playing = false;
        positionMs = 0;
        return true;
    }
    bool SeekStoryTrack(float seconds) override {
        // Seeking to 2.5 s sets the position to 2500 ms.
        positionMs = static_cast<int>(seconds * 1000.0);
        return true;
    }
    bool PlayStoryTrack(bool play) override {
        playing = play;
        return true;
    }
    void StopPlayback() override {
        playing = false;
        ++stops;
    }
};

// The script never finishes on its own. The TIMEOUT of q returns to q. The pause branch at 6 s
// takes any key and goes back to chapter A. Chapter B's branch jumps to A's q. Only "D" (die) or
// reaching 40 s on the track stops playback.
const char* loopingStory = R"(<story fileversion="1"><options/>
<chapter name="A"><mediatrack><audiofile>a.mp3</audiofile></mediatrack>
  <event><timestart>1</timestart><type>marker</type></event>
  <event name="q"><timestart>2</timestart><timefinish>4</timefinish><type>branch</type>
    <choice><input>A</input><action type="goto" chapternodename="B"/></choice>
    <choice><input>B</input><action type="play" mfile="x.mp3"/><action type="resume"/></choice>
    <choice><input>D</input><action type="die"/></choice>
    <choice><input>TIMEOUT</input><action type="goto" eventnodename="q"/></choice>
  </event>
  <event><timestart>5</timestart><type>savepoint</type></event>
  <event><timestart>6</timestart><timefinish>pause</timefinish><type>branch</type>
    <choice><input>*</input><action type="goto" chapternodename="A"/></choice>
  </event>
</chapter>
<chapter name="B"><mediatrack><audiofile>b.mp3</audiofile></mediatrack>
  <event><timestart>1</timestart><timefinish>3</timefinish><type>branch</type>
    <choice><input>Sp</input><action type="goto" chapternodename="A" eventnodename="q"/></choice>
  </event>
  <event><timestart>4</timestart><type>marker</type></event>
</chapter></story>)";

TEST(Soak, TenHoursOfRandomKeysKeepTheInvariantsAndTheHeapFlat) {
    StoryFolder dir;
    const std::string path = dir.Write("story.xml", loopingStory);
    SoakStory story;
    // A fixed seed makes every run press the same keys, so a failure repeats.
    std::mt19937 random(20261213);
    const char* keys[] = {"A", "B", "D", "Sp", "Cr", "Z"};
    auto restart = [&] {
        ASSERT_TRUE(story.Load(path));
        ASSERT_TRUE(story.StartFirstChapter());
    };
    restart();
    constexpr long ticksPerHour = 36000;
    std::size_t heapAfterFirstHour = 0;
    long restarts = 0;
    for (long tick = 0; tick < 10 * ticksPerHour; ++tick) {
        // Roughly one tick in 20 gets a key, and one in 5000 a skip.
        if (random() % 20 == 0) {
            story.TakeInput(keys[random() % std::size(keys)]);
        }
        if (random() % 5000 == 0) {
            story.SkipEvent();
        }
        story.ClockTick();
        story.ExpectInvariants();
        if (story.Stopped()) {
            restart(); // a die, or a track that ran out: the listener plays again
            ++restarts;
        }
        // The baseline is taken at tick 36000, so only growth during the last nine hours counts,
        // with 64 KiB of slack.
        if (tick == ticksPerHour) {
            heapAfterFirstHour = mallinfo2().uordblks;
        }
    }
    // At least one restart proves the die or end-of-track path was exercised.
    EXPECT_GT(restarts, 0);
    if (heapIsMeasurable) {
        EXPECT_LE(mallinfo2().uordblks, heapAfterFirstHour + 64 * 1024);
    }
}

} // namespace
