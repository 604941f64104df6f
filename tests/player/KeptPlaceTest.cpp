// A story's place is kept across runs, and Continue starts it from there.
#include "KeptPlace.h"
#include "PlaceKeeper.h"
#include "PlayerFixture.h"

#include "AtomicFile.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// One: narration, a marker at 2 s, a timed branch 4-6 s (G jumps to two/e2, A plays a 3 s
// sound that holds the story, D dies), a branch at 9 s that waits for any key, a marker at
// 12 s. Two: 5 s with markers at 1 and 2 s.
const char* const kChapters = R"(
  <chapter name="one"><mediatrack><audiofile>one.mp3</audiofile></mediatrack>
    <event name="m1"><timestart>2</timestart><type>marker</type></event>
    <event name="timed"><timestart>4</timestart><timefinish>6</timefinish><type>branch</type>
      <choice><input>G</input><action type="goto" chapternodename="two" eventnodename="e2"/></choice>
      <choice><input>A</input><action type="play" mfile="aux.mp3"/><action type="resume"/></choice>
      <choice><input>D</input><action type="die"/></choice>
    </event>
    <event name="wait"><timestart>9</timestart><timefinish>pause</timefinish><type>branch</type>
      <choice><input>*</input><action type="resume"/></choice>
    </event>
    <event name="m2"><timestart>12</timestart><type>marker</type></event>
  </chapter>
  <chapter name="two"><mediatrack><audiofile>two.mp3</audiofile></mediatrack>
    <event name="e1"><timestart>1</timestart><type>marker</type></event>
    <event name="e2"><timestart>2</timestart><type>marker</type></event>
  </chapter>
)";

class KeptPlaces : public PlayerFixture {
protected:
    KeptPlaces() {
        stateFolder = appFolder + "state";
        script = AddStory("Tale", kChapters);
        AddSound("Stories/Tale/one.mp3", 20000);
        AddSound("Stories/Tale/two.mp3", 5000);
        AddSound("Stories/Tale/aux.mp3", 3000);
        AddCues();
        Reopen();
    }

    // A new run of the player over the same state folder.
    void Reopen() {
        if (player)
            player->Quit();
        Open(Options{"", stateFolder, true});
    }
    // A new run with nothing kept; `before` runs while no player is there to write.
    void Fresh(const std::function<void()>& before = {}) {
        player.reset(); // its last writes are done when it is gone
        fs::remove_all(stateFolder);
        if (before)
            before();
        Reopen();
    }
    void Continue() {
        player->Continue(script);
        queue.DeliverAll();
    }
    std::string PlaceFile() const {
        return stateFolder + "/" + KeptPlaceFileName("Tale/story.xml");
    }
    std::string CurrentEvent() const;

    std::string stateFolder;
    std::string script;
};

std::string KeptPlaces::CurrentEvent() const {
    const TiXmlElement* event = player->Story().Event();
    if (event == nullptr)
        return "";
    const KeptPlace here = player->Story().PlaceHere(0);
    return here.chapterName + "/" + here.eventName;
}

