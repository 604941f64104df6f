#pragma once

// The story's track on a PulseAudio stream of its own, written well ahead of what is heard, so
// that the sound server and the thread that fills the stream wake a few times a second rather
// than for every buffer of SDL's device. What the listener changes (a pause, a seek, another
// speed, the aux sound, the volume) is heard at once all the same: what was written from the
// first frame the change can still reach is rendered again and written over it, and the server
// rewinds what it had already mixed of it. The frames heard come from the stream's timing, so
// the renderer can tell where each voice stood there (HeardMap). Private to this folder.
//
// Does nothing unless SDL plays through PulseAudio. All but the renderer's calls on the main
// thread; the renderer runs on the stream's thread, or inside RenderAgain, always with the
// lock held.

#include <cstdint>
#include <functional>

namespace pulse_track {

inline constexpr int rate = 44100;
inline constexpr int channels = 2;
inline constexpr int frameBytes = 4; // signed 16-bit, both channels

// Adds `frames` frames from stream frame `at` on to `out` (zeroed); with the lock held.
using Render = void (*)(std::int16_t* out, int frames, std::int64_t at);
// Called on the stream's thread, lock held, when the server went away.
using Lost = void (*)();

// Connects to the server SDL plays to, if it is PulseAudio, and makes the stream, silent until
// something plays; waits a second at most. False without a server or when it did not answer.
bool Open(Render render, Lost lost);
void Close();
bool IsOpen();

void Lock();
void Unlock();

// With the lock: the first frame that what is rendered now can still be heard at, a little past
// the one heard now (20 ms; less just after it starts to play). A position told there is where a
// sound started now meets the track.
std::int64_t ChangeFrame();
// With the lock: renders again from `frame` (ChangeFrame()), fading from the old over a few
// milliseconds, writes it over the old and plays: 100 ms of it at once, the rest of what was
// written on the stream's thread as soon as the lock is let go.
void RenderAgain(std::int64_t frame);
// With the lock: nothing to play; silent at once, what is written kept unheard. The next
// RenderAgain goes on from the frame heard then.
void Quiet();
// With the lock: whether it plays (not Quiet).
bool Playing();
// Frames over which RenderAgain fades from what was written to what is written again.
inline constexpr int fadeFrames = rate * 4 / 1000;
// How far ChangeFrame() runs ahead of the frame heard while it plays: what the request takes to
// reach the server and the server to rewind, with room for a busy machine. A change lands no
// earlier than this; one that comes later still is heard from where the server then plays.
inline constexpr int leadFrames = rate * 20 / 1000;
// With the lock: `due` runs on the stream's thread, lock held, once ChangeFrame() has reached
// `frame`. One at a time: a later call replaces the earlier.
void WhenHeard(std::int64_t frame, void (*due)());

// Tuning for measurements: the target length of what the server holds and the size of its
// requests, in ms; from MORVANE_PULSE_TRACK_MS="target,request" when set.
struct Tuning {
    int targetMs = 1000;
    int requestMs = 250;
};
Tuning CurrentTuning();

} // namespace pulse_track
