// The story list from two folders: the program folder's Stories, then the listener's own.

#include "PlayerFixture.h"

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
