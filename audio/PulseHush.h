#pragma once

// What SDL cannot do with the streams it plays to a PulseAudio server: drop what a stream holds
// that has not been heard yet (SDL plays it out, even as the device closes). SDL names each
// device's stream as asked, and this process's streams of a name are then found and ended at
// the server, which takes back what it had mixed of them. Nothing is kept at the server, as a
// muted stream's state would be for the next one. Private to this folder; main thread only.
// Does nothing unless SDL plays through PulseAudio.
namespace pulse_hush {

inline constexpr const char* storyStream = "Morvane story";
inline constexpr const char* answerStream = "Morvane answers";

// Before SDL opens a device: the name its stream carries at the server.
void NameNextStream(const char* name);
// Connects to the server SDL plays to, if it is PulseAudio; after SDL has opened its driver.
void Connect();
// Ends this process's streams named `name` at the server: their device plays no more, and can
// only be closed.
void Drop(const char* name);
// Waits, a quarter of a second at most, until the server has ended the streams asked for: a
// sound that answers the same key then starts after the track is gone, as it was asked.
void AwaitDrops();
void Disconnect();

} // namespace pulse_hush
