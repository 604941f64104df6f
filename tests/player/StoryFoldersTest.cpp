// The story list from two folders: the program folder's Stories, then the listener's own.

#include "PlayerFixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

class StoryFoldersTest : public ::testing::Test {
protected:
    StoryFoldersTest() {
        std::string pattern = (fs::temp_directory_path() / "morvane-folders-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        root = pattern;
        audio.SetLengthLookup([](const std::string&) { return 1000; });
    }
    ~StoryFoldersTest() override {
        player.reset();
        queue.DeliverAll();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // A story folder with its script and preview below `stories`; returns the script's path.
    std::string AddStory(const fs::path& stories, const std::string& name) {
        fs::create_directories(stories / name);
        std::ofstream(stories / name / "ShortInfo.mp3") << "sound";
        std::ofstream(stories / name / "story.xml") << "<story/>";
        return (stories / name / "story.xml").string();
    }

    void Open(const std::string& listenerStories) {
        PlayerSetup setup;
        setup.channels.mediaPlayer = audio.NewChannel();
        auto aux = audio.NewChannel();
        preview = aux.get();
        setup.channels.mediaPlayerAux = std::move(aux);
        setup.channels.mediaPlayerStartEvent = audio.NewChannel();
        setup.channels.mediaPlayerEndEvent = audio.NewChannel();
        setup.channels.mediaPlayerKeyPress = audio.NewChannel();
        setup.appFolder = (root / "program").string() + "/";
        setup.listenerStories = listenerStories;
        player = std::make_unique<StoryPlayer>(std::move(setup), view);
        player->ScanStories();
    }

    std::vector<std::string> Paths() const {
        std::vector<std::string> paths;
        for (const auto& entry : player->Library().entries)
            paths.push_back(entry->path);
        return paths;
    }

    fs::path root;
    ManualEventQueue queue;
    SimulatedAudio audio{queue.Poster()};
    RecordingView view;
    std::unique_ptr<StoryPlayer> player;
    SimulatedChannel* preview = nullptr;
};

TEST_F(StoryFoldersTest, ListenerStoriesFollowTheProgramsByTheSameRules) {
    const fs::path program = root / "program" / "Stories";
    const fs::path own = root / "data" / "morvane" / "Stories";
    const std::string alpha = AddStory(program, "Alpha");
    const std::string castle = AddStory(program, "Castle");
    const std::string ownCastle = AddStory(own, "Castle");
    const std::string attic = AddStory(own, "Shelf/Attic");
    const std::string bell = AddStory(own, "Bell");
    AddStory(own, "Junk/Broken");
    AddStory(own, "Shelf/Old/Draft");
    fs::create_directory_symlink("..", own / "Shelf" / "Loop");

    Open(own.string() + "/");
    player->ScanStories(); // a rescan lists each story once again, not twice

    EXPECT_EQ(Paths(), (std::vector<std::string>{alpha, castle, bell, ownCastle, attic}));
    EXPECT_EQ(player->StoryNames(),
              (std::vector<std::string>{"Alpha", "Castle", "Bell", "Castle", "Attic"}));
    // Line i is entry i: the second "Castle" previews the listener's own.
    player->PlayStoryPreview(3);
    EXPECT_EQ(preview->Path(), (own / "Castle" / "ShortInfo.mp3").string());
    player->PlayStoryPreview(1);
    EXPECT_EQ(preview->Path(), (program / "Castle" / "ShortInfo.mp3").string());
}

TEST_F(StoryFoldersTest, AMissingListenerFolderIsMadeAndNoneIsMadeWithoutOne) {
    const std::string castle = AddStory(root / "program" / "Stories", "Castle");
    const fs::path own = root / "data" / "morvane" / "Stories";

    Open(own.string() + "/");
    EXPECT_TRUE(fs::is_directory(own));
    EXPECT_EQ(Paths(), std::vector<std::string>{castle});

    fs::remove_all(root / "data");
    Open("");
    EXPECT_FALSE(fs::exists(root / "data"));
    EXPECT_EQ(Paths(), std::vector<std::string>{castle});
}

// Scanned on a thread of its own, the list is the same, and grows on the player's thread in
// order, a batch at a time, each batch after the one before.
TEST_F(StoryFoldersTest, ABackgroundScanListsTheSameStoriesABatchAtATime) {
    const fs::path own = root / "data" / "morvane" / "Stories";
    for (int i = 0; i < 2500; ++i)
        AddStory(root / "program" / "Stories", "Tale" + std::to_string(10000 + i));
    AddStory(own, "Mine");
    Open(own.string() + "/");
    const std::vector<std::string> whole = Paths();
    ASSERT_EQ(whole.size(), 2501u);

    std::vector<std::pair<std::size_t, std::size_t>> batches; // first entry, entries after
    player->ScanStoriesInBackground(queue.Poster(), [&](std::size_t first) {
        batches.emplace_back(first, player->Library().entries.size());
    });
    EXPECT_TRUE(player->Library().entries.empty());
    EXPECT_FALSE(player->ScanComplete());
    ASSERT_TRUE(
        queue.DeliverUntil([&] { return player->ScanComplete(); }, std::chrono::seconds(20)));
    EXPECT_EQ(Paths(), whole);
    std::size_t held = 0;
    for (const auto& [first, after] : batches) {
        EXPECT_EQ(first, held);
        EXPECT_LE(after - first, StoryPlayer::kScanBatch);
        held = after;
    }
    EXPECT_EQ(held, whole.size());
}

// Up and Down pressed while the list still fills are all answered, in order: a Down below the
// last line found waits for its line, and only a true edge beeps. The front end's list moves
// itself where the player leaves a key to it, as the window's does.
TEST_F(StoryFoldersTest, KeysWhileTheListFillsMoveAsTheLinesCome) {
    // More than a batch: the list cannot fill at its first delivery.
    const int many = static_cast<int>(StoryPlayer::kScanBatch) + 200;
    for (const auto& [folder, stories] :
         {std::pair{"many", many}, {"few", 3}, {"one", 1}, {"none", 0}}) {
        fs::create_directories(root / folder);
        for (int i = 0; i < stories; ++i)
            AddStory(root / folder, "Tale" + std::to_string(10000 + i));
    }
    struct Case {
        const char* name;
        const char* folder;
        bool onLastLineFound; // the keys come once some lines are there, on the last of them
        const char* keys;     // D Down, U Up
        int chosen;           // how far below where the keys began; -1: nothing chosen
        int bells;
    };
    const Case cases[] = {
        {"a Down before any line", "many", false, "D", 1, 0},
        {"Downs and an Up before any line", "many", false, "DDDU", 2, 0},
        {"a Down taken back by an Up", "many", false, "DU", 0, 0},
        {"an Up before any line: the top", "many", false, "U", -1, 1},
        {"Downs on the last line found", "many", true, "DD", 2, 0},
        {"more Downs than stories", "few", false, "DDDDD", 2, 1},
        {"a Down with one story: its preview again", "one", false, "D", 0, 0},
        {"a Down in an empty list", "none", false, "D", -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open((root / c.folder).string() + "/");
        view.Clear();
        player->ScanStoriesInBackground(queue.Poster(), [](std::size_t) {});
        int start = 0;
        if (c.onLastLineFound) {
            ASSERT_TRUE(queue.DeliverUntil([&] { return player->Library().entries.size() > 0; },
                                           std::chrono::seconds(20)));
            ASSERT_FALSE(player->ScanComplete());
            start = static_cast<int>(player->Library().entries.size()) - 1;
            player->Choose(start, false);
        }
        for (const char key : std::string(c.keys)) {
            PlayerKey pressed;
            pressed.name = key == 'U' ? "Up" : "Down";
            if (!player->Press(pressed, KeyFocus::StoryList).consumed)
                player->Choose(player->ChosenIndex() + (key == 'U' ? -1 : 1), true);
        }
        ASSERT_TRUE(
            queue.DeliverUntil([&] { return player->ScanComplete(); }, std::chrono::seconds(20)));
        EXPECT_EQ(view.bells, c.bells);
        if (c.chosen < 0) {
            EXPECT_EQ(player->ChosenIndex(), -1);
            EXPECT_TRUE(view.said.empty());
        } else {
            const int line = start + c.chosen;
            EXPECT_EQ(player->ChosenIndex(), line);
            ASSERT_FALSE(view.said.empty());
            EXPECT_EQ(view.said.back(), player->StoryName(static_cast<std::size_t>(line)));
            EXPECT_EQ(preview->Path(),
                      (fs::path(player->ChosenPath()).parent_path() / "ShortInfo.mp3").string());
        }
        player.reset();
        queue.DeliverAll();
    }
}

// What an abandoned scan found never reaches the list, and what it posted for a player that is
// gone finds nothing to touch.
TEST_F(StoryFoldersTest, ARescanOrThePlayersEndAbandonsAScanInProgress) {
    for (int i = 0; i < 2000; ++i)
        AddStory(root / "program" / "Stories", "Tale" + std::to_string(10000 + i));
    Open("");
    const std::vector<std::string> whole = Paths();
    int grown = 0;
    player->ScanStoriesInBackground(queue.Poster(), [&](std::size_t) { ++grown; });
    player->ScanStoriesInBackground(queue.Poster(), [&](std::size_t) { ++grown; });
    ASSERT_TRUE(
        queue.DeliverUntil([&] { return player->ScanComplete(); }, std::chrono::seconds(20)));
    queue.DeliverAll();
    EXPECT_EQ(Paths(), whole) << "each story once";

    player->ScanStoriesInBackground(queue.Poster(), [&](std::size_t) { ++grown; });
    const int before = grown;
    player.reset();
    queue.DeliverAll();
    EXPECT_EQ(grown, before);
}

TEST(StoryFoldersDefault, FollowsXdgDataHomeThenHome) {
    const char* const oldData = std::getenv("XDG_DATA_HOME");
    const char* const oldHome = std::getenv("HOME");
    const std::string savedData = oldData ? oldData : "";
    const std::string savedHome = oldHome ? oldHome : "";
    struct Case {
        const char* data;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/x/data", "/home/l", "/x/data/morvane/Stories/"},
        {"relative", "/home/l", "/home/l/.local/share/morvane/Stories/"},
        {nullptr, "/home/l", "/home/l/.local/share/morvane/Stories/"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        c.data ? setenv("XDG_DATA_HOME", c.data, 1) : unsetenv("XDG_DATA_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        EXPECT_EQ(StoryPlayer::DefaultListenerStories(), c.expected)
            << (c.data ? c.data : "(unset)");
    }
    oldData ? setenv("XDG_DATA_HOME", savedData.c_str(), 1) : unsetenv("XDG_DATA_HOME");
    oldHome ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
}

} // namespace
