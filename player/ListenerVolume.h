#pragma once

#include "VolumeSetting.h"

#include <initializer_list>
#include <string>

class MediaChannel;

// The listener's volume of everything the player plays, in percent, kept for the next run.
class ListenerVolume {
public:
    // Reads the kept level; "" keeps it for this run only.
    explicit ListenerVolume(std::string settingsPath);

    int Percent() const { return percent; }
    // Moves it by `delta` within 0..100 and keeps it.
    void Step(int delta);
    // Sets every channel given (null ones skipped) to it.
    void Apply(std::initializer_list<MediaChannel*> channels) const;

    static constexpr int kStep = 10;

private:
    VolumeSetting setting;
    int percent = VolumeSetting::kDefault;
};
