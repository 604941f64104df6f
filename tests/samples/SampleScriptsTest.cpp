// The sample stories as files: every script keeps to the script format, names files that exist
// and places that exist, and times its events inside its tracks; the engine loads and starts
// each of them. The player's own sounds beside them are files the player can open at once.
#include "AudioClassStory.h"
#include "Mp3Length.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tinyxml.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path samples = MORVANE_SAMPLES_DIR;

// A story's last event needs a few clock ticks of track after it, or the track may end before
// the clock has seen its time and the story stands still.
constexpr double endRoomSeconds = 0.3;

std::vector<fs::path> StoryScripts() {
    std::vector<fs::path> scripts;
    for (const auto& entry : fs::recursive_directory_iterator(samples / "Stories"))
        if (entry.is_regular_file() && entry.path().extension() == ".xml")
            scripts.push_back(entry.path());
    std::sort(scripts.begin(), scripts.end());
    return scripts;
}

std::string Text(const TiXmlElement* element) {
    const char* text = element->GetText();
    return text != nullptr ? text : "";
}

std::string Attribute(const TiXmlElement* element, const char* name) {
    const char* value = element->Attribute(name);
    return value != nullptr ? value : "";
}

std::vector<const TiXmlElement*> Children(const TiXmlElement* parent, const char* name) {
    std::vector<const TiXmlElement*> children;
    for (auto* child = parent->FirstChildElement(name); child != nullptr;
         child = child->NextSiblingElement(name))
        children.push_back(child);
    return children;
}

// The whole text as a number of seconds, or nullopt.
std::optional<double> Seconds(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0')
        return std::nullopt;
    return value;
}

// Reads one script and lists what is wrong with it as a sample story. The format lets much
// pass silently (a misspelt element reads as missing, a wrong-cased type never acts); a sample
// must not lean on any of that.
class ScriptCheck {
public:
    explicit ScriptCheck(const fs::path& scriptPath) : script(scriptPath) {}

    std::vector<std::string> Findings() {
        TiXmlDocument document(script.string());
        if (!document.LoadFile()) {
            Find(std::string("does not parse: ") + document.ErrorDesc());
            return findings;
        }
        const TiXmlElement* story = document.FirstChildElement("story");
        if (story == nullptr) {
            Find("has no story element");
            return findings;
        }
        CheckVocabulary(story);
        if (Attribute(story, "fileversion").empty())
            Find("has no fileversion");
        CheckOptions(story);
        CheckChapters(story);
        return findings;
    }

private:
    void Find(const std::string& what) { findings.push_back(script.string() + ": " + what); }

    // Only the elements and attributes that the format reads, each where it is read; times,
    // types, file names and input texts are element text.
    void CheckVocabulary(const TiXmlElement* element) {
        static const std::map<std::string, std::set<std::string>> children = {
            {"story", {"options", "chapter"}},
            {"options", {"event_startsound", "event_endsound", "event_keypresssound"}},
            {"chapter", {"mediatrack", "event"}},
            {"mediatrack", {"audiofile"}},
            {"event", {"timestart", "timefinish", "type", "choice"}},
            {"choice", {"input", "action"}},
        };
        static const std::map<std::string, std::set<std::string>> attributes = {
            {"story", {"fileversion"}},
            {"chapter", {"name"}},
            {"event", {"name"}},
            {"action", {"type", "mfile", "chapternodename", "eventnodename"}},
        };
        const std::string name = element->Value();
        for (auto* attribute = element->FirstAttribute(); attribute != nullptr;
             attribute = attribute->Next()) {
            const auto allowed = attributes.find(name);
            if (allowed == attributes.end() || !allowed->second.contains(attribute->Name()))
                Find("<" + name + "> has an attribute " + attribute->Name());
        }
        const auto allowed = children.find(name);
        for (auto* child = element->FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement()) {
            if (allowed == children.end() || !allowed->second.contains(child->Value()))
                Find("<" + name + "> holds <" + child->Value() + ">");
            else
                CheckVocabulary(child);
        }
    }

