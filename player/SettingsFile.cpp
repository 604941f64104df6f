/*
 * Reads and writes the listener's "name=value" settings file. Reading refuses a missing,
 * unreadable or oversized file. Writing rewrites the whole file, keeping every line that is not
 * being set.
 */
#include "SettingsFile.h"

#include "AtomicFile.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

constexpr std::size_t kMaxFileBytes = 4096; // a settings file larger than this is not ours

} // namespace

std::optional<std::vector<std::string>> ReadSettingLines(const std::string& path, bool& missing) {
    std::error_code error;
    // An error while checking counts as missing.
    missing = !std::filesystem::exists(path, error);
    if (missing || std::filesystem::is_directory(path, error))
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    // One byte more than the limit is asked for, so a larger file shows as too long without being
    // read whole.
    std::string content(kMaxFileBytes + 1, '\0');
    file.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<std::size_t>(file.gcount()));
    // A short file sets eof and fail, not bad, so only a real read error or an oversized file is
    // refused.
    if (file.bad() || content.size() > kMaxFileBytes)
        return std::nullopt;
    std::vector<std::string> lines;
    std::istringstream text(content);
    std::string line;
    while (std::getline(text, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::optional<std::string> SettingValue(const std::vector<std::string>& lines,
                                        const std::string& name) {
    const std::string prefix = name + "=";
    for (const std::string& line : lines) {
        // A starts-with test: "volume" matches "volume=70" but not "volumes=1".
        if (line.rfind(prefix, 0) == 0)
            return line.substr(prefix.size());
    }
    return std::nullopt;
}

bool WriteSettings(const std::string& path, const std::map<std::string, std::string>& values,
                   std::string& error) {
    bool missing = false;
    // An unreadable or oversized file is treated as empty, so only `values` is written.
    const std::vector<std::string> old =
        ReadSettingLines(path, missing).value_or(std::vector<std::string>{});
    std::string content;
    std::set<std::string> written;
    for (const std::string& line : old) {
        const std::size_t equals = line.find('=');
        const std::string name = equals == std::string::npos ? "" : line.substr(0, equals);
        const auto set = values.find(name);
        if (set == values.end()) {
            content += line + "\n";
        } else if (written.insert(name).second) {
            content += name + "=" + set->second + "\n";
        }
    }
    // Names the file did not have are appended in the map's sorted order.
    for (const auto& [name, value] : values) {
        if (!written.contains(name))
            content += name + "=" + value + "\n";
    }
    return WriteFileAtomically(path, content, error);
}
