// The story object's own costs: loading a big script against the XML reader parsing it alone,
// a clock tick that changes nothing, and a branch end that searches 50 choices.
//
// Usage: morvane-bench-engine FIXTURES [benchmark flags]
// FIXTURES is the folder morvane-bench-make wrote. After the usual report, prints one
// "result NAME_median_ns=VALUE" line per benchmark for the table.

#include "AudioClassStory.h"
#include "ScriptFile.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

std::string fixtureFolder;

// The story object with outputs that do nothing, except that a track always opens, so that
// chapters start and the timeline runs as it does in the player.
class BenchStory : public AudioClassStoryT {
protected:
    bool OpenStoryTrack(std::string) override { return true; }
};

void BM_ParseOnly(benchmark::State& state) {
    const std::string path = fixtureFolder + "/load.xml";
    for (auto _ : state) {
        TiXmlDocument document(path.c_str());
        bool loaded = document.LoadFile();
        benchmark::DoNotOptimize(loaded);
        if (!loaded) {
            state.SkipWithError("the XML reader failed on load.xml");
            break;
        }
    }
}

// Load without the story object: reading the file once, the limit checks and the XML reader.
void BM_ReadAndParse(benchmark::State& state) {
    const std::string path = fixtureFolder + "/load.xml";
    for (auto _ : state) {
        TiXmlDocument document(path.c_str());
        std::string failure = LoadScriptDocument(document, path);
        benchmark::DoNotOptimize(failure);
    }
}

void BM_Load(benchmark::State& state) {
    const std::string path = fixtureFolder + "/load.xml";
    BenchStory story;
    for (auto _ : state) {
        bool loaded = story.Load(path);
        benchmark::DoNotOptimize(loaded);
        if (!loaded) {
            state.SkipWithError(("Load failed: " + story.LastError()).c_str());
            break;
        }
    }
}

// Starts the story in `script` and sets the clock to `seconds`; false with an error on failure.
bool StartAt(benchmark::State& state, BenchStory& story, const std::string& script, float seconds) {
    if (!story.Load(fixtureFolder + "/" + script) || !story.StartFirstChapter()) {
        state.SkipWithError(("cannot start " + script + ": " + story.LastError()).c_str());
        return false;
    }
    story.storyTime = seconds;
    return true;
}

void BM_TickIdle(benchmark::State& state) {
    BenchStory story;
    if (!StartAt(state, story, "idle.xml", 0))
        return;
    for (auto _ : state) {
        story.Tick();
        benchmark::ClobberMemory();
    }
}

void BM_BranchEnd50(benchmark::State& state) {
    BenchStory story;
    // Past the branch's finish: each tick opens it, ends it, searches every choice, and the
    // last choice's goto makes it current again.
    if (!StartAt(state, story, "branch.xml", 2))
        return;
    for (auto _ : state) {
        story.Tick();
        benchmark::ClobberMemory();
    }
}

// More repetitions than the rest: a few iterations each, and the ratio of the two is the figure.
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond)->Repetitions(15);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Repetitions(15);
BENCHMARK(BM_ReadAndParse)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_TickIdle);
BENCHMARK(BM_BranchEnd50);

// Keeps the medians of the repeated runs for the closing lines.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    MedianReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians[run.run_name.function_name] =
                    run.GetAdjustedRealTime() * 1e9 /
                    benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians; // benchmark name -> median, ns per iteration
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FIXTURES [benchmark flags]\n", argv[0]);
        return 2;
    }
    fixtureFolder = argv[1];
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n"); // the report may end in a colour code without a line break
    for (const auto& [name, nanoseconds] : reporter.medians)
        std::printf("result %s_median_ns=%.3f\n", name.c_str(), nanoseconds);
    return 0;
}
