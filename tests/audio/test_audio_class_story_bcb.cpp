/*
 * Tests how AudioClassStoryBcbT forwards its output operations to a bound StoryChannels.
 * ExposedStory makes the protected operations callable and records the stop, clear and beep
 * overrides in a HeardLog. The forwardings table pairs each operation with a call and a check of
 * the rig's simulated channels. Each row runs twice: once on an unbound story, which must leave
 * the channels and its log alone, and once bound to a fresh Rig. The last test loads a script
 * through a bound story, then starts its first chapter.
 */
#include "AudioClassStoryBcb.h"
#include "StoryChannelsRig.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The output operations are protected: the story calls them. Tests call them directly, and
// hear what the binding leaves to whoever plays the story.
class ExposedStory : public AudioClassStoryBcbT {
public:
    // The binding may be left null here and given later through Bind, as the loading test does.
    explicit ExposedStory(HeardLog& heard, StoryChannels* bound = nullptr)
        : AudioClassStoryBcbT(bound), log(heard) {}
    void ClearKeyDisplay() override { log.Log("clear"); }
    // The base's stop runs before "stop" is logged, so the StopPlayback row sees both a stopped
    // main channel and the log entry.
    void StopPlayback() override {
        AudioClassStoryBcbT::StopPlayback();
        log.Log("stop");
    }
    // The Play...Sound rows open no sound first, and when bound their checks expect exactly this
    // one beep.
    void EventSoundFailed() override { log.Log("beep"); }
    using AudioClassStoryBcbT::Bind;
    using AudioClassStoryBcbT::OpenEndSound;
    using AudioClassStoryBcbT::OpenKeyPressSound;
    using AudioClassStoryBcbT::OpenStartSound;
    using AudioClassStoryBcbT::OpenStoryTrack;
    using AudioClassStoryBcbT::PlayAuxSound;
    using AudioClassStoryBcbT::PlayEndSound;
    using AudioClassStoryBcbT::PlayKeyPressSound;
    using AudioClassStoryBcbT::PlayStartSound;
    using AudioClassStoryBcbT::PlayStoryTrack;
    using AudioClassStoryBcbT::SeekStoryTrack;

    // A reference: the HeardLog passed in must outlive the story.
    HeardLog& log;
};

struct Forwarding {
    const char* operation;
    // Operations returning nothing are wrapped with the comma operator to give true, so the bound
    // run's EXPECT_TRUE holds for them as well.
    std::function<bool(ExposedStory&, Rig&)> call; // the operation's result, true for none
    std::function<void(Rig&)> check;               // what the bound call did to the channels
};

const Forwarding forwardings[] = {
    {"OpenStoryTrack",
     [](ExposedStory& s, Rig& r) { return s.OpenStoryTrack(r.folder / "track.mp3"); },
     [](Rig& r) { EXPECT_EQ(r.main->Mode(), ChannelMode::Stopped); }},
    {"SeekStoryTrack",
     [](ExposedStory& s, Rig& r) {
         // The track is opened on the channels directly, so only the seek goes through the story;
         // the unbound run does this too, which is why it never checks the main channel.
         r.channels->OpenStoryTrack(r.folder / "track.mp3");
         // 1.5 seconds, read back from the main channel as 1500 ms.
         return s.SeekStoryTrack(1.5f);
     },
     [](Rig& r) { EXPECT_EQ(r.main->Position(), 1500); }},
    {"PlayStoryTrack",
     [](ExposedStory& s, Rig& r) {
         r.channels->OpenStoryTrack(r.folder / "track.mp3");
         return s.PlayStoryTrack(true);
     },
     [](Rig& r) { EXPECT_EQ(r.main->Mode(), ChannelMode::Playing); }},
    {"PlayAuxSound",
     [](ExposedStory& s, Rig& r) { return s.PlayAuxSound(r.folder / "aux.mp3", true); },
     [](Rig& r) { EXPECT_EQ(r.aux->Mode(), ChannelMode::Playing); }},
    {"OpenStartSound",
     [](ExposedStory& s, Rig& r) { return s.OpenStartSound(r.folder / "short.mp3"); },
     [](Rig& r) { EXPECT_EQ(r.start->Mode(), ChannelMode::Stopped); }},
    {"OpenEndSound", [](ExposedStory& s, Rig& r) { return s.OpenEndSound(r.folder / "short.mp3"); },
     [](Rig& r) { EXPECT_EQ(r.end->Mode(), ChannelMode::Stopped); }},
    {"OpenKeyPressSound",
     [](ExposedStory& s, Rig& r) { return s.OpenKeyPressSound(r.folder / "key.mp3"); },
     [](Rig& r) { EXPECT_EQ(r.key->Mode(), ChannelMode::Stopped); }},
    {"PlayStartSound", [](ExposedStory& s, Rig&) { return s.PlayStartSound(), true; },
     [](Rig& r) { EXPECT_EQ(r.window.log, "beep"); }},
    {"PlayEndSound", [](ExposedStory& s, Rig&) { return s.PlayEndSound(), true; },
     [](Rig& r) { EXPECT_EQ(r.window.log, "beep"); }},
    {"PlayKeyPressSound", [](ExposedStory& s, Rig&) { return s.PlayKeyPressSound(), true; },
     [](Rig& r) { EXPECT_EQ(r.window.log, "beep"); }},
    {"StopPlayback",
     [](ExposedStory& s, Rig& r) {
         r.channels->OpenStoryTrack(r.folder / "track.mp3");
         r.channels->PlayStoryTrack(true);
         // Emptied so the check sees only what StopPlayback itself adds.
         r.window.log.clear();
         return s.StopPlayback(), true;
     },
     [](Rig& r) {
         EXPECT_EQ(r.main->Mode(), ChannelMode::Stopped);
         EXPECT_EQ(r.window.log, "stop");
     }},
};

