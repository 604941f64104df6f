/*
 * Writes the fixture files the benchmarks read: story scripts built as XML text, a tree of story
 * folders, and WAV sounds. Padded, Seconds, Options and Event make text fragments that each script
 * builder joins into one `<story>` document with an options block and chapters. WriteFile creates
 * the parent folders before writing and throws when the stream fails. The WAV writers fill a
 * WavWriter with interleaved 16-bit stereo samples at 44100 Hz and save it through WriteWav.
 */
#include "Fixtures.h"
#include "WavFile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace fixtures {

namespace {

// Zero-pads to `width` digits, so Padded(42, 5) gives "00042" and folder and event names sort in
// number order.
std::string Padded(int number, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", width, number);
    return text;
}

// Always three decimals, so 2.5 becomes "2.500" inside timestart and timefinish.
std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

std::string Options(const std::string& start, const std::string& end, const std::string& key) {
    return "  <options>\n    <event_startsound>" + start + "</event_startsound>\n" +
           "    <event_endsound>" + end + "</event_endsound>\n" + "    <event_keypresssound>" +
           key + "</event_keypresssound>\n  </options>\n";
}

// `choices` is pasted verbatim before the closing tag; markers and savepoints pass a finish of 0
// and no choices.
std::string Event(const std::string& name, double start, double finish, const std::string& type,
                  const std::string& choices = "") {
    return "    <event name=\"" + name + "\">\n      <timestart>" + Seconds(start) +
           "</timestart>\n      <timefinish>" + Seconds(finish) + "</timefinish>\n      <type>" +
           type + "</type>\n" + choices + "    </event>\n";
}

// A small but complete script, as a story folder of the tree holds it.
std::string TreeScript(int story) {
    // Gives each tree script a branch event name of its own, e.g. story 42 asks as "ask00042".
    const std::string id = Padded(story, 5);
    return "<?xml version=\"1.0\"?>\n<story fileversion=\"1.0\">\n" +
           Options("start.mp3", "end.mp3", "key.mp3") + "  <chapter name=\"one\">\n" +
           "    <mediatrack><audiofile>intro.mp3</audiofile></mediatrack>\n" +
           Event("ask" + id, 3, 8, "branch",
                 "      <choice><input>Y</input><action type=\"goto\" "
                 "chapternodename=\"two\"/></choice>\n"
                 "      <choice><input>*</input><action type=\"die\"/></choice>\n") +
           "  </chapter>\n  <chapter name=\"two\">\n" +
           "    <mediatrack><audiofile>middle.mp3</audiofile></mediatrack>\n" +
           Event("end", 1, 0, "marker") + "  </chapter>\n</story>\n";
}

// Creates an empty file, or empties an existing one, and throws when it cannot be opened; the
// sound files only need to exist.
void Touch(const fs::path& path) {
    std::ofstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

void WriteStoryFolder(const fs::path& folder, int story) {
    fs::create_directories(folder);
    // Story 42's script is named tale00042.xml in its folder.
    WriteFile((folder / ("tale" + Padded(story, 5) + ".xml")).string(), TreeScript(story));
    for (const char* sound : {"intro.mp3", "middle.mp3", "ending.mp3", "ShortInfo.mp3"})
        Touch(folder / sound);
}

// Samples alternate left and right, so a buffer holds two values per frame.
struct WavWriter {
    static constexpr int rate = 44100;
    std::vector<std::int16_t> samples; // interleaved stereo

    void Save(const std::string& path) const { WriteWav(path, rate, 2, samples); }
};

// Seconds to frames, rounded to the nearest: 0.5 s gives 22050 frames.
std::size_t Frames(double seconds) {
    return static_cast<std::size_t>(std::llround(seconds * WavWriter::rate));
}

} // namespace

// The check after the write catches a file that failed to open as well as a failed write.
void WriteFile(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream file(path, std::ios::binary);
    file << content;
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

// Lays out 100 shelves of treeStories / 100 stories each, story number shelf * perShelf + i. The
// extra folders under Old and Junk take numbers from treeStories upward, so their script and event
// names never repeat a counted story's; the return value counts only the counted stories.
int WriteStoryTree(const std::string& root) {
    const fs::path stories = fs::path(root) / "Stories";
    constexpr int shelves = 100;
    constexpr int perShelf = treeStories / shelves;
    int passedOver = 0;
    for (int shelf = 0; shelf < shelves; ++shelf) {
        const fs::path shelfFolder = stories / ("Shelf" + Padded(shelf, 3));
        for (int i = 0; i < perShelf; ++i) {
            const int story = shelf * perShelf + i;
            const fs::path folder = shelfFolder / ("Story" + Padded(story, 5));
            WriteStoryFolder(folder, story);
            // Stories 7, 57, 107 and so on also get an Old folder nested inside their own.
            if (story % 50 == 7)
                WriteStoryFolder(folder / "Old", treeStories + passedOver++);
        }
        for (int i = 0; i < 3; ++i)
            WriteStoryFolder(shelfFolder / "Old" / ("Draft" + Padded(i, 2)),
                             treeStories + passedOver++);
        // Shelves 0, 10, ..., 90 each get 20 Broken folders under Junk.
        if (shelf % 10 == 0) {
            for (int i = 0; i < 20; ++i)
                WriteStoryFolder(shelfFolder / "Junk" / ("Broken" + Padded(i, 2)),
                                 treeStories + passedOver++);
        }
    }
    return treeStories;
}

// Each chapter c### points its gotos at the next one, and the modulo sends the last chapter back
// to c000. Events start every 2.5 s; each one with e % 6 == 2 is a branch lasting 2 s, every tenth
// one is a savepoint and the rest are markers.
std::string LoadScript() {
    std::string text = "<?xml version=\"1.0\"?>\n<story fileversion=\"1.0\">\n" +
                       Options("sfx/start.mp3", "sfx/end.mp3", "sfx/key.mp3");
    const char* keys[] = {"A", "B", "C", "D", "1", "2", "Sp", "Cr"};
    for (int c = 0; c < loadChapters; ++c) {
        const std::string chapter = "c" + Padded(c, 3);
        const std::string next = "c" + Padded((c + 1) % loadChapters, 3);
        text += "  <chapter name=\"" + chapter + "\">\n    <mediatrack><audiofile>audio/" +
                chapter + ".mp3</audiofile></mediatrack>\n";
        for (int e = 0; e < loadEventsPerChapter; ++e) {
            const std::string name = chapter + "e" + Padded(e, 3);
            // Event 2 starts at 1.0 + 2 * 2.5 = 6.0 s, and as a branch it finishes at 8.0 s.
            const double start = 1.0 + e * 2.5;
            if (e % 6 == 2) {
                std::string choices;
                for (int k = 0; k < 3; ++k) {
                    // Choice k takes keys 2k and 2k + 1, so choice 0 answers to A or B and choice
                    // 2 to Sp or Cr.
                    choices += std::string("      <choice>\n        <input>") + keys[2 * k] +
                               "</input>\n        <input>" + keys[2 * k + 1] +
                               "</input>\n        <action type=\"play\" mfile=\"sfx/" + name + "_" +
                               std::to_string(k) + ".mp3\"/>\n";
                    // The third choice ends the story; the first two go to events e000 and e001 of
                    // the next chapter.
                    if (k == 2)
                        choices += "        <action type=\"die\"/>\n";
                    else
                        choices += "        <action type=\"goto\" chapternodename=\"" + next +
                                   "\" eventnodename=\"" + next + "e00" + std::to_string(k) +
                                   "\"/>\n";
                    choices += "      </choice>\n";
                }
                choices += "      <choice><input>TIMEOUT</input><action type=\"resume\"/>"
                           "</choice>\n";
                text += Event(name, start, start + 2, "branch", choices);
            } else {
                text += Event(name, start, 0, e % 10 == 0 ? "savepoint" : "marker");
            }
        }
        text += "  </chapter>\n";
    }
    return text + "</story>\n";
}

// Its only event starts at 1000 s, so ticks near the start find nothing to open.
std::string IdleTickScript() {
    return "<?xml version=\"1.0\"?>\n<story fileversion=\"1.0\">\n" +
           Options("start.mp3", "end.mp3", "key.mp3") +
           "  <chapter name=\"one\">\n    <mediatrack><audiofile>track.mp3</audiofile>"
           "</mediatrack>\n" +
           Event("later", 1000, 1001, "branch") + "  </chapter>\n</story>\n";
}

// branchChoices - 1 choices play a sound and resume; the last one, a wildcard, goes back to "ask",
// so it is the final choice a search reaches.
std::string BranchScript() {
    static const char* const keys[] = {"A", "B", "C", "D", "E", "F", "G",  "H",  "I", "J",
                                       "K", "L", "M", "N", "O", "P", "Q",  "R",  "S", "T",
                                       "U", "V", "W", "X", "Y", "Z", "0",  "1",  "2", "3",
                                       "4", "5", "6", "7", "8", "9", "Sp", "Cr", "?", "!"};
    constexpr int keyCount = sizeof keys / sizeof keys[0];
    std::string choices;
    for (int k = 0; k + 1 < branchChoices; ++k) {
        // Inputs wrap over the 40 keys and the second is seven ahead, so choice 0 takes A and H,
        // and choice 33 takes 7 and A.
        choices += std::string("      <choice><input>") + keys[k % keyCount] + "</input><input>" +
                   keys[(k + 7) % keyCount] + "</input><action type=\"play\" mfile=\"sfx/" +
                   std::to_string(k) + ".mp3\"/><action type=\"resume\"/></choice>\n";
    }
    choices += "      <choice><input>*</input><action type=\"goto\" eventnodename=\"ask\"/>"
               "</choice>\n";
    return "<?xml version=\"1.0\"?>\n<story fileversion=\"1.0\">\n" +
           Options("start.mp3", "end.mp3", "key.mp3") +
           "  <chapter name=\"one\">\n    <mediatrack><audiofile>track.mp3</audiofile>"
           "</mediatrack>\n" +
           Event("ask", 0.5, 1, "branch", choices) + Event("after", 50, 0, "marker") +
           "  </chapter>\n</story>\n";
}

std::string MarkerScript() {
    std::string events;
    for (int m = 0; m < playMarkers; ++m) {
        // Uneven steps, so the markers fall at every phase of the clock's period.
        const double start = 0.5 + m * 1.13 + (m * 37 % 100) / 1000.0;
        // Marker 1 starts at 0.5 + 1.13 + 0.037 = 1.667 s and is named m01.
        events += Event(std::string("m").append(Padded(m, 2)), start, 0, "marker");
    }
    return "<?xml version=\"1.0\"?>\n<story fileversion=\"1.0\">\n" +
           Options("quiet.wav", "quiet.wav", "key.wav") +
           "  <chapter name=\"one\">\n    <mediatrack><audiofile>track.mp3</audiofile>"
           "</mediatrack>\n" +
           events + "  </chapter>\n</story>\n";
}

// One branch from 0 to 110 s whose wildcard choice resumes, so any key answers it.
std::string KeyScript() {
    return "<?xml version=\"1.0\"?>\n<story fileversion=\"1.0\">\n" +
           Options("quiet.wav", "quiet.wav", "key.wav") +
           "  <chapter name=\"one\">\n    <mediatrack><audiofile>silence.mp3</audiofile>"
           "</mediatrack>\n" +
           Event("ask", 0, 110, "branch",
                 "      <choice><input>*</input><action type=\"resume\"/></choice>\n") +
           "  </chapter>\n</story>\n";
}

// No events at all: only the track plays, and every option sound is quiet.wav.
std::string PauseScript() {
    return "<?xml version=\"1.0\"?>\n<story fileversion=\"1.0\">\n" +
           Options("quiet.wav", "quiet.wav", "quiet.wav") +
           "  <chapter name=\"one\">\n    <mediatrack><audiofile>tone.mp3</audiofile>"
           "</mediatrack>\n  </chapter>\n</story>\n";
}

void WriteSilenceWav(const std::string& path, double seconds) {
    WavWriter wav;
    wav.samples.assign(Frames(seconds) * 2, 0);
    wav.Save(path);
}

void WriteToneWav(const std::string& path, double seconds) {
    WavWriter wav;
    const std::size_t frames = Frames(seconds);
    // 44100 / 1000 / 2 is 22 in integer arithmetic, so the period is 44 samples, about 1002 Hz.
    constexpr int halfPeriod = WavWriter::rate / 1000 / 2; // a 1 kHz square
    for (std::size_t i = 0; i < frames; ++i) {
        // Frames 0 to 21 are high, 22 to 43 low, then the pattern repeats.
        const std::int16_t value = (i / halfPeriod) % 2 == 0 ? 16000 : -16000;
        wav.samples.push_back(value);
        wav.samples.push_back(value);
    }
    wav.Save(path);
}

// `level` is a fraction of full scale: 0.5 peaks near 16384. Both channels carry the same value.
void WriteSineWav(const std::string& path, double seconds, double hertz, double level) {
    WavWriter wav;
    const std::size_t frames = Frames(seconds);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto value = static_cast<std::int16_t>(
            std::lround(level * 32767 * std::sin(2 * M_PI * hertz * i / WavWriter::rate)));
        wav.samples.push_back(value);
        wav.samples.push_back(value);
    }
    wav.Save(path);
}

void WriteNoiseWav(const std::string& path, double seconds) {
    WavWriter wav;
    const std::size_t frames = Frames(seconds);
    // A fixed seed for the linear congruential step, so every run writes the same samples.
    std::uint32_t seed = 12345;
    double left = 0;
    double right = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits scaled to [0, 1) and shifted, giving white noise in [-0.5, 0.5).
        const double white = static_cast<double>(seed >> 8) / (1u << 24) - 0.5;
        // Two smoothing filters of different strength make the channels differ; each stays within
        // ±0.5, as it averages values within that range.
        left = 0.9 * left + 0.1 * white;
        right = 0.8 * right + 0.2 * white;
        const double tone =
            0.2 * std::sin(2 * M_PI * 220.0 * static_cast<double>(i) / WavWriter::rate);
        // At most (0.2 + 0.5) * 20000 = 14000 in size, well inside the 16-bit range.
        wav.samples.push_back(static_cast<std::int16_t>((tone + left) * 20000));
        wav.samples.push_back(static_cast<std::int16_t>((tone + right) * 20000));
    }
    wav.Save(path);
}

} // namespace fixtures
