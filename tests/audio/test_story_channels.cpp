/*
 * Drives StoryChannels through scripted scenarios on a Rig whose channels are simulated. Each
 * row's step string is split into operations and checks. Operations call StoryChannels, move the
 * shared clock or deliver queued end reports; checks compare a channel's mode, position and file,
 * the auxPausedStory flag, or the beeps logged to the window. Moving the clock never runs reports,
 * only a deliver step does, so scenarios can observe the state between a sound's end and its
 * report. The rows cover the aux sound pausing and resuming the main track, event sounds, the main
 * track's open and seek, and stopping.
 */
#include "StoryChannelsRig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace {

// One parameter row: name becomes the test name and the printed value, and steps is the script
// RunScenario parses.
struct Scenario {
    const char* name;
    const char* steps;
};

std::ostream& operator<<(std::ostream& out, const Scenario& s) {
    return out << s.name;
}

// Steps, ';'-separated; a result check "=0" or "=1" may follow an operation that returns one:
//   track F | seek S | play | pause | aux F [pause] | start F | end F | key F |
//   playstart | playend | playkey | stopplayback | stopall | notify
//   advance MS (moves the clock; reports wait) | deliver (runs the posted reports)
//   play throws (expects the no-device exception)
// Checks:
//   ? CHANNEL MODE [POS [FILE]]   CHANNEL is main, aux, start, end or key; POS may be "-"
//   ? paused 0|1                  auxPausedStory
//   ? window LIST                 beeps for event sounds that could not play since the last
//                                 check, or "-"
// Files are names in the story folder; "missing.mp3" is not there, "bad.mp3" does not decode.
void RunScenario(Rig& rig, const Scenario& scenario) {
    StoryChannels& channels = *rig.channels;
    std::stringstream script(scenario.steps);
    std::string step;
    // Steps split on ';' and then into words; empty pieces, such as after a trailing ';', are
    // skipped.
    while (std::getline(script, step, ';')) {
        std::istringstream words(step);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty())
            continue;
        SCOPED_TRACE("step: " + step);
        std::string expected;
        // A last word starting with '=' is the expected result. It needs a verb that sets result,
        // or the check after the step fails.
        if (w.size() > 1 && w.back().front() == '=') {
            expected = w.back().substr(1);
            w.pop_back();
        }
        const std::string& verb = w[0];
        // Any second word is joined to the story folder, even for verbs such as seek and advance,
        // which read w[1] directly instead.
        const std::string file = w.size() > 1 ? rig.folder / w[1] : "";
        std::optional<bool> result;
        if (verb == "track") {
            result = channels.OpenStoryTrack(file);
        } else if (verb == "seek") {
            // std::stof reads seconds as a float. 2.3 becomes slightly under 2.3, which the
            // scenarios expect as 2299 ms, while 12.5 is exact and gives 12500.
            EXPECT_TRUE(channels.SeekStoryTrack(std::stof(w[1])));
        } else if (verb == "play" && w.size() > 1 && w[1] == "throws") {
            try {
                channels.PlayStoryTrack(true);
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "No MCI device open");
            }
        } else if (verb == "play" || verb == "pause") {
            EXPECT_TRUE(channels.PlayStoryTrack(verb == "play"));
        } else if (verb == "aux") {
            result = channels.PlayAuxSound(file, w.size() > 2 && w[2] == "pause");
        } else if (verb == "start") {
            result = channels.OpenStartSound(file);
        } else if (verb == "end") {
            result = channels.OpenEndSound(file);
        } else if (verb == "key") {
            result = channels.OpenKeyPressSound(file);
        } else if (verb == "playstart") {
            // A false result is the beep the window log records; the scenarios expect several as
            // beep,beep,beep.
            if (!channels.PlayStartSound())
                rig.window.Log("beep");
        } else if (verb == "playend") {
            if (!channels.PlayEndSound())
                rig.window.Log("beep");
        } else if (verb == "playkey") {
            if (!channels.PlayKeyPressSound())
                rig.window.Log("beep");
        } else if (verb == "stopplayback") {
            channels.StopPlayback();
        } else if (verb == "stopall") {
            channels.StopAllChannels();
        } else if (verb == "notify") {
            channels.MediaPlayerAuxNotify();
        } else if (verb == "advance") {
            rig.audio.Advance(std::stoi(w[1]));
        } else if (verb == "deliver") {
            rig.queue.DeliverAll();
        } else if (verb == "?" && w.at(1) == "paused") {
            EXPECT_EQ(channels.auxPausedStory, w.at(2) == "1");
        } else if (verb == "?" && w.at(1) == "window") {
            EXPECT_EQ(rig.window.log, w.at(2) == "-" ? "" : w.at(2));
            // Cleared so the next window check sees only beeps logged since this one.
            rig.window.log.clear();
        } else if (verb == "?") {
            const SimulatedChannel& channel = *rig.Named(w.at(1));
            EXPECT_STREQ(ModeName(channel.Mode()), w.at(2).c_str()) << w[1];
            // POS is in milliseconds, and "-" skips it. FILE is compared by file name alone,
            // because paths lie inside the rig's folder.
            if (w.size() > 3 && w[3] != "-") {
                EXPECT_EQ(channel.Position(), std::stoi(w[3])) << w[1];
            }
            if (w.size() > 4) {
                EXPECT_EQ(std::filesystem::path(channel.Path()).filename(), w[4]) << w[1];
            }
        } else {
            ADD_FAILURE() << "unknown step";
        }
        // Checked only when the step carried =0 or =1; result stays empty for verbs whose return
        // is not checked.
        if (!expected.empty()) {
            ASSERT_TRUE(result.has_value()) << "no result to check";
            EXPECT_EQ(*result, expected == "1");
        }
    }
}

