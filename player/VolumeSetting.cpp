/*
 * Keeps the listener's volume percent in a small settings file. Load stays silent when there is no
 * path or no file yet. A file that cannot be read, is a folder, is too large or has no usable
 * first "volume=" line gives one complaint line and kDefault. Save passes the single key to
 * WriteSettings, and DefaultPath puts "settings" inside the folder XdgFolder picks.
 */
#include "VolumeSetting.h"

#include "SettingsFile.h"
#include "XdgFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

namespace {

constexpr std::size_t kMaxFileBytes = 4096; // a settings file larger than this is not ours

} // namespace

int VolumeSetting::Load(std::ostream& complaints) const {
    if (path.empty())
        return kDefault;
    std::error_code missing;
    if (!std::filesystem::exists(path, missing))
        return kDefault; // a first run has no file yet: nothing to complain about
    std::ifstream file(path, std::ios::binary);
    if (!file || std::filesystem::is_directory(path, missing)) {
        complaints << "morvane: " << path << " cannot be read; the volume is " << kDefault
                   << " %\n";
        return kDefault;
    }
    // Reading one byte past the limit is how a file that is too large is told from one that is
    // exactly kMaxFileBytes long: a gcount of 4097 means too large.
    std::string content(kMaxFileBytes + 1, '\0');
    file.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<std::size_t>(file.gcount()));
    if (file.bad() || content.size() > kMaxFileBytes) {
        complaints << "morvane: " << path << " cannot be read; the volume is " << kDefault
                   << " %\n";
        return kDefault;
    }
    std::istringstream lines(content);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("volume=", 0) != 0)
            continue;
        const std::string value = line.substr(7);
        int percent = -1;
        // Only one to three decimal digits pass, so atoi cannot overflow and signs or spaces are
        // refused: "070" gives 70, while "101" passes as digits and fails the range.
        bool digits = !value.empty() && value.size() <= 3;
        for (char c : value)
            digits = digits && c >= '0' && c <= '9';
        if (digits)
            percent = std::atoi(value.c_str());
        if (percent >= 0 && percent <= 100)
            return percent;
        // Only the first "volume=" line counts; a later good line does not rescue a bad one.
        break;
    }
    complaints << "morvane: " << path << " holds no volume from 0 to 100; the volume is "
               << kDefault << " %\n";
    return kDefault;
}

void VolumeSetting::Save(int percent, std::ostream& complaints) const {
    if (path.empty())
        return;
    std::string error;
    if (!WriteSettings(path, {{"volume", std::to_string(percent)}}, error))
        complaints << "morvane: the volume is not kept: " << error << "\n";
}

std::string VolumeSetting::DefaultPath() {
    const std::string folder = XdgFolder("XDG_CONFIG_HOME", ".config");
    return folder.empty() ? folder : folder + "/settings";
}
