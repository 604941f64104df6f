#pragma once

#include <string>

// The generated inputs of the benchmarks: story trees, scripts and sounds. Everything is made
// from fixed seeds, so two runs measure the same bytes.
namespace fixtures {

// How many story folders the discovery tree holds, not counting those in "Junk" and "Old".
inline constexpr int treeStories = 10000;
// The script that loading is measured on: chapters x events, with branches, choices, actions.
inline constexpr int loadChapters = 200;
inline constexpr int loadEventsPerChapter = 100;
// The branch whose end is measured searches this many choices; only the last one matches.
inline constexpr int branchChoices = 50;
// The played story: its track length and how many markers it holds.
inline constexpr int playSeconds = 60;
inline constexpr int playMarkers = 50;
// The paused story's track: a steady sine, centred on a frequency bin of a 512-frame buffer at
// 44.1 kHz and away from the pitches of the player's cues, so that it can be told in the mixed
// output apart from them.
inline constexpr int pauseSeconds = 60;
inline constexpr double pauseToneHz = 20 * 44100.0 / 512;
inline constexpr double pauseToneLevel = 0.3; // of full scale

// A tree below `root`: `Stories` with treeStories story folders, each holding a script, three
// MP3 names, "ShortInfo.mp3" (all empty files), plus "Junk" and "Old" folders that hold stories
// the scan must pass over. Returns how many scripts the scan should find.
int WriteStoryTree(const std::string& root);

// The big script for loading, about 5 MB.
std::string LoadScript();
// A story whose first event lies far ahead: a tick then changes nothing.
std::string IdleTickScript();
// A story whose first event is a timed branch with branchChoices choices; the last one matches
// any key (or none) and jumps back to the branch, so every tick past its finish time opens the
// branch, ends it, searches all choices and jumps.
std::string BranchScript();
// The played story: one chapter on "track.mp3" with playMarkers markers spread over it.
std::string MarkerScript();
// The story for key presses: a silent track and one branch window open for longer than the
// measurement takes; the key-press sound is "key.wav", the other event sounds are silent.
std::string KeyScript();
// The story for pause and resume: a steady tone, "tone.mp3", and no events.
std::string PauseScript();

// 16-bit stereo WAV files at 44.1 kHz.
void WriteSilenceWav(const std::string& path, double seconds);
// A square wave at full scale from the first sample on, so its first sample is not silent.
void WriteToneWav(const std::string& path, double seconds);
// A sine of `hertz` at `level` of full scale.
void WriteSineWav(const std::string& path, double seconds, double hertz, double level);
// Band-limited noise with a slow tone under it: something a decoder has to work at.
void WriteNoiseWav(const std::string& path, double seconds);

void WriteFile(const std::string& path, const std::string& content);

} // namespace fixtures
