// A story that can no longer move leaves the player idle, saying why where something failed.
#include "PlayerFixture.h"

#include <optional>

namespace {

std::string Chapter(const std::string& name, const std::string& track, const std::string& events) {
    return "<chapter name=\"" + name + "\"><mediatrack><audiofile>" + track +
           "</audiofile></mediatrack>" + events + "</chapter>\n";
}

std::string Marker(const std::string& start) {
    return "<event><timestart>" + start + "</timestart><type>marker</type></event>";
}

// A branch from `start` to `finish` ("pause" waits for a key): N dies, anything else goes on.
std::string Branch(const std::string& start, const std::string& finish) {
    return "<event><timestart>" + start + "</timestart><timefinish>" + finish +
           "</timefinish><type>branch</type>"
           "<choice><input>N</input><action type=\"die\"/></choice>"
           "<choice><input>*</input><action type=\"resume\"/></choice></event>";
}

class StoryEnd : public PlayerFixture {
protected:
    void SetUp() override {
        AddCues();
        Open();
    }
};

TEST_F(StoryEnd, AStoryThatCanNoLongerMoveGoesIdle) {
    struct Case {
        const char* name;
        std::string chapters;
        int playMs;
        const char* key; // typed after playMs, then the clock runs on for 3 s; "" for none
        // Where a message is expected, a part of it (the story's own reason); "" for none.
        const char* message;
        int endedCues; // -1: not pinned
        bool idle;
    };
    const std::vector<Case> cases = {
        {"first chapter's track missing", Chapter("one", "missing.mp3", Marker("1")), 0, "",
         "missing.mp3", 0, true},
        {"first chapter's track empty", Chapter("one", "empty.mp3", Marker("1")), 0, "",
         "empty.mp3", 0, true},
        {"first chapter without a mediatrack",
         "<chapter name=\"one\">" + Marker("1") + "</chapter>", 0, "", "mediatrack", 0, true},
        {"later chapter's track cannot open",
         Chapter("one", "short.mp3", Marker("0.5")) + Chapter("two", "missing.mp3", ""), 1000, "",
         "missing.mp3", 0, true},
        {"later chapter's track undecodable",
         Chapter("one", "short.mp3", Marker("0.5")) + Chapter("two", "empty.mp3", ""), 1000, "",
         "empty.mp3", 0, true},
        {"last track runs out", Chapter("one", "short.mp3", Marker("0.5")), 3000, "", "", 1, true},
        {"event pending past the track's end", Chapter("one", "short.mp3", Marker("5")), 3000, "",
         "", 1, true},
        {"timed branch open past the track's end", Chapter("one", "short.mp3", Branch("1", "5")),
         3000, "", "", 1, true},
        {"the story dies", Chapter("one", "long.mp3", Branch("1", "pause")), 1500, "n", "", 1,
         true},
        {"a waiting branch is no dead end", Chapter("one", "short.mp3", Branch("1", "pause")),
         40000, "", "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = std::string("Stories/") + c.name + "/";
        AddSound(dir + "short.mp3", 2000);
        AddSound(dir + "long.mp3", 30000);
        WriteFile(dir + "empty.mp3", ""); // no sound the device can decode
        const std::string script = AddStory(c.name, c.chapters);
        view.Clear();

        Start(script);
        Play(c.playMs);
        if (*c.key != '\0') {
            Key(c.key);
            Play(3000);
        }
        EXPECT_EQ(player->Playing(), !c.idle);
        EXPECT_EQ(view.playing, !c.idle);
        EXPECT_NE(track->Mode(), c.idle ? ChannelMode::Playing : ChannelMode::Stopped);
        if (*c.message != '\0') {
            ASSERT_EQ(view.messages.size(), 1u);
            EXPECT_EQ(view.messages[0].text, player->Story().LastError());
            EXPECT_NE(view.messages[0].text.find(c.message), std::string::npos)
                << view.messages[0].text;
            EXPECT_EQ(view.messages[0].detail, "");
            // By ear the story stops: the beep says something is wrong before the box does.
            EXPECT_EQ(view.Count(PlayerCue::Beep), 1);
        } else {
            EXPECT_TRUE(view.messages.empty());
        }
        if (c.endedCues >= 0) {
            EXPECT_EQ(view.Count(PlayerCue::Ended), c.endedCues);
        }
        if (c.endedCues > 0) {
            EXPECT_TRUE(cue->Path().ends_with("Cues/Ended.wav"));
            EXPECT_EQ(view.said.back(), "Story ended");
        }

        // Idle stays idle: nothing more is said.
        const auto said = view.cues.size();
        Play(2000);
        EXPECT_EQ(view.cues.size(), said);
        EXPECT_EQ(view.messages.size(), *c.message != '\0' ? 1u : 0u);
        player->Abort();
    }
}

TEST_F(StoryEnd, LoadFailureShowsTheStorysReasonAsDetail) {
    struct Case {
        const char* name;
        std::string chosen;
        const char* reason; // a part of the detail
    };
    WriteFile("Stories/Bare/story.xml", "<story><options/></story>");
    WriteFile("Stories/Broken/story.xml", "<story fileversion=\"1.0\"><options>");
    const std::vector<Case> cases = {
        {"missing script", appFolder + "Stories/Nowhere/story.xml", "Nowhere/story.xml"},
        {"not well-formed", appFolder + "Stories/Broken/story.xml", "failed to create xml doc"},
        {"no fileversion", appFolder + "Stories/Bare/story.xml", "fileversion attribute"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.Clear();
        Start(c.chosen);
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_EQ(view.messages[0].text, "Error:Story file could not be loaded.");
        EXPECT_EQ(view.messages[0].detail, player->Story().LastError());
        EXPECT_NE(view.messages[0].detail.find(c.reason), std::string::npos)
            << view.messages[0].detail;
        EXPECT_FALSE(player->Playing());
        EXPECT_FALSE(view.playing);
    }

    // The failure is not taken for one of the next story, which ends as any other.
    const std::string good = AddStory("Good", "<chapter name=\"one\"><mediatrack><audiofile>"
                                              "t.mp3</audiofile></mediatrack></chapter>");
    AddSound("Stories/Good/t.mp3", 1000);
    view.Clear();
    Start(good);
    EXPECT_TRUE(player->Playing());
    Play(1500);
    EXPECT_FALSE(player->Playing());
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(view.Count(PlayerCue::Ended), 1);
}

// No sound device: the story plays on silently, the player says so once in a box and aloud,
// keeps trying as each sound starts, and says when sound is back.
TEST_F(StoryEnd, NoSoundDeviceIsSaidAndSoIsItsReturn) {
    AddSound("Stories/Quiet/long.mp3", 30000);
    const std::string script = AddStory("Quiet", Chapter("one", "long.mp3", Marker("1")));
    struct Step {
        const char* what;
        std::optional<std::string> refusal;
        std::vector<std::string> said;
        std::size_t boxes;
    };
    const Step steps[] = {
        {"the device cannot be opened", "no sound server", {"Playing", "No sound device"}, 1},
        {"it opens again", std::nullopt, {"Playing", "Sound is back"}, 1},
        {"and is gone again: no second box", "no card", {"Playing", "No sound device"}, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        audio.RefuseDevice(step.refusal);
        view.said.clear();
        Start(script);
        Play(500);
        EXPECT_TRUE(player->Playing());
        EXPECT_EQ(view.said, step.said);
        ASSERT_EQ(view.messages.size(), step.boxes);
        EXPECT_EQ(view.messages[0].text, StoryPlayer::kNoSoundMessage);
        EXPECT_EQ(view.messages[0].detail, "no sound server");
    }
}

} // namespace
