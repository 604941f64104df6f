/*
 * Keep, Forget and KeepSpeed all go through Ask, which writes at once when no worker runs, and
 * otherwise stores the newest content for a file name in pending. The worker takes one entry at a
 * time, marks it as being written, and writes it with the lock released. Content looks at pending
 * and the write under way before the disk, so a place asked for is found before it reaches the
 * file. The first failed write is reported once.
 */
#include "PlaceKeeper.h"

#include "AtomicFile.h"
#include "ListeningPace.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxPlaceBytes = 16384; // a place is a few lines

} // namespace

PlaceKeeper::PlaceKeeper(std::string stateFolder, Writes writes) : folder(std::move(stateFolder)) {
    // With no folder, or with AtOnce, worker stays unjoinable, which is how Ask and the destructor
    // know that every write is done on the caller's thread.
    if (folder.empty() || writes == Writes::AtOnce)
        return;
    try {
        worker = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
        // Without a thread every write is done as it is asked for.
    }
}

PlaceKeeper::~PlaceKeeper() {
    // Stopping is set under the lock, and Work returns only once pending is empty, so join waits
    // for every write already asked for.
    if (!worker.joinable())
        return;
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    worker.join();
}

void PlaceKeeper::Keep(const std::string& storyKey, const KeptPlace& place) {
    Ask(KeptPlaceFileName(storyKey), FormatKeptPlace(place));
}

void PlaceKeeper::Forget(const std::string& storyKey) {
    Ask(KeptPlaceFileName(storyKey), std::nullopt);
}

void PlaceKeeper::Ask(const std::string& fileName, std::optional<std::string> content) {
    if (folder.empty())
        return;
    if (!worker.joinable()) {
        Write(fileName, content);
        return;
    }
    {
        std::lock_guard lock(mutex);
        // A later ask for the same file overwrites one not yet taken, so only the last content is
        // written; nullopt asks for removal.
        pending[fileName] = std::move(content);
    }
    changed.notify_all();
}

std::optional<KeptPlace> PlaceKeeper::Find(const std::string& storyKey, bool complain) {
    if (folder.empty())
        return std::nullopt;
    std::string why;
    const std::optional<std::string> text = Content(KeptPlaceFileName(storyKey), why);
    std::optional<KeptPlace> place;
    if (text)
        place = ParseKeptPlace(*text, why);
    // A missing file leaves why empty, so nothing is printed for a story with no kept place.
    if (!place && !why.empty() && complain)
        std::cerr << "morvane: the kept place " << folder << "/" << KeptPlaceFileName(storyKey)
                  << " is ignored: " << why << "\n";
    return place;
}

namespace {

// Replaces the last six characters, the length of ".place", with ".speed": "abc.place" becomes
// "abc.speed".
std::string SpeedFileName(const std::string& storyKey) {
    std::string name = KeptPlaceFileName(storyKey);
    return name.substr(0, name.size() - std::string(".place").size()) + ".speed";
}

} // namespace

void PlaceKeeper::KeepSpeed(const std::string& storyKey, int hundredths) {
    Ask(SpeedFileName(storyKey), "speed=" + pace::Words(hundredths) + "\n");
}

std::optional<int> PlaceKeeper::FindSpeed(const std::string& storyKey) {
    if (folder.empty())
        return std::nullopt;
    std::string why;
    const std::string fileName = SpeedFileName(storyKey);
    const std::optional<std::string> text = Content(fileName, why);
    // A removal that is still pending also lands here, so a forgotten speed reads as never chosen.
    if (!text && why.empty())
        return std::nullopt; // never chosen for this story
    std::optional<int> speed;
    // rfind at position 0 tests the prefix, and one trailing newline is dropped, so "speed=X\n"
    // hands X to ParseSpeed.
    if (text && text->rfind("speed=", 0) == 0) {
        std::string value = text->substr(6);
        if (!value.empty() && value.back() == '\n')
            value.pop_back();
        speed = pace::ParseSpeed(value);
    }
    if (!speed)
        std::cerr << "morvane: the kept speed " << folder << "/" << fileName << " is ignored: "
                  << (why.empty() ? "no speed from 0.5 to 3 on the keys' steps" : why) << "\n";
    return speed;
}

std::optional<std::string> PlaceKeeper::Content(const std::string& fileName, std::string& why) {
    {
        std::lock_guard lock(mutex);
        if (const auto asked = pending.find(fileName); asked != pending.end())
            return asked->second;
        if (writing && writingFile == fileName)
            return writingContent;
    }
    const std::string path = folder + "/" + fileName;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found)
        return std::nullopt;
    if (status.type() != fs::file_type::regular) {
        why = "not a file";
        return std::nullopt;
    }
    std::ifstream file{path, std::ios::binary};
    if (!file) {
        why = "cannot be read";
        return std::nullopt;
    }
    // One byte more than the limit is read: a file of 16385 bytes or more fills the buffer and is
    // refused, while one of 16384 is kept.
    std::string text(kMaxPlaceBytes + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > kMaxPlaceBytes) {
        why = "too large";
        return std::nullopt;
    }
    return text;
}

void PlaceKeeper::Flush() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return pending.empty() && !writing; });
}

bool PlaceKeeper::Busy() {
    const std::lock_guard lock(mutex);
    return !pending.empty() || writing || failure.has_value();
}

std::optional<std::string> PlaceKeeper::TakeFailure() {
    const std::lock_guard lock(mutex);
    return std::exchange(failure, std::nullopt);
}

// Said once a run, whatever failed first.
void PlaceKeeper::CopyFailed(const std::string& why) {
    const std::lock_guard lock(mutex);
    // warned is never cleared, so only the first reason is stored and printed.
    if (warned)
        return;
    warned = true;
    std::cerr << "morvane: places cannot be kept: " << why << "\n";
    failure = why;
}

void PlaceKeeper::Work() {
    std::unique_lock lock(mutex);
    while (true) {
        changed.wait(lock, [this] { return stopping || !pending.empty(); });
        if (pending.empty())
            return; // stopping, and nothing left to write
        // The map is ordered, so entries are written in file-name order rather than in the order
        // they were asked for.
        const auto next = pending.begin();
        const std::string fileName = next->first;
        const std::optional<std::string> content = next->second;
        pending.erase(next);
        // These are set before the lock is released, so Content still finds this content and Flush
        // still waits while the disk write runs unlocked.
        writing = true;
        writingFile = fileName;
        writingContent = content;
        lock.unlock();
        Write(fileName, content);
        lock.lock();
        writing = false;
        changed.notify_all();
    }
}

void PlaceKeeper::Write(const std::string& fileName, const std::optional<std::string>& content) {
    const std::string path = folder + "/" + fileName;
    std::string error;
    bool done = true;
    if (content) {
        done = WriteFileAtomically(path, *content, error);
    } else {
        // symlink_status does not follow a link, so a link is not removed; a failed removal leaves
        // done true and reports nothing.
        std::error_code removed;
        // Only a file of ours is removed; a folder in its place stays as it is.
        if (fs::is_regular_file(fs::symlink_status(path, removed)))
            fs::remove(path, removed);
    }
    if (!done)
        CopyFailed(error);
}