    // The named media file below the story folder, with its length; a finding when it is
    // missing or does not decode. Names are matched exactly, as a case-sensitive file system
    // would.
    std::optional<double> MediaFile(const std::string& name, const std::string& where) {
        if (name.empty()) {
            Find(where + " names no file");
            return std::nullopt;
        }
        const fs::path file = script.parent_path().string() + "/" + name;
        if (!fs::is_regular_file(file)) {
            Find(where + " names " + name + ", which does not exist");
            return std::nullopt;
        }
        const auto milliseconds = Mp3Milliseconds(file.string());
        if (!milliseconds) {
            Find(where + " names " + name + ", which is no MP3 file");
            return std::nullopt;
        }
        return *milliseconds / 1000.0;
    }

    void CheckOptions(const TiXmlElement* story) {
        const auto options = Children(story, "options");
        if (options.size() != 1) {
            Find("needs one options element");
            return;
        }
        for (const char* sound : {"event_startsound", "event_endsound", "event_keypresssound"}) {
            const auto elements = Children(options[0], sound);
            if (elements.size() != 1)
                Find(std::string("needs one ") + sound);
            else
                MediaFile(Text(elements[0]), sound);
        }
    }

    void CheckChapters(const TiXmlElement* story) {
        chapters = Children(story, "chapter");
        if (chapters.empty())
            Find("has no chapter");
        std::set<std::string> names;
        for (const auto* chapter : chapters)
            if (!names.insert(Attribute(chapter, "name")).second ||
                Attribute(chapter, "name").empty())
                Find("chapter names must be given and differ: " + Attribute(chapter, "name"));
        for (const auto* chapter : chapters)
            CheckChapter(chapter);
    }

    void CheckChapter(const TiXmlElement* chapter) {
        const std::string where = "chapter " + Attribute(chapter, "name");
        const auto tracks = Children(chapter, "mediatrack");
        std::optional<double> length;
        if (tracks.size() != 1 || Children(tracks[0], "audiofile").size() != 1)
            Find(where + " needs one mediatrack with one audiofile");
        else
            length = MediaFile(Text(Children(tracks[0], "audiofile")[0]), where);

        const auto events = Children(chapter, "event");
        if (events.empty())
            Find(where + " has no event");
        std::set<std::string> names;
        double earliest = 0; // events act strictly in document order
        for (const auto* event : events) {
            const std::string name = Attribute(event, "name");
            const std::string at = where + ", event " + name;
            if (name.empty() || !names.insert(name).second)
                Find(at + ": event names must be given and differ within a chapter");
            const auto type = Children(event, "type");
            const auto start = Children(event, "timestart");
            const auto finish = Children(event, "timefinish");
            if (type.size() != 1 || start.size() != 1 || finish.size() > 1) {
                Find(at + " needs one type, one timestart and at most one timefinish");
                continue;
            }
            const std::string kind = Text(type[0]);
            if (kind != "savepoint" && kind != "marker" && kind != "branch")
                Find(at + " has the type " + kind);
            const auto from = Seconds(Text(start[0]));
            if (!from || *from < earliest) {
                Find(at + " starts at " + Text(start[0]) + ", before the event ahead of it");
                continue;
            }
            earliest = *from;
            if (length && *from + endRoomSeconds > *length)
                Find(at + " starts too near the end of its track");
            if (kind != "branch") {
                if (!finish.empty() || !Children(event, "choice").empty())
                    Find(at + ": only a branch has a timefinish and choices");
                continue;
            }
            if (finish.size() != 1) {
                Find(at + " needs a timefinish, a time or pause");
                continue;
            }
            if (Text(finish[0]) != "pause") {
                const auto to = Seconds(Text(finish[0]));
                if (!to || *to <= *from || (length && *to + endRoomSeconds > *length))
                    Find(at + " closes at " + Text(finish[0]) + ", outside its track");
                else
                    earliest = *to;
            }
            CheckChoices(chapter, event, at);
        }
    }

