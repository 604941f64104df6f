/*
 * Checks HeardMap, which turns a frame of the output stream into a track position in milliseconds.
 * Each case replays Add, Cut and Forget steps on a fresh map, then asks At for one frame. Add
 * writes a point. Cut drops the points past a frame and keeps the place reached there. Forget
 * drops older points but keeps the answer for frames still asked. Between points, At interpolates
 * linearly. Before the first point it gives that point's place, and past the last point it gives
 * the last place.
 */
#include "HeardMap.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// One second of the stream.
constexpr std::int64_t s = 44100;

// One call on the map, applied in order.
struct Step {
    enum Kind { Add, Cut, Forget } kind;
    std::int64_t frame;
    // Read only by Add; Cut and Forget rows leave it 0.
    double trackMs = 0;
};

struct Case {
    std::string name;
    std::vector<Step> steps;
    // The stream frame passed to At.
    std::int64_t heard;
    // nullopt where At must give nothing, which only the empty map does.
    std::optional<double> trackMs;
};

TEST(HeardMapTest, TellsTheTrackHeardAcrossSpeedsPausesAndWritingAgain) {
    // Worked example, "0.5x after 3x": points (0, 0), (s, 3000) and (3s, 4000); frame 2s is
    // halfway between the last two, so 3500. In "written again", the cut at 1.5s leaves its place
    // at 1500, and the new point (2.5s, 4500) puts 2s at 3000.
    const std::vector<Case> cases = {
        {"nothing written", {}, s, std::nullopt},
        {"at 1x, between two points", {{Step::Add, 0, 0}, {Step::Add, s, 1000}}, s / 2, 500},
        {"before the first point: where the play starts", {{Step::Add, s, 2000}}, 0, 2000},
        {"past what is written: the last place",
         {{Step::Add, 0, 0}, {Step::Add, s, 1000}},
         3 * s,
         1000},
        {"2x after 1x",
         {{Step::Add, 0, 0}, {Step::Add, s, 1000}, {Step::Add, 2 * s, 3000}},
         3 * s / 2,
         2000},
        {"0.5x after 3x",
         {{Step::Add, 0, 0}, {Step::Add, s, 3000}, {Step::Add, 3 * s, 4000}},
         2 * s,
         3500},
        // Written again from 1.5 s at another speed: what was written past it is forgotten.
        {"written again at 3x from a frame heard",
         {{Step::Add, 0, 0},
          {Step::Add, 2 * s, 2000},
          {Step::Cut, 3 * s / 2},
          {Step::Add, 5 * s / 2, 4500}},
         2 * s,
         3000},
        {"the part before the change stays",
         {{Step::Add, 0, 0}, {Step::Add, 2 * s, 2000}, {Step::Cut, s}, {Step::Add, 2 * s, 4000}},
         s / 2,
         500},
        // Paused at 1 s (the map stands still past the cut), resumed at 3 s.
        {"paused: still",
         {{Step::Add, 0, 0}, {Step::Add, 2 * s, 2000}, {Step::Cut, s}, {Step::Add, 3 * s, 1000}},
         2 * s,
         1000},
        {"resumed after a pause",
         {{Step::Add, 0, 0},
          {Step::Cut, s},
          {Step::Add, s, 1000},
          {Step::Add, 3 * s, 1000},
          {Step::Add, 4 * s, 2000}},
         7 * s / 2,
         1500},
        {"a cut past everything written keeps the last place",
         {{Step::Add, 0, 0}, {Step::Add, s, 1000}, {Step::Cut, 2 * s}},
         2 * s,
         1000},
        {"a point at the same frame replaces the last: a jump",
         {{Step::Add, 0, 0}, {Step::Add, s, 1000}, {Step::Add, s, 9000}, {Step::Add, 2 * s, 10000}},
         3 * s / 2,
         9500},
        {"what is heard is kept when older points go",
         {{Step::Add, 0, 0},
          {Step::Add, s, 1000},
          {Step::Add, 2 * s, 3000},
          {Step::Forget, 3 * s / 2}},
         3 * s / 2,
         2000},
    };
    for (const Case& c : cases) {
        // A fresh map for each case, so no points carry over from the case before.
        HeardMap map;
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Step::Add:
                map.Add(step.frame, step.trackMs);
                break;
            case Step::Cut:
                map.Cut(step.frame);
                break;
            case Step::Forget:
                map.Forget(step.frame);
                break;
            }
        }
        const std::optional<double> at = map.At(c.heard);
        // Presence is compared first, so *c.trackMs is read only when both sides hold a value.
        ASSERT_EQ(at.has_value(), c.trackMs.has_value()) << c.name;
        if (at) {
            // A small tolerance, since the interpolation is done in doubles.
            EXPECT_NEAR(*at, *c.trackMs, 1e-6) << c.name;
        }
    }
}

} // namespace
