// Scanning the Stories folders for the list: at once, or on a thread of its own that hands the
// stories found to the main thread a batch at a time.
#include "StoryPlayer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <system_error>

// What a background scan and the main thread share.
struct StoryPlayer::Scan {
    PostToMainThread post;
    std::function<void()> take; // runs TakeScanned on the main thread while the scan is current
    std::atomic<bool> stop{false};
    std::mutex mutex;               // guards the rest
    std::vector<std::string> found; // paths not yet in the library
    bool finished = false;          // `found` holds the last of them
    bool posted = false;            // a take is on its way
};

void StoryPlayer::ScanStoryFolders(VyConfigManager& into, const std::string& appFolder,
                                   const std::string& listenerStories) {
    into.SetFilter("*.xml");
    into.SetRootFolder(appFolder + "Stories/");
    into.Rescan();
    if (!listenerStories.empty()) {
        // Made on the first start, so that the listener finds where their stories go.
        std::error_code ignored;
        std::filesystem::create_directories(listenerStories, ignored);
        into.ScanFolder(listenerStories, "*.xml", true);
    }
}

void StoryPlayer::ScanStories() {
    StopScan();
    library.Clear();
    ScanStoryFolders(library, appFolder, listenerStories);
}

void StoryPlayer::ScanStoriesInBackground(PostToMainThread post,
                                          std::function<void(std::size_t)> grown) {
    StopScan();
    library.Clear();
    scanComplete = false;
    scanGrown = std::move(grown);
    scan = std::make_shared<Scan>();
    scan->post = std::move(post);
    scan->take = [this, current = std::weak_ptr<Scan>(scan)] {
        // A scan that was abandoned, or whose player is gone, delivers nothing.
        if (const std::shared_ptr<Scan> alive = current.lock())
            TakeScanned(*alive);
    };
    scanThread = std::thread([shared = scan, app = appFolder, own = listenerStories] {
        VyConfigManager found;
        std::size_t handed = 0;
        auto handedAt = std::chrono::steady_clock::now();
        auto handOver = [&](bool finished) {
            std::vector<std::string> paths;
            for (std::size_t i = handed; i < found.entries.size(); ++i)
                paths.push_back(found.entries[i]->path);
            handed = found.entries.size();
            handedAt = std::chrono::steady_clock::now();
            bool postNow = false;
            {
                const std::lock_guard<std::mutex> lock(shared->mutex);
                shared->found.insert(shared->found.end(), std::make_move_iterator(paths.begin()),
                                     std::make_move_iterator(paths.end()));
                shared->finished = finished;
                postNow = !shared->posted;
                shared->posted = true;
            }
            if (postNow)
                shared->post(shared->take);
        };
        found.SetProgress([&] {
            // The first story at once, so that Up and Down work; then batches, every 20 ms at
            // least.
            const std::size_t waiting = found.entries.size() - handed;
            if (waiting > 0 &&
                (handed == 0 || waiting >= kScanBatch ||
                 std::chrono::steady_clock::now() - handedAt >= std::chrono::milliseconds(20)))
                handOver(false);
            return !shared->stop.load();
        });
        ScanStoryFolders(found, app, own);
        if (!shared->stop.load())
            handOver(true);
    });
}

void StoryPlayer::TakeScanned(Scan& from) {
    std::vector<std::string> paths;
    bool finished = false;
    bool more = false;
    {
        const std::lock_guard<std::mutex> lock(from.mutex);
        const auto batch = from.found.begin() +
                           static_cast<std::ptrdiff_t>(std::min(from.found.size(), kScanBatch));
        paths.assign(std::make_move_iterator(from.found.begin()), std::make_move_iterator(batch));
        from.found.erase(from.found.begin(), batch);
        more = !from.found.empty();
        finished = from.finished && !more;
        from.posted = more;
    }
    // One batch at a time, so that keys are answered between them.
    if (more)
        from.post(from.take);
    const std::size_t first = library.entries.size();
    for (const std::string& path : paths)
        library.AddEntry(path);
    if (finished) {
        scanComplete = true;
        StopScan(); // its thread has handed over its last and is ending
    }
    if (scanGrown && (!paths.empty() || finished))
        scanGrown(first);
}

void StoryPlayer::StopScan() {
    if (scan)
        scan->stop.store(true);
    if (scanThread.joinable())
        scanThread.join();
    scan.reset();
}
