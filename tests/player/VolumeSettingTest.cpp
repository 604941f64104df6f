// The listener's volume: steps over every channel, kept between runs, never a failure to start.
#include "PlayerFixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// SetUp adds the cues before each test, so the cue channel exists and the Volume cue can be
// checked beside the five player channels.
class Volume : public PlayerFixture {
protected:
    void SetUp() override { AddCues(); }

    // These are the six channels one volume level must reach; ExpectChannelsAt checks each of
    // them.
    std::vector<SimulatedChannel*> AllChannels() const {
        return {track, aux, startSound, endSound, keySound, cue};
    }
    void ExpectChannelsAt(int percent) const {
        for (SimulatedChannel* channel : AllChannels())
            EXPECT_EQ(channel->Volume(), percent);
    }

    // The settings file sits under appFolder's config folder, so removing that folder starts a
    // case with no file.
    std::string settings() const { return appFolder + "config/morvane/settings"; }
};

// The steps are 10 each and clamped at both ends. Three Downs take 100 to 70. Five Ups from 70
// reach 100 after three and then stay there. Twelve Downs reach 0 after ten, and one Up gives 10.
TEST_F(Volume, StepsAreClampedAppliedToAllSixChannelsAndKeptForTheNextRun) {
    struct Step {
        PlayerControl control;
        int presses;
        int level;
    };
    const std::vector<Step> steps = {
        {PlayerControl::VolumeDown, 3, 70},
        {PlayerControl::VolumeUp, 5, 100},
        {PlayerControl::VolumeDown, 12, 0},
        {PlayerControl::VolumeUp, 1, 10},
    };
    // Stderr is captured across the whole test, so the last check proves that neither the missing
    // file nor any step wrote a line.
    testing::internal::CaptureStderr();
    Open({.settingsPath = settings()}); // no file yet: full volume, nothing said
    EXPECT_EQ(player->Volume(), 100);
    ExpectChannelsAt(100);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.level);
        view.Clear();
        for (int i = 0; i < step.presses; ++i) {
            Control(step.control);
            // The cue sounds after each step, at the new level.
            EXPECT_EQ(cue->Mode(), ChannelMode::Playing);
            EXPECT_TRUE(cue->Path().ends_with("Cues/Volume.wav"));
            EXPECT_EQ(cue->Volume(), player->Volume());
        }
        EXPECT_EQ(player->Volume(), step.level);
        ExpectChannelsAt(step.level);
        EXPECT_EQ(view.cues, std::vector<PlayerCue>(step.presses, PlayerCue::Volume));
        EXPECT_EQ(view.cueVolumes.back(), step.level);

        // A new player reads the file the steps just wrote, so each level must survive into the
        // next run.
        Open({.settingsPath = settings()});
        EXPECT_EQ(player->Volume(), step.level);
        ExpectChannelsAt(step.level);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Only a readable volume=N with N from 0 to 100 is kept. Anything else falls back to 100 and
// writes one stderr line, while a missing file stays silent. The view's messages stay empty in
// every case.
TEST_F(Volume, AnUnusableSettingsFileGivesFullVolumeAndOneLine) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        int level;
        int lines; // on stderr
    };
    const auto content = [](std::string text) {
        return [text](const std::string& path) {
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            std::ofstream(path, std::ios::binary) << text;
        };
    };
    // The overlong first line rejects the whole file even though a valid volume=40 follows it; the
    // CRLF case still reads its last line without a newline.
    const std::vector<Case> cases = {
        {"missing", [](const std::string&) {}, 100, 0},
        {"kept level", content("volume=40\n"), 40, 0},
        {"without newline, after other lines", content("colour=red\r\nvolume=0"), 0, 0},
        {"above 100", content("volume=101\n"), 100, 1},
        {"negative", content("volume=-10\n"), 100, 1},
        {"huge", content("volume=99999999999999999999\n"), 100, 1},
        {"not a number", content("volume=loud\n"), 100, 1},
        {"no value", content("volume=\n"), 100, 1},
        {"space before the value", content("volume= 50\n"), 100, 1},
        {"empty file", content(""), 100, 1},
        {"binary garbage", content(std::string("\0\xff\xfe volume\x01", 11)), 100, 1},
        {"far too long", content(std::string(10000, 'x') + "\nvolume=40\n"), 100, 1},
        {"a folder", [](const std::string& path) { std::filesystem::create_directories(path); },
         100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Config is cleared first, so a file or folder left by the case before cannot leak into
        // this one.
        std::filesystem::remove_all(appFolder + "config");
        c.make(settings());
        testing::internal::CaptureStderr();
        Open({.settingsPath = settings()});
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(player->Volume(), c.level);
        ExpectChannelsAt(c.level);
        // Counting newline characters counts the lines written to stderr.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), c.lines) << said;
        EXPECT_TRUE(view.messages.empty());
    }
}

} // namespace
