// morvane-bench-make FOLDER: writes every input the benchmarks read into FOLDER.
//   tree/Stories/...          the discovery tree (no welcome sound; the caller adds one)
//   empty/Stories/            an empty story library
//   load.xml, idle.xml, branch.xml   scripts for the engine benchmarks
//   play/Stories/Markers/     the played story; track.wav is to be encoded to track.mp3
//   keys/Stories/Keys/        the key-press story; silence.wav is to be encoded to silence.mp3
//   pause/Stories/Tone/       the paused story; tone.wav is to be encoded to tone.mp3 (the
//                             caller adds the player's cues)
// Prints what it made as name=value lines.

#include "Fixtures.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    try {
        const std::string root = argv[1];
        fs::remove_all(root);
        const int stories = fixtures::WriteStoryTree(root + "/tree");
        fs::create_directories(root + "/empty/Stories");

        const std::string load = fixtures::LoadScript();
        fixtures::WriteFile(root + "/load.xml", load);
        fixtures::WriteFile(root + "/idle.xml", fixtures::IdleTickScript());
        fixtures::WriteFile(root + "/branch.xml", fixtures::BranchScript());

        const std::string play = root + "/play/Stories/Markers/";
        fixtures::WriteFile(play + "story.xml", fixtures::MarkerScript());
        fixtures::WriteNoiseWav(play + "track.wav", fixtures::playSeconds);
        fixtures::WriteSilenceWav(play + "quiet.wav", 0.05);
        fixtures::WriteToneWav(play + "key.wav", 0.03);

        const std::string keys = root + "/keys/Stories/Keys/";
        fixtures::WriteFile(keys + "story.xml", fixtures::KeyScript());
        fixtures::WriteSilenceWav(keys + "silence.wav", 120);
        fixtures::WriteSilenceWav(keys + "quiet.wav", 0.05);
        fixtures::WriteToneWav(keys + "key.wav", 0.03);

        const std::string pause = root + "/pause/Stories/Tone/";
        fixtures::WriteFile(pause + "story.xml", fixtures::PauseScript());
        fixtures::WriteSineWav(pause + "tone.wav", fixtures::pauseSeconds, fixtures::pauseToneHz,
                               fixtures::pauseToneLevel);
        fixtures::WriteSilenceWav(pause + "quiet.wav", 0.05);

        std::printf("tree_stories=%d\nload_bytes=%zu\n", stories, load.size());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "morvane-bench-make: %s\n", error.what());
        return 1;
    }
    return 0;
}
