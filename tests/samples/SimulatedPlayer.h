#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One answer of a listener: when the branch named `branch` opens, wait `afterSeconds`, then
// type `key` (a key text as the window hands it on: "Y", "Sp", "Cr"). An empty key lets the
// branch's time run out.
struct Answer {
    std::string branch;
    double afterSeconds = 1;
    std::string key;
};

// What happened in one simulated play of a story.
struct Playthrough {
    bool loaded = false;
    bool started = false;
    bool stopped = false;               // the story stopped itself (a die action)
    std::vector<std::string> auxSounds; // the files of its play actions, below the story folder
    std::size_t answersUsed = 0;
    // What the listener would find wrong: a branch the answers did not expect, a refused key,
    // a beep for a missing event sound, a story left waiting, the time limit.
    std::vector<std::string> faults;
    // Where the story went, for failure messages: chapters, branches, keys, sounds, the stop.
    std::vector<std::string> trail;
    std::string lastError;
};

// Plays the story at `script` as the player does (Play, then the 100 ms clock), on simulated
// channels whose files last as long as the MP3 files on disk, answering its branches in order
// with `answers`. Runs until the story has stopped and its last sound has ended, or nothing can
// happen any more, or `limitSeconds` have passed.
Playthrough PlayStory(const std::string& script, const std::vector<Answer>& answers,
                      int limitSeconds = 900);
