#pragma once

#include "SimulatedChannel.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

// Files for tests on simulated channels: written to disk, each sound with the length the
// simulated device plays it for, whichever path later reaches it. The device decodes the sounds
// added here and nothing else; it must not outlive this object.
class SoundFiles {
public:
    explicit SoundFiles(SimulatedAudio& audio) {
        audio.SetLengthLookup([this](const std::string& path) -> std::optional<int> {
            const auto found = lengths.find(Canonical(path));
            if (found == lengths.end())
                return std::nullopt;
            return found->second;
        });
    }
    SoundFiles(const SoundFiles&) = delete;
    SoundFiles& operator=(const SoundFiles&) = delete;

    // Writes `content` at `path`, making its folders; returns the path.
    std::string Write(const std::string& path, const std::string& content) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // A file at `path` that the device decodes and plays for `milliseconds`.
    std::string Add(const std::string& path, int milliseconds) {
        Write(path, "sound");
        lengths[Canonical(path)] = milliseconds;
        return path;
    }

private:
    static std::string Canonical(const std::string& path) {
        std::error_code error;
        const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
        return error ? path : canonical.string();
    }

    std::map<std::string, int> lengths; // canonical path -> milliseconds
};
