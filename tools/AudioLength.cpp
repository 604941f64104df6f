/*
 * Tells why a sound file would be refused before any decoder reads it: missing, not a regular
 * file, unreadable, empty or shorter than 12 bytes. It returns an empty string when none of these
 * applies.
 */
#include "AudioLength.h"

#include <filesystem>
#include <fstream>

namespace {

// As the player's channels count it: every sound format's header is longer.
constexpr std::size_t kShortestSound = 12;

} // namespace

std::string ChannelRefusal(const std::string& path) {
    std::error_code error;
    // With the error_code overload, a path that cannot be queried gives a status that exists()
    // rejects, so nothing is thrown.
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) {
        return "the file does not exist";
    }
    if (!std::filesystem::is_regular_file(status)) {
        return "the path is not a file";
    }
    std::ifstream file(path, std::ios::binary);
    char head[kShortestSound];
    // Reads at most 12 bytes. A short read sets eof and fail but not bad, so short files reach the
    // length checks below.
    if (!file.is_open() || file.read(head, sizeof head).bad()) {
        return "the file cannot be read";
    }
    const auto got = static_cast<std::size_t>(file.gcount());
    if (got == 0) {
        return "the file is empty";
    }
    if (got < kShortestSound) {
        // A 5-byte file gives "the file is 5 bytes long, shorter than any sound".
        return "the file is " + std::to_string(got) + (got == 1 ? " byte" : " bytes") +
               " long, shorter than any sound";
    }
    return "";
}
