#pragma once

#include "AudioClassStory.h"
#include "ScriptVocabulary.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tinyxml.h>
#include <vector>

// A story whose output operations are logged as "Name(args)" lines. Paths below the test's
// folder are logged as "dir/...". OpenStoryTrack succeeds unless the path is in failingTracks.
class RecordingStory : public AudioClassStoryT {
public:
    std::vector<std::string> calls;
    std::set<std::string> failingTracks; // as logged, e.g. "dir/missing.mp3"
    std::string folder;                  // logged as "dir"

    using AudioClassStoryT::awaitingInput;
    using AudioClassStoryT::branchOpen;
    using AudioClassStoryT::chapterNode;
    using AudioClassStoryT::eventFinish;
    using AudioClassStoryT::eventNode;
    using AudioClassStoryT::eventStart;
    using AudioClassStoryT::eventType;
    using AudioClassStoryT::fileVersion;
    using AudioClassStoryT::inputText;
    using AudioClassStoryT::savedChapterNode;
    using AudioClassStoryT::savedEventNode;
    using AudioClassStoryT::storyFolder;
    using AudioClassStoryT::storyNode;

    std::vector<std::string> TakeCalls() {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }

    // The name attribute of the current event, "-" when there is none.
    std::string EventName() const { return NameOf(eventNode); }
    std::string ChapterName() const { return NameOf(chapterNode); }
    static std::string NameOf(const TiXmlElement* element) {
        if (element == nullptr) {
            return "-";
        }
        const char* name = element->Attribute("name");
        return name != nullptr ? name : "";
    }

    // One clock tick at `seconds`, as the window's clock does it.
    void TickAt(float seconds) {
        storyTime = seconds;
        Tick();
    }

protected:
    bool OpenStoryTrack(std::string path) override {
        const std::string shown = Shown(path);
        Log("OpenStoryTrack(" + shown + ")");
        return failingTracks.count(shown) == 0;
    }
    bool SeekStoryTrack(float seconds) override {
        std::ostringstream text;
        text << "SeekStoryTrack(" << seconds << ")";
        Log(text.str());
        return true;
    }
    bool PlayStoryTrack(bool play) override {
        Log(play ? "PlayStoryTrack(true)" : "PlayStoryTrack(false)");
        return true;
    }
    void ClearKeyDisplay() override { Log("ClearKeyDisplay()"); }
    bool PlayAuxSound(std::string path, bool pauseStory) override {
        Log("PlayAuxSound(" + Shown(path) + (pauseStory ? ", true)" : ", false)"));
        return true;
    }
    bool OpenStartSound(std::string path) override {
        Log("OpenStartSound(" + Shown(path) + ")");
        return true;
    }
    bool OpenEndSound(std::string path) override {
        Log("OpenEndSound(" + Shown(path) + ")");
        return true;
    }
    bool OpenKeyPressSound(std::string path) override {
        Log("OpenKeyPressSound(" + Shown(path) + ")");
        return true;
    }
    void PlayStartSound() override { Log("PlayStartSound()"); }
    void PlayEndSound() override { Log("PlayEndSound()"); }
    void PlayKeyPressSound() override { Log("PlayKeyPressSound()"); }
    void StopPlayback() override { Log("StopPlayback()"); }

private:
    void Log(std::string line) { calls.push_back(std::move(line)); }
    std::string Shown(const std::string& path) const {
        if (!folder.empty() && path.rfind(folder, 0) == 0) {
            return "dir" + path.substr(folder.size());
        }
        return path;
    }
};

// A temporary folder holding one story script; removed with the fixture.
class StoryFolder {
public:
    StoryFolder() {
        static int counter = 0;
        path = std::filesystem::temp_directory_path() /
               ("morvane-engine-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::filesystem::create_directories(path);
    }
    ~StoryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    StoryFolder(const StoryFolder&) = delete;
    StoryFolder& operator=(const StoryFolder&) = delete;

    std::string Write(const std::string& name, const std::string& content) const {
        const auto file = path / name;
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }
    std::string Dir() const { return path.string(); }

private:
    std::filesystem::path path;
};

// Loads `script` as dir/story.xml into `story` and starts it; the log is emptied afterwards
// so a test sees only what its own steps cause.
inline bool LoadAndStart(RecordingStory& story, const StoryFolder& dir, const std::string& script) {
    story.folder = dir.Dir();
    const bool loaded = story.Load(dir.Write("story.xml", script));
    const bool started = loaded && story.StartFirstChapter();
    story.calls.clear();
    return started;
}

// A story whose only chapter is `chapterBody` on track a.mp3.
inline std::string OneChapter(const std::string& chapterBody) {
    return "<story fileversion='1'><options/><chapter name='one'><mediatrack><audiofile>a.mp3"
           "</audiofile></mediatrack>" +
           chapterBody + "</chapter></story>";
}

// An event element; finish "" leaves timefinish out.
inline std::string Event(const std::string& name, const std::string& type, const std::string& start,
                         const std::string& finish = "", const std::string& choices = "") {
    std::string xml = "<event name='" + name + "'><timestart>" + start + "</timestart>";
    if (!finish.empty()) {
        xml += "<timefinish>" + finish + "</timefinish>";
    }
    return xml + "<type>" + type + "</type>" + choices + "</event>";
}

// Choice and action elements for branch events.
inline std::string Choice(const std::string& input, const std::string& actions) {
    return "<choice><input>" + input + "</input>" + actions + "</choice>";
}
inline std::string Play(const std::string& file) {
    return "<action type='play' mfile='" + file + "'/>";
}
inline std::string Goto(const std::string& chapter, const std::string& event) {
    return "<action type='goto' chapternodename='" + chapter + "' eventnodename='" + event + "'/>";
}
inline const std::string resume = "<action type='resume'/>";
inline const std::string die = "<action type='die'/>";

// The lastError of a script that failed to open or parse, for `reason` in the reader's words.
inline std::string LoadFailure(const std::string& path, const std::string& reason) {
    return "failed to create xml doc from file '" + path + "' (" + reason + ").";
}

using Calls = std::vector<std::string>;

// Runs steps against a started story and returns what they caused, each step's own line
// followed by the output operations it called:
//   "@2.5"     a clock tick at 2.5 s          -> "@2.5"
//   "key A"    TakeInput("A")                 -> "key A: accepted" / "key A: refused"
//   "skip"     SkipEvent, "finish" SkipToEventFinish, "restore" RestoreSavepoint
inline Calls Steps(RecordingStory& story, const std::vector<std::string>& steps) {
    Calls log;
    for (const auto& step : steps) {
        story.calls.clear();
        if (step[0] == '@') {
            log.push_back(step);
            story.TickAt(std::stof(step.substr(1)));
        } else if (step.rfind("key ", 0) == 0) {
            const bool accepted = story.TakeInput(step.substr(4));
            log.push_back(step + (accepted ? ": accepted" : ": refused"));
        } else if (step == "skip") {
            log.push_back(step);
            story.SkipEvent();
        } else if (step == "finish") {
            log.push_back(step);
            story.SkipToEventFinish();
        } else if (step == "restore") {
            log.push_back(step + (story.RestoreSavepoint() ? ": true" : ": false"));
        }
        log.insert(log.end(), story.calls.begin(), story.calls.end());
    }
    story.calls.clear();
    return log;
}
