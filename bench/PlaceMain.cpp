// The cost of keeping a story's place: one write made durable (temporary file, flush, rename),
// and what keeping it adds to a clock tick while a story plays. Prints name=value lines.
//   morvane-bench-place FOLDER
#include "AtomicFile.h"
#include "KeptPlace.h"
#include "ManualEventQueue.h"
#include "SimulatedChannel.h"
#include "StoryPlayer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Sorts its own copy and takes the element at size/2 as the median, which is the upper middle for
// an even count (200 writes give index 100), and the last element as the worst; an empty vector
// would be read out of range.
void Report(const char* name, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::printf("%s_median_ms=%.3f\n%s_worst_ms=%.3f\n", name, values[values.size() / 2], name,
                values.back());
}

// Every callback does nothing, so a timed tick measures only the player's own work.
class QuietView : public PlayerView {
public:
    void ShowPlaying(bool) override {}
    void ShowKey(const std::string&) override {}
    void ShowTime(float) override {}
    void ShowPaused(bool) override {}
    void ShowMessage(const std::string&, const std::string&) override {}
    void Bell() override {}
};

// A story whose events are markers 100 ms apart, so that every clock tick moves it on and
// keeps its place; the tick durations of `ticks` ticks.
std::vector<double> TickTimes(const std::string& folder, const std::string& stateFolder,
                              int ticks) {
    const std::string story = folder + "/Stories/Markers/";
    fs::create_directories(story);
    std::ofstream script(story + "story.xml");
    script << "<story fileversion='1'><options/><chapter name='c'><mediatrack><audiofile>t.mp3"
              "</audiofile></mediatrack>";
    // Marker i starts at i*0.1-0.05 s (m1 at 0.05, m2 at 0.15), midway between the 100 ms ticks,
    // so each tick passes exactly one marker.
    for (int i = 1; i <= ticks; ++i)
        script << "<event name='m" << i << "'><timestart>" << i * 0.1 - 0.05
               << "</timestart><type>marker</type></event>";
    script << "</chapter></story>";
    script.close();
    // The track only has to exist; its length is set on the simulated audio below.
    std::ofstream(story + "t.mp3") << "sound";

    ManualEventQueue queue;
    SimulatedAudio audio(queue.Poster());
    // Ten steps of 100 longer than the ticks, so the track is still playing when the loop ends.
    audio.SetLength(story + "t.mp3", (ticks + 10) * 100);
    QuietView view;
    PlayerSetup setup;
    setup.channels = {audio.NewChannel(), audio.NewChannel(), audio.NewChannel(),
                      audio.NewChannel(), audio.NewChannel()};
    setup.appFolder = folder + "/";
    // An empty state folder is the run without keeping.
    setup.stateFolder = stateFolder;
    std::vector<double> times;
    {
        StoryPlayer player(std::move(setup), view);
        player.Play(story + "story.xml");
        for (int i = 0; i < ticks; ++i) {
            // The audio is advanced and its events delivered before the clock starts, so only
            // ClockTick is timed; the second DeliverAll drains what the tick posted.
            audio.Advance(100);
            queue.DeliverAll();
            const auto start = Clock::now();
            player.ClockTick();
            times.push_back(Ms(Clock::now() - start));
            queue.DeliverAll();
        }
    }
    return times;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: morvane-bench-place FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    fs::create_directories(folder + "/state");

    std::vector<double> writes;
    // Every write goes to this one path, each replacing the last.
    const std::string path = folder + "/state/" + KeptPlaceFileName("Markers/story.xml");
    for (int i = 0; i < 200; ++i) {
        std::string error;
        const auto start = Clock::now();
        // The record's fields change with i, so no two neighbouring writes hold the same text.
        if (!WriteFileAtomically(path, FormatKeptPlace({"c", 0, "m1", i % 50, i * 100}), error)) {
            std::fprintf(stderr, "morvane-bench-place: %s\n", error.c_str());
            return 1;
        }
        writes.push_back(Ms(Clock::now() - start));
    }
    Report("write", writes);
    // Separate folders keep the two runs' stories apart, while the keeping run stores its place in
    // the state folder used above.
    Report("tick_keeping", TickTimes(folder + "/keeping", folder + "/state", 600));
    Report("tick_without", TickTimes(folder + "/without", "", 600));
    return 0;
}
