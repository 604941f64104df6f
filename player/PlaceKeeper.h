#pragma once

#include "KeptPlace.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// The listener's places, one file a story in a state folder. Writes run on a thread of their
// own, so a slow disk never holds the story clock back; where no thread can be started (a build
// without threads), each is done at once instead. Each replaces its file whole (a crash at any
// moment leaves the old place or the new one). What was asked last wins, also across
// two players at once. The files are outside input: a bad one is ignored, with one line on
// stderr, and never crashes the player.
class PlaceKeeper {
public:
    enum class Writes { OnAThread, AtOnce };
    // "" keeps nothing.
    explicit PlaceKeeper(std::string folder, Writes writes = Writes::OnAThread);
    // Finishes the writes asked for.
    ~PlaceKeeper();
    PlaceKeeper(const PlaceKeeper&) = delete;
    PlaceKeeper& operator=(const PlaceKeeper&) = delete;

    void Keep(const std::string& storyKey, const KeptPlace& place);
    void Forget(const std::string& storyKey);
    // The place kept for the story, as last asked for. `complain`: say on stderr why a file
    // that is there cannot be read.
    std::optional<KeptPlace> Find(const std::string& storyKey, bool complain);
    // The story's speed in hundredths, kept in a file of its own beside its place ("...speed"),
    // which the story's end leaves. A garbled one is ignored, with one line on stderr.
    void KeepSpeed(const std::string& storyKey, int hundredths);
    std::optional<int> FindSpeed(const std::string& storyKey);
    // Waits until every write asked for so far is done.
    void Flush();
    // Why places could not be kept, once: the first failed write's reason, the first time it
    // is asked for after it; nullopt otherwise.
    std::optional<std::string> TakeFailure();
    // A write is asked for or under way, or a failure has not been taken yet.
    bool Busy();
    // The files could not be kept (a write failed, or where they are copied on to, a
    // browser's storage, refused them): said on stderr and to the listener once a run.
    void CopyFailed(const std::string& why);

    bool Enabled() const { return !folder.empty(); }

private:
    // A file's content as last asked for, else as on disk; nullopt when it is not there or
    // cannot be read (then `why` says why).
    std::optional<std::string> Content(const std::string& fileName, std::string& why);
    // Asks for the file to hold `content` (nullopt: to be removed).
    void Ask(const std::string& fileName, std::optional<std::string> content);
    void Work();
    void Write(const std::string& fileName, const std::optional<std::string>& content);

    const std::string folder;
    std::mutex mutex;
    std::condition_variable changed;
    // File name -> its next content; nullopt removes the file.
    std::map<std::string, std::optional<std::string>> pending;
    bool writing = false;
    // The file being written now and its content: asked for, though not yet on disk.
    std::string writingFile;
    std::optional<std::string> writingContent;
    bool stopping = false;
    bool warned = false;                // "cannot be kept" is said once
    std::optional<std::string> failure; // said on stderr, not yet to the listener
    std::thread worker;
};
