#pragma once

#include "MediaChannel.h"
#include "VyConfigManager.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The story list: the scripts found below the program folder's "Stories", then those below the
// listener's own folder, each named by its folder (a story in both is listed twice), scanned
// at once or on a thread of its own. Also where a story's path leads and the key its kept place
// is filed under. Line i of a front end's list is entry i here.
class Shelf {
public:
    // `appFolder` and `listenerStories` with a trailing "/"; "" for no listener's folder.
    Shelf(std::string appFolder, std::string listenerStories);
    // Abandons a background scan in progress.
    ~Shelf();
    Shelf(const Shelf&) = delete;
    Shelf& operator=(const Shelf&) = delete;

    void Scan();
    // The same list, scanned on a thread of its own so that a large library keeps nobody
    // waiting. The library is emptied now and grows on the calling thread, through `post`: the
    // first story as soon as it is found, the rest of the program folder's as soon as they are,
    // then batches of at most kScanBatch. After each batch
    // `grown(first)` is called with the index of its first entry. Another scan, and the shelf's
    // end, abandon one in progress.
    void ScanInBackground(PostToMainThread post, std::function<void(std::size_t)> grown);
    // False while a background scan has more to deliver.
    bool ScanComplete() const { return scanComplete; }

    const VyConfigManager& Library() const { return library; }
    std::size_t Size() const { return library.entries.size(); }
    std::vector<std::string> Names() const;
    std::string Name(std::size_t index) const;
    // The script's path of a line; "" for no line.
    std::string PathAt(int index) const;
    // The line of a script's path; -1 when no line has it.
    int IndexOf(const std::string& path) const;

    // A chosen path that is not a file is taken as relative to the program folder.
    std::string ResolveStoryPath(const std::string& chosenPath) const;
    // The key a story's kept place is filed under.
    std::string KeyOf(const std::string& scriptPath) const;
    const std::string& AppFolder() const { return appFolder; }

    // The most stories one batch of a background scan adds to the list.
    static constexpr std::size_t kScanBatch = 1000;
    // $XDG_DATA_HOME/morvane/Stories/, or ~/.local/share/morvane/Stories/; "" when neither is
    // set.
    static std::string DefaultListenerStories();

private:
    struct Background;
    // The story folders scanned into `into`, in the list's order; `between` (if any) once the
    // program folder's are in.
    static void ScanStoryFolders(VyConfigManager& into, const std::string& appFolder,
                                 const std::string& listenerStories,
                                 const std::function<void()>& between = {});
    // The folders a story's key is taken below.
    std::vector<std::string> StoryRoots() const;
    void TakeScanned(Background& from);
    void StopScan();

    std::string appFolder;
    std::string listenerStories;
    VyConfigManager library;
    std::shared_ptr<Background> scan; // the background scan in progress; its thread holds it too
    std::thread scanThread;
    bool scanComplete = true;
    std::function<void(std::size_t)> scanGrown;
};