    void CheckChoices(const TiXmlElement* chapter, const TiXmlElement* branch,
                      const std::string& at) {
        const auto choices = Children(branch, "choice");
        bool anyKey = false;
        for (const auto* choice : choices) {
            const auto inputs = Children(choice, "input");
            anyKey = anyKey || inputs.empty();
            for (const auto* input : inputs) {
                const std::string key = Text(input);
                anyKey = anyKey || key == "*";
                if (!IsKeyText(key))
                    Find(at + " waits for the input " + key + ", which no key gives");
                // With the focus on a button, these letters click Play and Abort instead.
                if (key == "A" || key == "P")
                    Find(at + " asks for " + key + ", a button's mnemonic");
            }
            const auto actions = Children(choice, "action");
            if (actions.empty())
                Find(at + " has a choice without actions");
            for (const auto* action : actions)
                CheckAction(chapter, action, at);
        }
        // A stray key must not pass a question unnoticed.
        if (!anyKey)
            Find(at + " has no choice for any other key");
    }

    static bool IsKeyText(const std::string& key) {
        if (key == "TIMEOUT" || key == "*" || key == "Sp" || key == "Cr")
            return true;
        // Letters reach the story in upper case; other keys as the one character they type.
        return key.size() == 1 && key[0] > ' ' && key[0] < 127 && !(key[0] >= 'a' && key[0] <= 'z');
    }

    void CheckAction(const TiXmlElement* chapter, const TiXmlElement* action,
                     const std::string& at) {
        const std::string type = Attribute(action, "type");
        const bool hasFile = action->Attribute("mfile") != nullptr;
        const bool hasTarget = action->Attribute("chapternodename") != nullptr ||
                               action->Attribute("eventnodename") != nullptr;
        if (type == "play") {
            MediaFile(Attribute(action, "mfile"), at + ", play");
            if (hasTarget)
                Find(at + ": a play action names a place");
        } else if (type == "goto") {
            if (hasFile)
                Find(at + ": a goto action names a file");
            CheckTarget(chapter, action, at);
        } else if (type == "die" || type == "resume") {
            if (hasFile || hasTarget)
                Find(at + ": a " + type + " action takes no attributes");
        } else {
            Find(at + " has an action of type " + type);
        }
    }

    void CheckTarget(const TiXmlElement* chapter, const TiXmlElement* action,
                     const std::string& at) {
        const std::string chapterName = Attribute(action, "chapternodename");
        const std::string eventName = Attribute(action, "eventnodename");
        const TiXmlElement* target = chapterName.empty() ? chapter : nullptr;
        for (const auto* candidate : chapters)
            if (!chapterName.empty() && Attribute(candidate, "name") == chapterName) {
                target = candidate;
                break;
            }
        if (target == nullptr) {
            Find(at + " goes to chapter " + chapterName + ", which does not exist");
            return;
        }
        if (eventName.empty())
            return;
        for (const auto* event : Children(target, "event"))
            if (Attribute(event, "name") == eventName)
                return;
        Find(at + " goes to event " + eventName + ", which its chapter does not hold");
    }

    fs::path script;
    std::vector<const TiXmlElement*> chapters;
    std::vector<std::string> findings;
};

TEST(SampleFiles, EachStoryFolderHoldsOneScriptAndASpokenPreview) {
    const auto scripts = StoryScripts();
    std::set<fs::path> folders;
    for (const auto& script : scripts) {
        EXPECT_NE(script.parent_path(), samples / "Stories")
            << script << " has no folder of its own";
        EXPECT_TRUE(folders.insert(script.parent_path()).second)
            << script.parent_path() << " holds two scripts";
        EXPECT_TRUE(Mp3Milliseconds((script.parent_path() / "ShortInfo.mp3").string()))
            << script.parent_path() << " has no ShortInfo.mp3";
    }
    EXPECT_EQ(folders,
              (std::set<fs::path>{samples / "Stories/Castle", samples / "Stories/Tutorial"}));
}

