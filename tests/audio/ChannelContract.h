#pragma once

// The behaviour every MediaChannel shows, as scripts of steps run against one channel. The
// simulated channel and the real ones run the same table.

#include "MediaChannel.h"
#include "ModeName.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

// One channel under test and how to drive its clock and its reports.
class ContractRig {
public:
    virtual ~ContractRig() = default;
    virtual MediaChannel& Channel() = 0;
    // A file of the tone ("tone", about a second long) or one that does not decode ("bad").
    virtual std::string File(const std::string& name) = 0;
    virtual int ToneLength() = 0; // milliseconds, as the channel reports the end
    // Lets the playing channel reach its natural end and delivers its report.
    virtual void RunToEnd() = 0;
    // Delivers the reports that are already posted.
    virtual void Deliver() = 0;
    // The volume in percent that what the channel plays gets, as the device holds it.
    virtual int Volume() = 0;
    int reports = 0; // end reports delivered so far
};

struct ContractCase {
    const char* name;
    const char* steps; // ';'-separated, see RunContract
};

inline std::ostream& operator<<(std::ostream& out, const ContractCase& c) {
    return out << c.name;
}

// Steps: "open tone|bad", "play" (must be accepted), "play refused", "pause", "stop",
// "seek N" or "seek end-N", "end" (run to the natural end), "deliver", "volume N".
// Checks: "? MODE [POS]" where POS is N, N+ (at least N, at most the end) or "end";
// "? reports N" counts the reports delivered so far (nothing is delivered by the check);
// "? length N|end" is the channel's Length(); "? volume N" the rig's Volume().
inline const std::vector<ContractCase>& ContractCases() {
    static const std::vector<ContractCase> cases = {
        {"no_device_before_open", "? NoDevice 0; play refused; pause; stop; seek 100;"
                                  "? NoDevice 0; deliver; ? reports 0"},
        {"open_loads_stopped_at_0", "open tone; ? Stopped 0; deliver; ? reports 0"},
        {"undecodable_file_leaves_no_device",
         "open tone; open bad; ? NoDevice 0; play refused; seek 100; ? NoDevice 0; deliver;"
         "? reports 0"},
        {"pause_on_stopped_does_nothing", "open tone; seek 200; pause; ? Stopped 200"},
        {"seek_while_stopped_stays_stopped", "open tone; seek 500; ? Stopped 500; seek 0;"
                                             "? Stopped 0; seek end-0; ? Stopped end"},
        {"seek_outside_the_file_is_refused",
         "open tone; seek 200; seek -5; ? Stopped 200; seek 99999; ? Stopped 200"},
        {"stop_keeps_file_and_position_and_reports_later",
         "open tone; seek 300; play; ? Playing; stop; ? Stopped 300+; ? reports 0; deliver;"
         "? reports 1; play; ? Playing; stop; ? Stopped 300+; deliver; ? reports 2"},
        {"play_while_playing_continues_one_report",
         "open tone; play; play; ? Playing; stop; deliver; ? reports 1"},
        {"pause_keeps_position_without_report_and_play_resumes",
         "open tone; seek 200; play; pause; ? Paused 200+; deliver; ? reports 0; play;"
         "? Playing; stop; ? Stopped 200+; deliver; ? reports 1"},
        {"stop_while_paused_reports", "open tone; play; pause; stop; ? Stopped 0+; deliver;"
                                      "? reports 1"},
        {"seek_while_playing_stops_there_and_reports",
         "open tone; play; seek 400; ? Stopped 400; deliver; ? reports 1"},
        {"natural_end_stops_at_end_and_reports",
         "open tone; seek end-150; play; end; ? Stopped end; ? reports 1"},
        {"play_at_end_rewinds", "open tone; seek end-100; play; end; play; ? Playing; stop;"
                                "? Stopped 0+; deliver; ? reports 2"},
        {"seek_to_end_then_play_rewinds", "open tone; seek end-0; play; ? Playing; stop;"
                                          "? Stopped 0+; deliver; ? reports 1"},
        {"open_while_playing_ends_that_play",
         "open tone; seek 100; play; open tone; ? Stopped 0; deliver; ? reports 1"},
        {"failed_open_while_playing_ends_that_play",
         "open tone; play; open bad; ? NoDevice 0; deliver; ? reports 1"},
        {"length_is_the_files_and_minus_1_without_device",
         "? length -1; open tone; ? length end; seek 300; play; ? length end; stop; open bad;"
         "? length -1; open tone; ? length end"},
        {"volume_is_clamped_and_belongs_to_the_channel_not_the_file",
         "? volume 100; volume 50; ? volume 50; open tone; play; ? volume 50; volume 130;"
         "? volume 100; volume -20; ? volume 0; volume 70; stop; open bad; open tone; play;"
         "? volume 70; pause; volume 30; play; ? volume 30; stop"},
    };
    return cases;
}

inline void RunContract(ContractRig& rig, const ContractCase& c) {
    MediaChannel& channel = rig.Channel();
    channel.SetEndReport([&rig] { ++rig.reports; });
    std::stringstream script(c.steps);
    std::string step;
    while (std::getline(script, step, ';')) {
        std::istringstream words(step);
        std::string verb, arg;
        words >> verb >> arg;
        if (verb.empty())
            continue;
        SCOPED_TRACE("step: " + step);
        const int length = rig.ToneLength();
        if (verb == "open") {
            const bool opened = channel.Open(rig.File(arg));
            EXPECT_EQ(opened, arg != "bad");
        } else if (verb == "play") {
            EXPECT_EQ(channel.Play(), arg != "refused");
        } else if (verb == "pause") {
            channel.Pause();
        } else if (verb == "stop") {
            channel.Stop();
        } else if (verb == "seek") {
            channel.SetPosition(arg.rfind("end-", 0) == 0 ? length - std::stoi(arg.substr(4))
                                                          : std::stoi(arg));
        } else if (verb == "end") {
            rig.RunToEnd();
        } else if (verb == "deliver") {
            rig.Deliver();
        } else if (verb == "volume") {
            channel.SetVolume(std::stoi(arg));
        } else if (verb == "?" && arg == "reports") {
            int expected = 0;
            words >> expected;
            EXPECT_EQ(rig.reports, expected);
        } else if (verb == "?" && arg == "volume") {
            int expected = 0;
            words >> expected;
            EXPECT_EQ(rig.Volume(), expected);
        } else if (verb == "?" && arg == "length") {
            std::string expected;
            words >> expected;
            EXPECT_EQ(channel.Length(), expected == "end" ? length : std::stoi(expected));
        } else if (verb == "?") {
            EXPECT_STREQ(ModeName(channel.Mode()), arg.c_str());
            std::string position;
            if (!(words >> position))
                continue;
            const int now = channel.Position();
            if (position == "end") {
                EXPECT_EQ(now, length);
            } else if (position.back() == '+') {
                EXPECT_GE(now, std::stoi(position));
                EXPECT_LE(now, length);
            } else {
                EXPECT_EQ(now, std::stoi(position));
            }
        } else {
            ADD_FAILURE() << "unknown step";
        }
    }
    channel.SetEndReport(nullptr);
}