TEST_F(KeptPlaces, WaysToLeaveAndWhereContinuingLands) {
    struct Case {
        const char* how;
        std::vector<std::pair<int, std::string>> steps; // play ms, then type the key ("" none)
        const char* track;                              // where continuing lands
        int fromMs, toMs;                               // its track time, within one tick
        const char* event;
    };
    const Case cases[] = {
        {"plain narration", {{3000, ""}}, "one.mp3", 2000, 2100, "one/timed"},
        {"an open timed branch", {{4500, ""}}, "one.mp3", 2000, 2100, "one/timed"},
        {"a waiting branch", {{9500, ""}}, "one.mp3", 6000, 6100, "one/wait"},
        {"an aux sound holding the story",
         {{4500, "a"}, {1600, ""}},
         "one.mp3",
         6000,
         6100,
         "one/wait"},
        {"just after a goto into another chapter",
         {{4500, "g"}, {1500, ""}},
         "two.mp3",
         2000,
         2000,
         "two/e2"},
        {"after a die: from the beginning", {{4500, "d"}, {1600, ""}}, "one.mp3", 0, 0, "one/m1"},
        {"after the last chapter's end: from the beginning",
         {{4500, "g"}, {5000, ""}},
         "one.mp3",
         0,
         0,
         "one/m1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Fresh();
        Start(script);
        for (const auto& [ms, key] : c.steps) {
            Play(ms);
            if (!key.empty())
                Key(key);
        }
        Reopen(); // as when the window closes
        view.Clear();
        Continue();
        ASSERT_TRUE(player->Playing());
        EXPECT_NE(track->Path().find(c.track), std::string::npos) << track->Path();
        EXPECT_GE(track->Position(), c.fromMs);
        EXPECT_LE(track->Position(), c.toMs);
        EXPECT_EQ(track->Mode(), ChannelMode::Playing);
        EXPECT_EQ(CurrentEvent(), c.event);
        EXPECT_EQ(view.Count(PlayerCue::Beep), 0);
        EXPECT_TRUE(view.messages.empty());
    }
}

// The waiting branch left open is asked again: continuing leads up to it, and a key answers.
TEST_F(KeptPlaces, AQuestionLeftUnansweredIsAskedAgain) {
    Start(script);
    Play(9500);
    player->Abort();
    Continue();
    Play(3100);
    EXPECT_TRUE(player->Story().AwaitingInput());
    EXPECT_TRUE(Key("x"));
}

TEST_F(KeptPlaces, AnEditedScriptThatLostThePlaceStartsFromTheBeginningAfterOneBeep) {
    for (const char* renamed : {"<chapter name=\"three\">", "<event name=\"e3\">"}) {
        SCOPED_TRACE(renamed);
        Fresh([&] { AddStory("Tale", kChapters); });
        Start(script);
        Play(4500);
        Key("g");
        Play(1500); // the goto to two/e2, which is current
        player->Abort();
        std::string edited = kChapters;
        const std::string from =
            renamed[1] == 'c' ? "<chapter name=\"two\">" : "<event name=\"e2\">";
        edited.replace(edited.find(from), from.size(), renamed);
        AddStory("Tale", edited);
        view.Clear();
        Continue();
        EXPECT_EQ(view.Count(PlayerCue::Beep), 1);
        EXPECT_NE(track->Path().find("one.mp3"), std::string::npos);
        EXPECT_EQ(track->Position(), 0);
        EXPECT_EQ(CurrentEvent(), "one/m1");
    }
}

// The program's Tale and a listener's own Tale keep a place each; the program's is still read
// from the file it has always had.
TEST_F(KeptPlaces, StoriesOfOneNameInTwoFoldersKeepAPlaceEach) {
    const std::string own = appFolder + "own/";
    std::ifstream in(script, std::ios::binary);
    WriteFile("own/Tale/story.xml", std::string(std::istreambuf_iterator<char>(in), {}));
    AddSound("own/Tale/one.mp3", 20000);
    for (const char* sound : {"two.mp3", "start.mp3", "end.mp3", "key.mp3"})
        AddSound(std::string("own/Tale/") + sound, 1000);
    Start(script);
    Play(9500); // the program's Tale at one/wait
    player->Quit();
    player->FlushPlaces();
    ASSERT_TRUE(fs::exists(PlaceFile())) << "today's file of the program's story";
    Open(Options{"", stateFolder, true, own});
    player->ScanStories();
    ASSERT_EQ(player->StoryNames(), (std::vector<std::string>{"Tale", "Tale"}));
    EXPECT_TRUE(player->HasKeptPlace(0));
    EXPECT_FALSE(player->HasKeptPlace(1)) << "the listener's Tale has none of its own";
    view.Clear();
    player->Continue(own + "Tale/story.xml");
    EXPECT_EQ(track->Position(), 0);
    Play(4500); // the listener's Tale at one/timed
    player->Abort();
    player->Continue(script);
    EXPECT_EQ(CurrentEvent(), "one/wait");
    player->Abort();
    player->Continue(own + "Tale/story.xml");
    EXPECT_EQ(CurrentEvent(), "one/timed");
    EXPECT_EQ(view.Count(PlayerCue::Beep), 0);
}

TEST_F(KeptPlaces, WithoutAKeptPlaceContinueIsPlay) {
    Continue();
    EXPECT_TRUE(player->Playing());
    EXPECT_EQ(track->Position(), 0);
}

// Enter by mistake: Play still starts from the beginning, but the place left before stays kept
// until the new run has reached its first event or played a minute; Escape and Ctrl+Enter
// then return to it.
TEST_F(KeptPlaces, PlayStartsFromTheBeginningAndKeepsTheOldPlaceAWhile) {
    const std::string longScript = AddStory("Long", R"(
      <chapter name="one"><mediatrack><audiofile>one.mp3</audiofile></mediatrack>
        <event name="m70"><timestart>70</timestart><type>marker</type></event>
        <event name="m80"><timestart>80</timestart><type>marker</type></event>
      </chapter>)");
    AddSound("Stories/Long/one.mp3", 90000);
    struct Case {
        const char* what;
        const std::string& story;
        int firstMs;  // the run that left a place
        int secondMs; // the run from the beginning, then Escape
        int fromMs, toMs;
        const char* event; // where Ctrl+Enter then lands
    };
    const Case cases[] = {
        {"Escape at once", script, 9500, 500, 6000, 6100, "one/wait"},
        {"before the first event", script, 9500, 1900, 6000, 6100, "one/wait"},
        {"past the first event", script, 9500, 2500, 2000, 2100, "one/timed"},
        {"not yet a minute", longScript, 75000, 59000, 70000, 70100, "one/m80"},
        {"a minute", longScript, 75000, 61000, 0, 0, "one/m70"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Start(c.story);
        Play(c.firstMs);
        player->Abort();
        Start(c.story);
        EXPECT_EQ(track->Position(), 0);
        Play(c.secondMs);
        player->Abort();
        player->Continue(c.story);
        queue.DeliverAll();
        EXPECT_GE(track->Position(), c.fromMs);
        EXPECT_LE(track->Position(), c.toMs);
        EXPECT_EQ(CurrentEvent(), c.event);
    }
}

// Outside input: whatever lies where the place belongs is ignored with one line on stderr, and
// the story starts from its beginning.
TEST_F(KeptPlaces, BadStateFilesAreIgnored) {
    const KeptPlace good{"one", 0, "wait", 2, 6000};
    const std::string whole = FormatKeptPlace(good);
    struct Case {
        const char* what;
        std::string content; // written as the place file; "<folder>" makes a folder there
    };
    const Case cases[] = {
        {"empty", ""},
        {"truncated", whole.substr(0, whole.size() / 2)},
        {"binary", std::string("\x00\xff\x7f\x01morvane", 11)},
        {"huge", std::string(1 << 20, 'x')},
        {"another version", "morvane-place 2\n" + whole.substr(whole.find('\n') + 1)},
        {"negative time", "morvane-place 1\nchapter=one\nchapterIndex=0\nevent=wait\neventIndex=2\n"
                          "trackMs=-5\nend\n"},
        {"a folder in place of the file", "<folder>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh([&] {
            fs::create_directories(stateFolder);
            if (c.content == "<folder>")
                fs::create_directories(PlaceFile());
            else
                std::ofstream(PlaceFile(), std::ios::binary) << c.content;
        });
        testing::internal::CaptureStderr();
        Continue();
        player->FlushPlaces();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(player->Playing());
        EXPECT_EQ(track->Position(), 0);
        EXPECT_EQ(CurrentEvent(), "one/m1");
        EXPECT_GE(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 2) << said;
        if (c.content == "<folder>") {
            EXPECT_TRUE(fs::is_directory(PlaceFile())) << "the folder was replaced";
        }
    }
}

TEST_F(KeptPlaces, AnUnwritableStateFolderIsSaidOnceAndTheStoryPlaysOn) {
    stateFolder = WriteFile("not-a-folder", "x") + "/state";
    Reopen();
    testing::internal::CaptureStderr();
    Start(script);
    Play(9500);
    Key("x");
    Play(3000);
    player->FlushPlaces();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(player->Playing());
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("places cannot be kept"), std::string::npos) << said;
    // And to the listener, once: in the box, with why, and in words.
    Play(5000);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, StoryPlayer::kPlacesNotKeptMessage);
    EXPECT_NE(view.messages[0].detail, "");
    EXPECT_EQ(std::count(view.said.begin(), view.said.end(), "Places cannot be kept"), 1);
}

