// The sample stories as files: each story folder holds one script and its preview, every
// script checks clean in the authors' checker and keeps the few rules of a sample beyond it,
// and the player's own sounds beside them are files the player can open at once.
#include "AudioFile.h"
#include "ScriptCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <tinyxml.h>
#include <tuple>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path samples = MORVANE_SAMPLES_DIR;

std::vector<fs::path> StoryScripts() {
    std::vector<fs::path> scripts;
    for (const auto& entry : fs::recursive_directory_iterator(samples / "Stories"))
        if (entry.is_regular_file() && entry.path().extension() == ".xml")
            scripts.push_back(entry.path());
    std::sort(scripts.begin(), scripts.end());
    return scripts;
}

std::string Text(const TiXmlElement* element) {
    const char* text = element != nullptr ? element->GetText() : nullptr;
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

TEST(SampleFiles, EachStoryFolderHoldsOneScriptAndASpokenPreview) {
    const auto scripts = StoryScripts();
    std::set<fs::path> folders;
    for (const auto& script : scripts) {
        EXPECT_NE(script.parent_path(), samples / "Stories")
            << script << " has no folder of its own";
        EXPECT_TRUE(folders.insert(script.parent_path()).second)
            << script.parent_path() << " holds two scripts";
        EXPECT_TRUE(AudioFileSeconds((script.parent_path() / "ShortInfo.mp3").string()))
            << script.parent_path() << " has no ShortInfo.mp3";
    }
    EXPECT_EQ(folders,
              (std::set<fs::path>{samples / "Stories/Castle", samples / "Stories/Tutorial"}));
}

TEST(SampleFiles, WelcomeAndHelpExistAndTheSetStaysSmall) {
    std::uintmax_t bytes = 0;
    for (const char* sound : {"Welcome.mp3", "Help.mp3"}) {
        ASSERT_TRUE(AudioFileSeconds((samples / sound).string())) << sound;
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

// A warning that a sample has on purpose: the story folder, the rule and the line.
using Warning = std::tuple<std::string, std::string, int>;

TEST(SampleScripts, CheckCleanInTheAuthorsChecker) {
    // No sample warns on purpose today; one that comes to must be listed here with its place.
    const std::set<Warning> onPurpose = {};
    const auto scripts = StoryScripts();
    ASSERT_FALSE(scripts.empty());
    std::set<Warning> warnings;
    std::string shown;
    for (const auto& script : scripts) {
        for (const Finding& finding : CheckScript(script.string())) {
            if (finding.severity == Finding::Severity::Error) {
                ADD_FAILURE() << FormatText(finding);
            } else {
                warnings.insert(
                    {script.parent_path().filename().string(), finding.rule, finding.line});
                shown += FormatText(finding) + "\n";
            }
        }
    }
    EXPECT_EQ(warnings, onPurpose) << shown;
}

// What a sample keeps to beyond what the checker asks of any story: it names all three event
// sounds, every file it names is a sound whose length the player reads, every place is named,
// every branch writes its finish, and every question hears a stray key.
TEST(SampleScripts, KeepTheRulesOfASample) {
    for (const auto& script : StoryScripts()) {
        SCOPED_TRACE(script.string());
        TiXmlDocument document(script.string());
        ASSERT_TRUE(document.LoadFile());
        const TiXmlElement* story = document.FirstChildElement("story");
        ASSERT_NE(story, nullptr);
        const auto sound = [&](const std::string& name) {
            EXPECT_TRUE(AudioFileSeconds((script.parent_path() / name).string()))
                << name << " is no sound whose length the player reads";
        };
        const TiXmlElement* options = story->FirstChildElement("options");
        ASSERT_NE(options, nullptr);
        // Without one, the player beeps there, or plays the sound of the story played before.
        for (const char* name : {"event_startsound", "event_endsound", "event_keypresssound"})
            sound(Text(options->FirstChildElement(name)));
        for (const auto* chapter : Children(story, "chapter")) {
            EXPECT_NE(Attribute(chapter, "name"), "") << "a chapter at line " << chapter->Row();
            for (const auto* track : Children(chapter, "mediatrack"))
                sound(Text(track->FirstChildElement("audiofile")));
            for (const auto* event : Children(chapter, "event")) {
                const std::string at = "line " + std::to_string(event->Row());
                EXPECT_NE(Attribute(event, "name"), "") << "an event at " << at;
                bool anyKey = false;
                for (const auto* choice : Children(event, "choice")) {
                    const auto inputs = Children(choice, "input");
                    anyKey = anyKey || inputs.empty();
                    for (const auto* input : inputs) {
                        anyKey = anyKey || Text(input) == "*" || Text(input).empty();
                        // With the focus on a button, these letters click Play and Abort instead.
                        EXPECT_TRUE(Text(input) != "A" && Text(input) != "P")
                            << at << " asks for " << Text(input) << ", a button's mnemonic";
                    }
                    for (const auto* action : Children(choice, "action")) {
                        if (Attribute(action, "type") == "play")
                            sound(Attribute(action, "mfile"));
                    }
                }
                // A stray key must not pass a question unnoticed.
                if (Text(event->FirstChildElement("type")) == "branch") {
                    EXPECT_TRUE(anyKey) << at << " has no choice for any other key";
                    // A branch without one waits for a key; a sample says so with "pause".
                    EXPECT_NE(Text(event->FirstChildElement("timefinish")), "") << at;
                }
            }
        }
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

} // namespace
