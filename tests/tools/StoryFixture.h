/*
 * Gives each test a temporary folder of its own and deletes it, with everything below it, when the
 * fixture is destroyed. Tests write scripts and sound files into the folder and read them back.
 * Write creates any missing parent folders first, so a name may include subfolders. Sine builds a
 * complete WAV file in memory from the Le32 and Le16 helpers and saves it through Write.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

// A temporary story folder, removed with the fixture.
class StoryFixture {
public:
    StoryFixture() {
        // The process id and this counter together name the folder, so two fixtures in one test
        // process or in two parallel test runs never share one.
        static int counter = 0;
        root = std::filesystem::temp_directory_path() /
               ("morvane-tools-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::filesystem::create_directories(root);
    }
    ~StoryFixture() {
        // The error_code overload keeps the destructor from throwing if removal fails; the failure
        // is dropped.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    StoryFixture(const StoryFixture&) = delete;
    StoryFixture& operator=(const StoryFixture&) = delete;

    std::string Write(const std::string& name, const std::string& content) const {
        const auto file = root / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }
    // A mono 8-bit sine at 1 kHz sampling, so that a minute takes 60 kB.
    std::string Sine(const std::string& name, double seconds) const {
        const std::uint32_t rate = 1000;
        // One byte per sample at 1000 per second, so 2.5 seconds gives 2500 samples and a
        // 2500-byte data chunk.
        const auto samples = static_cast<std::uint32_t>(std::lround(seconds * rate));
        // The RIFF size counts everything after its own 8 bytes: 4 for "WAVE", 24 for the fmt
        // chunk, 8 for the data header, then the samples. Byte rate equals the sample rate because
        // each block is one byte.
        std::string wav = "RIFF" + Le32(36 + samples) + "WAVEfmt " + Le32(16) + Le16(1) + Le16(1) +
                          Le32(rate) + Le32(rate) + Le16(1) + Le16(8) + "data" + Le32(samples);
        for (std::uint32_t i = 0; i < samples; ++i) {
            // 8-bit PCM is unsigned and centred on 128; an amplitude of 100 keeps every sample
            // between 28 and 228.
            wav += static_cast<char>(128 + std::lround(100 * std::sin(i * 0.7)));
        }
        return Write(name, wav);
    }
    std::string Dir() const { return root.string(); }
    static std::string Read(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    std::string Path(const std::string& name) const { return (root / name).string(); }

    static std::string Le32(std::uint32_t v) {
        // Least significant byte first, as RIFF requires: 16 becomes the bytes 0x10, 0, 0, 0.
        return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    }
    static std::string Le16(std::uint16_t v) {
        return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
    }

private:
    std::filesystem::path root;
};