// A preview that is there but cannot play would leave the line silent: the beep. A story may
// have none.
TEST_F(KeptPlaces, APreviewThatCannotPlayBeeps) {
    const std::string preview = "Stories/Tale/ShortInfo.mp3";
    player->ScanStories();
    struct Case {
        const char* what;
        std::function<void()> make;
        int beeps;
    };
    const Case cases[] = {
        {"none", [] {}, 0},
        {"empty", [&] { WriteFile(preview, ""); }, 1},
        {"playable", [&] { AddSound(preview, 1000); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        view.Clear();
        player->Choose(0, true);
        EXPECT_EQ(view.Count(PlayerCue::Beep), c.beeps);
        EXPECT_EQ(view.said, std::vector<std::string>{"Tale"});
    }
}

// A listener who comes back to the list hears that Ctrl+Enter continues, after the preview.
TEST_F(KeptPlaces, TheKeptCueFollowsThePreview) {
    AddSound("Stories/Tale/ShortInfo.mp3", 1000);
    player->ScanStories();
    player->PlayStoryPreview(0);
    Play(2000);
    EXPECT_EQ(view.Count(PlayerCue::Kept), 0) << "no place kept yet";
    Start(script);
    Play(3000);
    player->Abort();
    view.Clear();
    player->PlayStoryPreview(0);
    Play(500);
    EXPECT_EQ(view.Count(PlayerCue::Kept), 0) << "not over the preview";
    Play(700);
    EXPECT_EQ(view.Count(PlayerCue::Kept), 1);
}

// Idle, the 100 ms clock runs on only until what is due on it has been said: the kept cue after
// the preview, and a place that could not be written as the story was left.
TEST_F(KeptPlaces, IdleTheClockStopsOnceTheKeptCueAndAFailureAreSaid) {
    SimulatedClock& clock = simulated.Clock();
    clock.SkipUnneededPeriod(true);
    AddSound("Stories/Tale/ShortInfo.mp3", 1000);
    player->ScanStories();
    Start(script);
    Play(3000);
    player->Abort();
    player->FlushPlaces();
    Play(100);
    EXPECT_FALSE(clock.PeriodNeeded());
    view.Clear();
    player->PlayStoryPreview(0);
    EXPECT_TRUE(clock.PeriodNeeded()) << "the kept cue waits for the preview";
    Play(1200);
    EXPECT_EQ(view.Count(PlayerCue::Kept), 1);
    EXPECT_FALSE(clock.PeriodNeeded());

    stateFolder = WriteFile("not-a-folder", "x") + "/state";
    Reopen();
    testing::internal::CaptureStderr();
    Start(script);
    player->FlushPlaces();
    player->Abort(); // idle before any tick could say it
    player->FlushPlaces();
    testing::internal::GetCapturedStderr();
    view.Clear();
    EXPECT_TRUE(clock.PeriodNeeded());
    Play(100);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, StoryPlayer::kPlacesNotKeptMessage);
    EXPECT_FALSE(clock.PeriodNeeded());
}

TEST(KeptPlaceFile, ReadsBackWhatItWritesAndNamesFilesSafely) {
    const KeptPlace odd{"a\nb\\c=d", 3, "", -1, 123456};
    std::string why;
    const auto back = ParseKeptPlace(FormatKeptPlace(odd), why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(back->chapterName, odd.chapterName);
    EXPECT_EQ(back->chapterIndex, 3);
    EXPECT_EQ(back->eventIndex, -1);
    EXPECT_EQ(back->trackMs, 123456);
    for (const std::string& key :
         std::vector<std::string>{"Tale/story.xml", "../x", ".hidden", std::string(600, 'z'),
                                  "a b/\xc3\xa9t\xc3\xa9.xml"}) {
        const std::string name = KeptPlaceFileName(key);
        EXPECT_EQ(name.find('/'), std::string::npos) << name;
        EXPECT_NE(name[0], '.') << name;
        EXPECT_LE(name.size(), 255u) << name;
    }
    EXPECT_NE(KeptPlaceFileName(std::string(600, 'z')), KeptPlaceFileName(std::string(601, 'z')));
}

// A place being replaced when the process dies at any instant is the old place or the new one,
// whole: the file is only ever replaced by a rename.
TEST(KeptPlaceFile, AKillAtAnyInstantLeavesAWholePlace) {
    const fs::path folder =
        fs::temp_directory_path() / ("morvane-kill-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string path = (folder / "Tale%2Fstory.xml.place").string();
    std::mt19937 random(12345);
    for (int round = 0; round < 40; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) {
                std::string error;
                WriteFileAtomically(path, FormatKeptPlace({"one", 0, "e", i % 7, i}), error);
            }
        }
        usleep(std::uniform_int_distribution<int>(200, 5000)(random));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        if (!fs::exists(path))
            continue; // killed before the first rename
        std::ifstream file(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), {});
        std::string why;
        EXPECT_TRUE(ParseKeptPlace(text, why)) << "round " << round << ": " << why;
    }
    fs::remove_all(folder);
}

} // namespace

