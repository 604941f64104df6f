#include "EngineProbe.h"

#include "AudioClassStory.h"
#include "AudioFile.h"
#include "MediaPath.h"
#include "ScriptVocabulary.h"

#include <tinyxml.h>

namespace {

// The story object with outputs that only say whether the main track would open. Starting a
// chapter here plays nothing; it runs the same steps the player runs.
class ProbeStory : public AudioClassStoryT {
public:
    void Probe(EngineVerdict& verdict) {
        const bool started = StartFirstChapter();
        TiXmlElement* first = chapterNode;
        if (first == nullptr) {
            verdict.noChapterError = LastError();
            return;
        }
        verdict.chapterErrors.push_back(started ? "" : Why());
        for (TiXmlElement* chapter = first->NextSiblingElement(vocab::chapter); chapter != nullptr;
             chapter = chapter->NextSiblingElement(vocab::chapter)) {
            SetLastError("");
            refusal.clear();
            chapterNode = chapter;
            verdict.chapterErrors.push_back(StartChapter() ? "" : Why());
        }
    }

protected:
    bool OpenStoryTrack(std::string path) override {
        const auto found = FindMediaFile(path);
        refusal = found ? ChannelRefusal(*found) : "";
        return found && refusal.empty();
    }
    bool SeekStoryTrack(float) override { return true; }
    bool PlayStoryTrack(bool) override { return true; }

private:
    // The story object's text, and why the channels refused a track that is there.
    std::string Why() const {
        return refusal.empty() ? LastError() : LastError() + " (" + refusal + ")";
    }

    std::string refusal;
};

} // namespace

EngineVerdict AskEngine(const std::string& scriptPath) {
    EngineVerdict verdict;
    ProbeStory story;
    verdict.loaded = story.Load(scriptPath);
    if (!verdict.loaded) {
        verdict.loadError = story.LastError();
        return verdict;
    }
    story.Probe(verdict);
    return verdict;
}