TEST(SampleFiles, WelcomeAndHelpExistAndTheSetStaysSmall) {
    std::uintmax_t bytes = 0;
    for (const char* sound : {"Welcome.mp3", "Help.mp3"}) {
        ASSERT_TRUE(Mp3Milliseconds((samples / sound).string())) << sound;
        bytes += fs::file_size(samples / sound);
    }
    for (const char* folder : {"Stories", "Cues"})
        for (const auto& entry : fs::recursive_directory_iterator(samples / folder))
            if (entry.is_regular_file())
                bytes += entry.file_size();
    // They ship with the player and live in the repository.
    EXPECT_LT(bytes, 3u * 1024 * 1024);
}

struct Wav {
    unsigned format = 0;
    unsigned channels = 0;
    unsigned rate = 0;
    unsigned bits = 0;
    std::vector<std::int16_t> samples; // only for 16-bit files
};

unsigned Little(const std::string& bytes, std::size_t at, std::size_t size) {
    unsigned value = 0;
    for (std::size_t i = size; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The format and samples of a RIFF WAVE file, or nullopt when it has no format chunk and data
// chunk, or a chunk runs past the end.
std::optional<Wav> ReadWav(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return std::nullopt;
    Wav wav;
    bool hasFormat = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::size_t size = Little(bytes, at + 4, 4);
        const std::size_t body = at + 8;
        if (size > bytes.size() - body)
            return std::nullopt;
        if (id == "fmt " && size >= 16) {
            wav.format = Little(bytes, body, 2);
            wav.channels = Little(bytes, body + 2, 2);
            wav.rate = Little(bytes, body + 4, 4);
            wav.bits = Little(bytes, body + 14, 2);
            hasFormat = true;
        } else if (id == "data") {
            if (!hasFormat)
                return std::nullopt;
            if (wav.bits == 16)
                for (std::size_t i = 0; i + 1 < size; i += 2)
                    wav.samples.push_back(static_cast<std::int16_t>(Little(bytes, body + i, 2)));
            return wav;
        }
        at = body + size + size % 2; // chunks are padded to an even length
    }
    return std::nullopt;
}

TEST(SampleFiles, PlayerCuesAreShortQuietEdgedMonoWavs) {
    // -3 dBFS, and a hundredth of full scale at either end: louder than that, the first or
    // last sample clicks.
    constexpr int peakLimit = 23197;
    constexpr int edgeLimit = 328;
    const struct {
        const char* name;
        double maxSeconds; // a spoken cue says a few words; the others are a moment long
    } cues[] = {{"Beep", 1}, {"Pause", 1}, {"Resume", 1}, {"Volume", 1}, {"Ended", 1}, {"Kept", 2}};
    for (const auto& [name, maxSeconds] : cues) {
        SCOPED_TRACE(name);
        const auto wav = ReadWav(samples / "Cues" / (std::string(name) + ".wav"));
        ASSERT_TRUE(wav) << "missing or not a WAV file";
        // Plain PCM, which every mixer opens without a decoder.
        EXPECT_EQ(wav->format, 1u);
        EXPECT_EQ(wav->channels, 1u);
        EXPECT_EQ(wav->bits, 16u);
        ASSERT_GT(wav->rate, 0u);
        ASSERT_FALSE(wav->samples.empty());
        EXPECT_LT(static_cast<double>(wav->samples.size()), wav->rate * maxSeconds) << "too long";
        int peak = 0;
        for (const auto sample : wav->samples)
            peak = std::max(peak, std::abs(static_cast<int>(sample)));
        EXPECT_LE(peak, peakLimit);
        EXPECT_GT(peak, peakLimit / 8) << "too quiet to hear beside the narration";
        EXPECT_LE(std::abs(static_cast<int>(wav->samples.front())), edgeLimit);
        EXPECT_LE(std::abs(static_cast<int>(wav->samples.back())), edgeLimit);
    }
}

TEST(SampleScripts, KeepToTheFormatAndNameFilesAndPlacesThatExist) {
    const auto scripts = StoryScripts();
    ASSERT_FALSE(scripts.empty());
    for (const auto& script : scripts) {
        const auto findings = ScriptCheck(script).Findings();
        EXPECT_TRUE(findings.empty()) << ::testing::PrintToString(findings);
    }
}

// What a script uses of the format, as words: "savepoint", "pause branch", "input TIMEOUT",
// "goto another chapter", "file in a subfolder", ...
std::set<std::string> FeaturesOf(const fs::path& script) {
    std::set<std::string> features;
    TiXmlDocument document(script.string());
    if (!document.LoadFile() || document.FirstChildElement("story") == nullptr)
        return features;
    const TiXmlElement* story = document.FirstChildElement("story");
    const auto note = [&](const std::string& file) {
        if (file.find('/') != std::string::npos)
            features.insert("file in a subfolder");
    };
    if (const auto* options = story->FirstChildElement("options"))
        for (auto* sound = options->FirstChildElement(); sound != nullptr;
             sound = sound->NextSiblingElement())
            note(Text(sound));
    const auto chapters = Children(story, "chapter");
    features.insert(std::to_string(chapters.size()) + " chapters");
    for (const auto* chapter : chapters) {
        for (const auto* event : Children(chapter, "event")) {
            const std::string eventType = Text(event->FirstChildElement("type"));
            const auto* finish = event->FirstChildElement("timefinish");
            if (eventType != "branch") {
                features.insert(eventType);
                continue;
            }
            features.insert(finish != nullptr && Text(finish) == "pause" ? "pause branch"
                                                                         : "timed branch");
            for (const auto* choice : Children(event, "choice")) {
                const auto inputs = Children(choice, "input");
                if (inputs.empty())
                    features.insert("choice without input");
                for (const auto* input : inputs)
                    if (Text(input) == "TIMEOUT" || Text(input) == "*")
                        features.insert("input " + Text(input));
                for (const auto* action : Children(choice, "action")) {
                    const std::string type = Attribute(action, "type");
                    features.insert(type);
                    note(Attribute(action, "mfile"));
                    const std::string target = Attribute(action, "chapternodename");
                    if (type == "goto" && !target.empty() && target != Attribute(chapter, "name"))
                        features.insert("goto another chapter");
                    if (type == "goto" && !Attribute(action, "eventnodename").empty())
                        features.insert("goto a named event");
                }
            }
        }
    }
    return features;
}

TEST(SampleScripts, ShowWhatTheFormatCanDo) {
    // The tutorial teaches every kind of event, choice and action; the castle is a story in
    // chapters that also keeps its sounds in a folder of their own.
    const std::set<std::string> tutorial = {
        "savepoint",     "marker",  "timed branch",         "pause branch",
        "input TIMEOUT", "input *", "choice without input", "play",
        "resume",        "die",     "goto another chapter", "goto a named event",
    };
    const std::set<std::string> castle = {
        "3 chapters",
        "goto another chapter",
        "goto a named event",
        "file in a subfolder",
    };
    for (const auto& [story, wanted] :
         {std::pair{"Tutorial", tutorial}, std::pair{"Castle", castle}}) {
        const auto features = FeaturesOf(samples / "Stories" / story / "story.xml");
        for (const auto& feature : wanted)
            EXPECT_TRUE(features.contains(feature)) << story << " lacks " << feature;
    }
}

// Notes every file the story hands to its output operations; a track opens when it exists.
class OpeningStory : public AudioClassStoryT {
public:
    std::vector<std::string> opened;

protected:
    bool OpenStoryTrack(std::string path) override {
        opened.push_back(path);
        return fs::is_regular_file(path);
    }
    bool OpenStartSound(std::string path) override { return Note(path); }
    bool OpenEndSound(std::string path) override { return Note(path); }
    bool OpenKeyPressSound(std::string path) override { return Note(path); }

private:
    bool Note(const std::string& path) {
        opened.push_back(path);
        return true;
    }
};

TEST(SampleScripts, LoadAndStartInTheEngineWithFilesThatExist) {
    for (const auto& script : StoryScripts()) {
        OpeningStory story;
        ASSERT_TRUE(story.Load(script.string())) << script << ": " << story.LastError();
        EXPECT_TRUE(story.StartFirstChapter()) << script << ": " << story.LastError();
        EXPECT_EQ(story.opened.size(), 4u) << script; // three event sounds and the first track
        for (const auto& path : story.opened)
            EXPECT_TRUE(fs::is_regular_file(path)) << path;
    }
}

} // namespace
