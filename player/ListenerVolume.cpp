/*
 * Keeps the volume loaded at construction, saves it at each Step and sets it on channels only
 * through Apply, so a Step is heard after the next Apply.
 */
#include "ListenerVolume.h"

#include "MediaChannel.h"

#include <algorithm>
#include <iostream>

ListenerVolume::ListenerVolume(std::string settingsPath) : setting(std::move(settingsPath)) {
    percent = setting.Load(std::cerr);
}

void ListenerVolume::Step(int delta) {
    percent = std::clamp(percent + delta, 0, 100);
    setting.Save(percent, std::cerr);
}

void ListenerVolume::Apply(std::initializer_list<MediaChannel*> channels) const {
    for (MediaChannel* channel : channels) {
        if (channel != nullptr)
            channel->SetVolume(percent);
    }
}
