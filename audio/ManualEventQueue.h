#pragma once

#include "MediaChannel.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// A main thread's event queue without an event loop: functions posted from any thread wait
// here until the owner delivers them, in the order they were posted. Tests and tools use it
// where the player uses Qt's queue.
class ManualEventQueue {
public:
    ManualEventQueue();

    // Safe from any thread, also after the queue is gone (the function is then dropped).
    PostToMainThread Poster() const;
    void Post(std::function<void()> function) const;

    // Runs what is queued, including what those functions post, until the queue is empty.
    // Returns how many functions ran.
    int DeliverAll();
    // Delivers as functions arrive until `done()` holds or `timeout` has passed; true when done.
    bool DeliverUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    int Pending() const;

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable arrived;
        std::deque<std::function<void()>> queue;
    };
    bool DeliverOne();
    std::shared_ptr<Shared> shared;
};
