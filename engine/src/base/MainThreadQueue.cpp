/*
 * Keeps posted functions in one mutex-guarded list until drain runs them, in posting order, on the
 * thread that calls it.
 */
#include <engine/base/MainThreadQueue.h>

#include <mutex>
#include <utility>
#include <vector>

namespace engine {

namespace {
struct Queue {
    std::mutex mutex;
    std::vector<std::function<void()>> items;
};
Queue& queue() {
    static Queue* q = new Queue();  // never destroyed: workers may post while the process ends
    return *q;
}
}  // namespace

void MainThreadQueue::post(std::function<void()> fn) {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.items.push_back(std::move(fn));
}

void MainThreadQueue::drain() {
    std::vector<std::function<void()>> batch;
    {
        Queue& q = queue();
        std::lock_guard<std::mutex> lock(q.mutex);
        // Swapping the list out lets the functions run without the lock: one that posts again does
        // not deadlock, and its post waits for the next drain.
        batch.swap(q.items);
    }
    for (auto& fn : batch) fn();
}

std::size_t MainThreadQueue::pending() {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    return q.items.size();
}

}  // namespace engine
