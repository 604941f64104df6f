/*
 * The queue lives in a shared block, and posters hold only a weak reference to it, so a post made
 * after the queue is gone finds nothing to lock and drops its function. Delivery takes one
 * function at a time under the mutex and runs it outside the lock. Functions posted while it runs
 * are delivered by the same DeliverAll.
 */
#include "ManualEventQueue.h"

ManualEventQueue::ManualEventQueue() : shared(std::make_shared<Shared>()) {}

PostToMainThread ManualEventQueue::Poster() const {
    std::weak_ptr<Shared> weak = shared;
    return [weak](std::function<void()> function) {
        if (auto target = weak.lock()) {
            std::lock_guard lock(target->mutex);
            target->queue.push_back(std::move(function));
            target->arrived.notify_all();
        }
    };
}

void ManualEventQueue::Post(std::function<void()> function) const {
    std::lock_guard lock(shared->mutex);
    shared->queue.push_back(std::move(function));
    shared->arrived.notify_all();
}

bool ManualEventQueue::DeliverOne() {
    std::function<void()> next;
    {
        std::lock_guard lock(shared->mutex);
        if (shared->queue.empty())
            return false;
        next = std::move(shared->queue.front());
        shared->queue.pop_front();
    }
    // Run outside the lock: the function may post, and the audio thread must never wait on it.
    if (next)
        next();
    return true;
}

int ManualEventQueue::DeliverAll() {
    int delivered = 0;
    while (DeliverOne())
        ++delivered;
    return delivered;
}

bool ManualEventQueue::DeliverUntil(const std::function<bool()>& done,
                                    std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        DeliverAll();
        if (done())
            return true;
        std::unique_lock lock(shared->mutex);
        // This waits only while the queue is empty. Each arrival wakes it to deliver and test
        // `done` again, and at the deadline `done` gets one last look.
        if (!shared->arrived.wait_until(lock, deadline, [&] { return !shared->queue.empty(); }))
            return done();
    }
}

int ManualEventQueue::Pending() const {
    std::lock_guard lock(shared->mutex);
    return static_cast<int>(shared->queue.size());
}
