// A story script's bytes: it must load or fail with a reason, and a loaded story must survive
// a few hundred ticks with chosen times and keys. The nesting scanner must never count less
// than the XML reader builds, or a hostile script could still exhaust the stack.
#include "AudioClassStory.h"
#include "DomDepth.h"
#include "ScriptLimits.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tinyxml.h>
#include <unistd.h>

namespace {

// Tracks the main track as the player would, without sound.
class FuzzStory : public AudioClassStoryT {
public:
    bool playing = false;
    float position = 0;
    void Invariants() const {
        if ((awaitingInput && !branchOpen) || (branchOpen && eventNode == nullptr)) {
            std::abort();
        }
    }

protected:
    bool OpenStoryTrack(std::string path) override { return path.size() % 7 != 3; }
    bool SeekStoryTrack(float seconds) override {
        position = seconds;
        return true;
    }
    bool PlayStoryTrack(bool play) override {
        playing = play;
        return true;
    }
    void StopPlayback() override { playing = false; }
};

const std::string& ScriptPath() {
    static const std::string path =
        std::string("/tmp/morvane-fuzz-script-") + std::to_string(getpid()) + "/story.xml";
    static const bool made = [] {
        const std::string dir = path.substr(0, path.rfind('/'));
        return std::system(("mkdir -p '" + dir + "'").c_str()) == 0;
    }();
    (void)made;
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto* text = reinterpret_cast<const char*>(data);
    const NestingScan scan = ScanElementNesting(text, size, 200);
    const int scanned = scan.depth;
    if (scanned <= 200 && !scan.overrun) {
        const std::string asString(text, size);
        TiXmlDocument doc;
        doc.Parse(asString.c_str());
        if (DomDepth(&doc) > scanned) {
            std::abort();
        }
    }

    const std::string& path = ScriptPath();
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    FuzzStory story;
    if (!story.Load(path)) {
        if (story.LastError().empty()) {
            std::abort();
        }
        return 0;
    }
    story.StartFirstChapter();
    static const char* keys[] = {"A", "B", "1", "Sp", "Cr", "*", "TIMEOUT", ""};
    // The input's bytes choose the steps: time moves or jumps, keys come, skip keys are hit.
    for (size_t i = 0; i < 300; ++i) {
        const uint8_t choice = size != 0 ? data[(i * 31) % size] : 0;
        switch (choice % 8) {
        case 0:
            story.TakeInput(keys[(choice >> 3) % 8]);
            break;
        case 1:
            story.SkipEvent();
            break;
        case 2:
            story.SkipToEventFinish();
            break;
        case 3:
            story.position = static_cast<float>(choice) - 20;
            break;
        default:
            story.position += 0.1f;
            break;
        }
        if (story.playing) {
            story.storyTime = story.position;
            story.Tick();
        }
        story.Invariants();
    }
    return 0;
}
