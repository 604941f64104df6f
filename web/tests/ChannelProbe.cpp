// The channel test's handle on WebAudioChannel: channels made and driven by number from the
// test page, which owns the (offline) AudioContext and the sounds.
#include "BrowserQueue.h"
#include "WebAudioChannel.h"

#include <emscripten/emscripten.h>

#include <memory>
#include <vector>

namespace {

// One entry per channel made by probe_new_channel; its position in the vector is the number the
// test page uses.
struct Probe {
    std::unique_ptr<WebAudioChannel> channel;
    int ends = 0; // end reports delivered
};

// A function-local static, so the vector is built on first use.
std::vector<Probe>& Probes() {
    static std::vector<Probe> probes;
    return probes;
}

// at() checks the number against the vector's bounds before the channel is dereferenced.
WebAudioChannel& At(int index) {
    return *Probes().at(static_cast<std::size_t>(index)).channel;
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int probe_new_channel() {
    // Read before push_back, so it equals the new entry's position.
    const int index = static_cast<int>(Probes().size());
    Probes().push_back({std::make_unique<WebAudioChannel>(BrowserPoster()), 0});
    // Captures the index rather than a reference to the entry, because a later push_back may
    // reallocate the vector and move its entries. The unique_ptr keeps the channel itself at a
    // fixed address.
    At(index).SetEndReport([index] { ++Probes().at(static_cast<std::size_t>(index)).ends; });
    return index;
}

EMSCRIPTEN_KEEPALIVE int probe_open(int index, const char* path) {
    return At(index).Open(path);
}
EMSCRIPTEN_KEEPALIVE int probe_play(int index) {
    return At(index).Play();
}
EMSCRIPTEN_KEEPALIVE void probe_pause(int index) {
    At(index).Pause();
}
EMSCRIPTEN_KEEPALIVE void probe_stop(int index) {
    At(index).Stop();
}
EMSCRIPTEN_KEEPALIVE void probe_set_position(int index, int milliseconds) {
    At(index).SetPosition(milliseconds);
}
EMSCRIPTEN_KEEPALIVE void probe_set_volume(int index, int percent) {
    At(index).SetVolume(percent);
}
EMSCRIPTEN_KEEPALIVE int probe_set_speed(int index, double speed) {
    return At(index).SetSpeed(speed);
}
// 0 no device, 1 stopped, 2 playing, 3 paused
EMSCRIPTEN_KEEPALIVE int probe_mode(int index) {
    // The number follows the order of the values returned by Mode().
    return static_cast<int>(At(index).Mode());
}
EMSCRIPTEN_KEEPALIVE int probe_position(int index) {
    return At(index).Position();
}
EMSCRIPTEN_KEEPALIVE int probe_length(int index) {
    return At(index).Length();
}
EMSCRIPTEN_KEEPALIVE int probe_ends(int index) {
    // The test reads this count to check how many end reports reached the channel's callback.
    return Probes().at(static_cast<std::size_t>(index)).ends;
}
}
