/*
 * Add and Cut keep the points in ascending frame order by dropping every point at or past the new
 * one. This lets At find its neighbours with a binary search.
 */
#include "HeardMap.h"

#include <algorithm>

void HeardMap::Add(std::int64_t frame, double trackMs) {
    while (!points.empty() && points.back().frame >= frame)
        points.pop_back();
    points.push_back({frame, trackMs});
}

std::optional<double> HeardMap::At(std::int64_t frame) const {
    if (points.empty())
        return std::nullopt;
    if (frame <= points.front().frame)
        return points.front().trackMs;
    // The first point past `frame`: the track moved on evenly from the one before it.
    const auto after =
        std::upper_bound(points.begin(), points.end(), frame,
                         [](std::int64_t at, const Point& p) { return at < p.frame; });
    if (after == points.end())
        return points.back().trackMs;
    const Point& a = *(after - 1);
    const Point& b = *after;
    const double part =
        static_cast<double>(frame - a.frame) / static_cast<double>(b.frame - a.frame);
    // For example, with points (1000, 0) and (2000, 20), frame 1500 is half the way between them,
    // so At gives 0 + 0.5 * 20 = 10 ms.
    return a.trackMs + part * (b.trackMs - a.trackMs);
}

void HeardMap::Cut(std::int64_t frame) {
    const std::optional<double> at = At(frame);
    if (!at)
        return;
    while (!points.empty() && points.back().frame >= frame)
        points.pop_back();
    points.push_back({frame, *at});
}

void HeardMap::Forget(std::int64_t frame) {
    // The last point at or before `frame` is kept, because At still needs it to place `frame`
    // itself. A map that has points always keeps at least one.
    while (points.size() > 1 && points[1].frame <= frame)
        points.pop_front();
}