namespace {

// Two players at once, each keeping the same story's place: the last writer wins, and the file
// is always one whole place.
TEST(KeptPlaceFile, TwoKeepersAtOnceLeaveAWholePlace) {
    const fs::path folder = fs::temp_directory_path() / ("morvane-two-" + std::to_string(getpid()));
    {
        PlaceKeeper first(folder.string());
        PlaceKeeper second(folder.string());
        for (int i = 0; i < 300; ++i) {
            first.Keep("Tale/story.xml", {"one", 0, "a", 0, i});
            second.Keep("Tale/story.xml", {"two", 1, "b", 1, i});
            if (i % 50 == 0) {
                std::string why;
                std::ifstream file(folder / KeptPlaceFileName("Tale/story.xml"), std::ios::binary);
                const std::string text((std::istreambuf_iterator<char>(file)), {});
                EXPECT_TRUE(text.empty() || ParseKeptPlace(text, why)) << why;
            }
        }
        first.Flush();
        second.Flush();
        second.Keep("Tale/story.xml", {"two", 1, "b", 1, 999});
    }
    PlaceKeeper reader(folder.string());
    const auto last = reader.Find("Tale/story.xml", true);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->trackMs, 999);
    fs::remove_all(folder);
}

// Without a thread (the browser's build) each write is on disk when Keep returns, which is
// when the page copies it into the browser's storage.
TEST(KeptPlaceFile, AKeeperWritingAtOnceLeavesEachChangeOnDiskAsItReturns) {
    const fs::path folder =
        fs::temp_directory_path() / ("morvane-at-once-" + std::to_string(getpid()));
    const fs::path place = folder / KeptPlaceFileName("Tale/story.xml");
    const auto read = [](const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), {});
    };
    {
        PlaceKeeper keeper(folder.string(), PlaceKeeper::Writes::AtOnce);
        keeper.Keep("Tale/story.xml", {"one", 0, "m1", 0, 2500});
        EXPECT_EQ(read(place), FormatKeptPlace({"one", 0, "m1", 0, 2500}));
        keeper.KeepSpeed("Tale/story.xml", 150);
        EXPECT_EQ(read(folder / "Tale%2Fstory.xml.speed"), "speed=1.5\n");
        PlaceKeeper other(folder.string());
        EXPECT_EQ(other.Find("Tale/story.xml", true)->trackMs, 2500);
        EXPECT_EQ(other.FindSpeed("Tale/story.xml"), 150);
        keeper.Forget("Tale/story.xml");
        EXPECT_FALSE(fs::exists(place));
    }
    fs::remove_all(folder);
    fs::create_directories(folder.parent_path());
    std::ofstream(folder.string()) << "a file where the folder should be";
    PlaceKeeper blocked((folder / "state").string(), PlaceKeeper::Writes::AtOnce);
    blocked.Keep("Tale/story.xml", {"one", 0, "m1", 0, 2500});
    EXPECT_TRUE(blocked.TakeFailure());
    EXPECT_FALSE(blocked.TakeFailure()) << "said once";
    fs::remove(folder);
}

} // namespace