// Tracing the first row: main plays for 1000 ms, then aux with pause stops it at 1000. aux ends
// after 2000 ms, but main stays Paused until deliver runs aux's end report, and then plays on from
// 1000. The media_named row asks for sub\TRACK3.MP3 and expects Track3.mp3, found despite the
// separator and case.
const Scenario scenarios[] = {
    // The pause of the main track for a story's "play" action.
    {"play_action_pauses_story_until_aux_ends",
     "track track.mp3 =1; play; advance 1000; aux aux.mp3 pause =1; ? main Paused 1000;"
     "? aux Playing 0 aux.mp3; ? paused 1; advance 1999; deliver; ? main Paused 1000;"
     "advance 1; ? aux Stopped 2000; ? main Paused; deliver; ? main Playing 1000; ? paused 0"},
    {"first_end_report_of_any_event_channel_resumes_story",
     "end short.mp3; track track.mp3; play; aux aux.mp3 pause; playend; advance 300; deliver;"
     "? main Playing 0; ? aux Playing 300; ? paused 0; advance 1700; deliver; ? main Playing 1700"},
    {"key_press_sound_ending_resumes_story_too",
     "key key.mp3; track track.mp3; play; aux aux.mp3 pause; playkey; advance 200; deliver;"
     "? main Playing 0; ? aux Playing 200"},
    {"pausing_aux_leaves_a_paused_track_alone",
     "track track.mp3; play; advance 500; pause; aux aux.mp3 pause =1; ? paused 0;"
     "? aux Playing; advance 2000; deliver; ? main Paused 500"},
    {"pausing_aux_leaves_a_stopped_track_alone",
     "track track.mp3; aux aux.mp3 pause =1; ? paused 0; advance 2000; deliver; ? main Stopped 0"},
    {"pausing_aux_without_main_device_plays_and_resumes_nothing",
     "aux aux.mp3 pause =1; ? aux Playing; ? paused 0; advance 2000; deliver;"
     "? main NoDevice; ? window -"},
    {"welcome_and_preview_never_pause",
     "track track.mp3; play; aux aux.mp3 =1; ? main Playing; ? aux Playing; ? paused 0"},
    {"preview_replacing_pausing_aux_resumes_story_first",
     "track track.mp3; play; advance 700; aux aux.mp3 pause; ? main Paused 700;"
     "aux aux2.mp3 =1; ? main Playing 700; ? aux Playing 0 aux2.mp3; ? paused 0;"
     "deliver; ? main Playing 700"},
    {"late_report_of_replaced_pausing_aux_resumes_the_new_pause",
     "track track.mp3; play; aux aux.mp3 pause; aux aux2.mp3 pause; ? main Paused; ? paused 1;"
     "deliver; ? main Playing; ? aux Playing 0 aux2.mp3; ? paused 0"},
    {"missing_aux_file_plays_nothing_and_keeps_story_playing",
     "track track.mp3; play; aux missing.mp3 pause =0; ? main Playing; ? aux NoDevice; ? paused 0"},
    {"undecodable_aux_file_plays_nothing",
     "aux aux.mp3; aux bad.mp3 pause =0; ? aux NoDevice; deliver; ? window -"},
    {"stopping_any_channel_forgets_the_aux_pause",
     "track track.mp3; play; aux aux.mp3 pause; key key.mp3; ? paused 0; advance 2000; deliver;"
     "? main Paused"},

    // Event sounds.
    {"key_press_while_playing_continues_and_after_end_restarts",
     "key key.mp3 =1; playkey; advance 150; playkey; ? key Playing 150; advance 50; deliver;"
     "? key Stopped 200; playkey; ? key Playing 0; ? window -"},
    {"event_channel_never_loaded_beeps", "playstart; playend; playkey; ? window beep,beep,beep"},
    {"missing_event_sound_keeps_the_earlier_file",
     "start short.mp3 =1; start missing.mp3 =0; ? start Stopped 0 short.mp3; playstart;"
     "? start Playing; ? window -"},
    {"opening_event_sound_stops_the_one_playing",
     "end short.mp3; playend; advance 100; end key.mp3 =1; ? end Stopped 0 key.mp3"},
    {"undecodable_event_sound_leaves_no_device_and_beeps",
     "start short.mp3; start bad.mp3 =0; ? start NoDevice; playstart; ? window beep"},
    {"folder_is_not_a_file", "track Sub =0; ? main NoDevice"},

    // The main track.
    {"seek_moves_a_track_stopped_after_open",
     "track track.mp3; seek 2.3; ? main Stopped 2299; play; ? main Playing 2299"},
    {"seek_moves_a_track_stopped_at_its_end",
     "track track2.mp3; seek 29.9; play; advance 200; ? main Stopped 30000; seek 12.5;"
     "? main Stopped 12500"},
    {"seek_while_playing_leaves_it_stopped_at_the_new_place",
     "track track.mp3; play; seek 4; ? main Stopped 4000; ? paused 0"},
    {"seek_without_device_does_nothing", "seek 3; ? main NoDevice 0"},
    {"seek_beyond_the_file_is_refused", "track track2.mp3; seek 10; seek 31; ? main Stopped 10000"},
    {"seek_keeps_the_aux_pause",
     "track track.mp3; play; aux aux.mp3 pause; seek 5; ? paused 1; ? main Stopped 5000"},
    {"missing_track_keeps_previous_file_loaded_and_stopped",
     "track track.mp3; play; advance 400; track missing.mp3 =0; ? main Stopped 400 track.mp3"},
    {"new_track_opens_stopped_at_zero",
     "track track.mp3; play; advance 400; track track2.mp3 =1; ? main Stopped 0 track2.mp3"},
    {"play_on_track_without_device_throws", "play throws; track bad.mp3 =0; play throws"},
    {"pause_without_device_is_quiet", "pause; ? main NoDevice; ? paused 0"},
    {"play_clears_the_aux_pause_and_resumes",
     "track track.mp3; play; aux aux.mp3 pause; play; ? main Playing; ? paused 0;"
     "advance 2000; deliver; ? main Playing 2000"},
    {"media_named_on_other_systems_is_found",
     "track sub\\TRACK3.MP3 =1; ? main Stopped 0 Track3.mp3"},

    // Stopping.
    {"stop_playback_stops_main_and_nothing_else",
     "track track.mp3; aux aux.mp3; play; advance 300; stopplayback; ? main Stopped 300;"
     "? aux Playing; ? window -"},
    {"abort_keeps_files_loaded_and_play_continues",
     "track track.mp3; start short.mp3; key key.mp3; play; advance 800; aux aux.mp3 pause;"
     "playkey; stopall; ? paused 0; ? window -; ? main Stopped 800 track.mp3;"
     "? aux Stopped 0 aux.mp3; ? start Stopped 0 short.mp3; ? key Stopped 0 key.mp3;"
     "deliver; ? main Stopped 800; play; ? main Playing 800"},
    {"late_report_after_abort_resumes_nothing",
     "track track.mp3; play; aux aux.mp3 pause; stopall; deliver; ? main Stopped"},
};

class StoryChannelsScenario : public testing::TestWithParam<Scenario> {};

TEST_P(StoryChannelsScenario, Runs) {
    // A fresh Rig per scenario, so no channel state, clock or window log carries from one row to
    // the next.
    Rig rig;
    RunScenario(rig, GetParam());
}

// Each test takes its scenario's name, which must therefore be a valid test name and unique.
INSTANTIATE_TEST_SUITE_P(Table, StoryChannelsScenario, testing::ValuesIn(scenarios),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
