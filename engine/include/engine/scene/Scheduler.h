// Scheduler: per-frame updates and timers of nodes, stepped with the frame's fixed interval,
// and the queue of work handed over from other threads.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

class Node;

class Scheduler {
public:
    /// Runs the timers and updates of running nodes for one frame of `dt` seconds.
    void update(float dt);

    void scheduleUpdate(Node* target);
    void unscheduleUpdate(Node* target);
    void schedule(Node* target, std::function<void(float)> fn, float interval, int repeat, float delay,
                  const std::string& key);
    void unschedule(Node* target, const std::string& key);
    void unscheduleAllFor(Node* target);
    bool isScheduled(Node* target, const std::string& key) const;

    /// Thread-safe: queues `fn` to run on the main thread at the start of the next frame. Work
    /// queued by a drained item waits for the frame after.
    void performInMainThread(std::function<void()> fn);
    /// Runs the work queued before this call (the Director calls it once per frame).
    void drainMainThreadQueue();

private:
    struct Timer {
        Node* target;
        std::function<void(float)> fn;
        std::string key;
        double interval, delay, elapsed = 0;
        int repeat;  // -1 forever
        int timesRun = 0;
        bool delayDone = false;
        bool dead = false;
        uint64_t id;
    };
    std::vector<Timer> timers_;
    std::vector<Node*> updates_;
    uint64_t nextId_ = 1;
    bool updating_ = false;
    std::vector<Timer> pendingTimers_;

    std::mutex queueMutex_;
    std::vector<std::function<void()>> queue_;
};

}  // namespace engine
