#pragma once

#include <cstdint>
#include <deque>
#include <optional>

// Where a voice's track stood at each frame of a stream it is written to, so that the frame the
// listener hears now can be told as a place on the track. A stream is written ahead of what is
// heard, and written again from a frame whenever the listener changes what is heard there (a
// seek, another speed, a pause), so the map forgets what lies past that frame and goes on from
// there. Between two points the track moves on evenly; past the last point it stands still (a
// voice paused, ended or not written yet). Not thread-safe: guarded by the stream's lock.
class HeardMap {
public:
    // At stream frame `frame` the track stood at `trackMs`. A point at the frame of the last one
    // replaces it: a voice that starts again from another place jumps there.
    void Add(std::int64_t frame, double trackMs);
    // Forgets every point past `frame`, keeping where the track stood at it.
    void Cut(std::int64_t frame);
    // Where the track stands at `frame`; none before anything was added. Before the first
    // point, the first point's place.
    std::optional<double> At(std::int64_t frame) const;
    // Drops points that lie wholly before `frame`, what is heard: they are not asked for again.
    void Forget(std::int64_t frame);
    void Clear() { points.clear(); }
    bool Empty() const { return points.empty(); }

private:
    struct Point {
        std::int64_t frame;
        double trackMs;
    };
    std::deque<Point> points;
};
