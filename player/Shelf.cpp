// The story list, scanned at once or on a thread of its own that hands the stories found to the
// main thread a batch at a time; the names, paths and keys of its stories.
#include "Shelf.h"

#include "KeptPlace.h"
#include "SplitLast.h"
#include "XdgFolder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <system_error>

// What a background scan and the main thread share.
struct Shelf::Background {
    PostToMainThread post;
    std::function<void()> take; // runs TakeScanned on the main thread while the scan is current
    std::atomic<bool> stop{false};
    std::mutex mutex;               // guards the rest
    std::vector<std::string> found; // paths not yet in the library
    bool finished = false;          // `found` holds the last of them
    bool posted = false;            // a take is on its way
};

void Shelf::ScanStoryFolders(VyConfigManager& into, const std::string& appFolder,
                             const std::string& listenerStories,
                             const std::function<void()>& between) {
    into.SetFilter("*.xml");
    into.SetRootFolder(appFolder + "Stories/");
    into.Rescan();
    if (between)
        between();
    if (!listenerStories.empty()) {
        // Made on the first start, so that the listener finds where their stories go.
        std::error_code ignored;
        std::filesystem::create_directories(listenerStories, ignored);
        into.ScanFolder(listenerStories, "*.xml", true);
    }
}

Shelf::Shelf(std::string app, std::string own)
    : appFolder(std::move(app)), listenerStories(std::move(own)) {}

Shelf::~Shelf() {
    StopScan();
}

void Shelf::Scan() {
    StopScan();
    library.Clear();
    ScanStoryFolders(library, appFolder, listenerStories);
}

void Shelf::ScanInBackground(PostToMainThread post, std::function<void(std::size_t)> grown) {
    StopScan();
    library.Clear();
    scanComplete = false;
    scanGrown = std::move(grown);
    scan = std::make_shared<Background>();
    scan->post = std::move(post);
    scan->take = [this, current = std::weak_ptr<Background>(scan)] {
        // A scan that was abandoned, or whose player is gone, delivers nothing.
        if (const std::shared_ptr<Background> alive = current.lock())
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
        // The program's few stories before the listener's folder is read, however large.
        ScanStoryFolders(found, app, own, [&] {
            if (found.entries.size() > handed && !shared->stop.load())
                handOver(false);
        });
        if (!shared->stop.load())
            handOver(true);
    });
}

void Shelf::TakeScanned(Background& from) {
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

void Shelf::StopScan() {
    if (scan)
        scan->stop.store(true);
    if (scanThread.joinable())
        scanThread.join();
    scan.reset();
}

namespace {

bool IsBelow(const std::string& path, const std::string& folder) {
    std::error_code error;
    const std::filesystem::path inside = std::filesystem::weakly_canonical(path, error);
    if (error)
        return false;
    const std::filesystem::path root = std::filesystem::weakly_canonical(folder, error);
    if (error)
        return false;
    const std::filesystem::path relative = inside.lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}

} // namespace

std::vector<std::string> Shelf::StoryRoots() const {
    std::vector<std::string> roots = {appFolder + "Stories/"};
    if (!listenerStories.empty())
        roots.push_back(listenerStories);
    return roots;
}

std::string Shelf::DefaultListenerStories() {
    const std::string folder = XdgFolder("XDG_DATA_HOME", ".local/share");
    return folder.empty() ? folder : folder + "/Stories/";
}

std::vector<std::string> Shelf::Names() const {
    std::vector<std::string> names;
    names.reserve(library.entries.size());
    for (std::size_t i = 0; i < library.entries.size(); ++i)
        names.push_back(Name(i));
    return names;
}

// A story is named by the folder that holds its script.
std::string Shelf::Name(std::size_t index) const {
    std::string rest = library.entries.at(index)->path;
    std::string folderName;
    SplitLast(rest, folderName, '/', true); // drops the file name
    SplitLast(rest, folderName, '/', true);
    return folderName;
}

std::string Shelf::PathAt(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= library.entries.size())
        return "";
    return library.entries[static_cast<std::size_t>(index)]->path;
}

int Shelf::IndexOf(const std::string& path) const {
    for (std::size_t i = 0; i < library.entries.size(); ++i) {
        if (library.entries[i]->path == path)
            return static_cast<int>(i);
    }
    return -1;
}

std::string Shelf::ResolveStoryPath(const std::string& chosenPath) const {
    std::error_code error;
    if (!chosenPath.empty() && std::filesystem::is_regular_file(chosenPath, error))
        return chosenPath;
    return appFolder + chosenPath;
}

std::string Shelf::KeyOf(const std::string& scriptPath) const {
    const std::vector<std::string> roots = StoryRoots();
    const std::string key = StoryKey(scriptPath, roots.data(), static_cast<int>(roots.size()));
    if (roots.size() < 2)
        return key;
    // Below the program's folder first, as the list is.
    if (IsBelow(scriptPath, roots[0]) || !IsBelow(scriptPath, roots[1]))
        return key;
    return kListenerStoryKeyPrefix + key;
}
