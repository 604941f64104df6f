#pragma once

#include <optional>
#include <string>
#include <vector>

// How loud a sound file is, block by block, for the checks of what a listener hears: a
// branch's window that is silent, a sound heard over a track that speaks. Levels are RMS in
// dB below full scale, the channels mixed to one; a silent block reads -120.
struct SoundLevels {
    static constexpr double blockSeconds = 0.1;

    std::vector<float> whole; // all frequencies
    std::vector<float> voice; // above 500 Hz, where speech is heard and a wind or a hum is not

    double Seconds() const { return static_cast<double>(whole.size()) * blockSeconds; }
    // The block holding `seconds`, clamped to the sound.
    std::size_t BlockAt(double seconds) const;
};

// Reads any sound the player's channels decode, told by its content, whatever the file's name
// says; nullopt for anything else, or a file that does not decode. Approximate by design: the lengths that
// decide where a story stands are the audio layer's (AudioFileSeconds).
std::optional<SoundLevels> ReadSoundLevels(const std::string& path);
