#pragma once

#include <iosfwd>
#include <string>
#include <utility>

// The listener's volume, kept between runs in a small text file ("volume=70"). The file is
// outside input: anything missing, unreadable or garbled gives the default level and one line
// on the given stream, never a failure.
class VolumeSetting {
public:
    static constexpr int kDefault = 100;

    // "" keeps nothing.
    explicit VolumeSetting(std::string file) : path(std::move(file)) {}

    // 0..100.
    int Load(std::ostream& complaints) const;
    // Replaces the file whole, other settings' lines kept; a failure is one line on
    // `complaints`.
    void Save(int percent, std::ostream& complaints) const;

    // $XDG_CONFIG_HOME/morvane/settings, or ~/.config/morvane/settings; "" when neither is set.
    static std::string DefaultPath();

private:
    std::string path;
};