TEST(AudioClassStoryBcb, EachOperationReachesTheBoundChannelsAndUnboundDoesNothing) {
    for (const auto& f : forwardings) {
        SCOPED_TRACE(f.operation);
        {
            // A fresh rig for each run, so nothing the unbound call did carries over into the
            // bound one.
            Rig rig;
            HeardLog heard;
            // Logs into its own HeardLog, not rig.window.
            ExposedStory unbound(heard);
            f.call(unbound, rig); // a result of false is all an unbound story gives
            // Unbound, the Play...Sound rows must not beep. Only StopPlayback's override logs,
            // because it logs after the base whatever the binding.
            EXPECT_EQ(heard.log, f.operation == std::string("StopPlayback") ? "stop" : "");
            // No row's direct channel calls touch aux or key, so NoDevice there shows that the
            // unbound story reached neither.
            EXPECT_EQ(rig.aux->Mode(), ChannelMode::NoDevice);
            EXPECT_EQ(rig.key->Mode(), ChannelMode::NoDevice);
        }
        Rig rig;
        // Logs into rig.window, the log the rows' checks read.
        ExposedStory bound(rig.window, rig.channels.get());
        EXPECT_TRUE(f.call(bound, rig));
        f.check(rig);
    }
}

TEST(AudioClassStoryBcb, UnboundOperationsWithAResultGiveFalse) {
    Rig rig;
    HeardLog heard;
    ExposedStory story(heard);
    // Each operation that has a result gives false unbound, even with valid files.
    EXPECT_FALSE(story.OpenStoryTrack(rig.folder / "track.mp3"));
    EXPECT_FALSE(story.SeekStoryTrack(1));
    EXPECT_FALSE(story.PlayStoryTrack(true));
    EXPECT_FALSE(story.PlayAuxSound(rig.folder / "aux.mp3", false));
    EXPECT_FALSE(story.OpenStartSound(rig.folder / "short.mp3"));
    EXPECT_FALSE(story.OpenEndSound(rig.folder / "short.mp3"));
    EXPECT_FALSE(story.OpenKeyPressSound(rig.folder / "key.mp3"));
}

TEST(AudioClassStoryBcb, LoadedStoryOpensItsSoundsAndPlaysItsFirstChapter) {
    Rig rig;
    const std::string script = rig.folder.Write(
        "story.xml", "<story fileversion='1'><options>"
                     "<event_startsound>short.mp3</event_startsound>"
                     "<event_endsound>aux.mp3</event_endsound>"
                     "<event_keypresssound>key.mp3</event_keypresssound></options>"
                     "<chapter><mediatrack><audiofile>track.mp3</audiofile></mediatrack>"
                     "</chapter></story>");
    ExposedStory story(rig.window);
    // Bound before Load, so the sounds named in the script are opened on the rig's channels.
    story.Bind(rig.channels.get());
    ASSERT_TRUE(story.Load(script)) << story.LastError();
    // The log holds only "stop": loading opens the three sounds without any beep.
    EXPECT_EQ(rig.window.log, "stop") << "the reset before loading stops playback";
    // The script names its sounds relative to the story folder, and each channel reports the
    // joined full path.
    EXPECT_EQ(rig.start->Path(), rig.folder / "short.mp3");
    EXPECT_EQ(rig.end->Path(), rig.folder / "aux.mp3");
    EXPECT_EQ(rig.key->Path(), rig.folder / "key.mp3");
    ASSERT_TRUE(story.StartFirstChapter()) << story.LastError();
    EXPECT_EQ(rig.main->Mode(), ChannelMode::Playing);
    EXPECT_EQ(rig.main->Path(), rig.folder / "track.mp3");
}

} // namespace
