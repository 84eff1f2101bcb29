// Scheduler: per-frame updates and timers of nodes, stepped with the frame's fixed interval. (Work
// handed over from other threads goes through MainThreadQueue, base/MainThreadQueue.h.)
#pragma once

#include <cstdint>
#include <functional>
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
};

}  // namespace engine
