/*
 * Drives per-frame updates and keyed timers from one call to update per frame. Entries are not
 * erased while the lists are being walked: an update slot is set to null, a timer is marked dead,
 * and new timers wait in pendingTimers_ until the walk is over. Targets are plain pointers without
 * a reference, so a node must unschedule itself before it dies, as its destructor does.
 */
#include <engine/base/Log.h>
#include <engine/scene/Node.h>
#include <engine/scene/Scheduler.h>

#include <algorithm>
#include <cmath>

namespace engine {

void Scheduler::scheduleUpdate(Node* target) {
    if (std::find(updates_.begin(), updates_.end(), target) == updates_.end()) updates_.push_back(target);
}

void Scheduler::unscheduleUpdate(Node* target) {
    auto it = std::find(updates_.begin(), updates_.end(), target);
    if (it != updates_.end()) *it = nullptr;  // compacted after the walk
}

// A repeat of n fires n + 1 times: with 2, timesRun is 0, 1 and 2 at the three firings, and the
// third is the last.
void Scheduler::schedule(Node* target, std::function<void(float)> fn, float interval, int repeat, float delay,
                         const std::string& key) {
    // Not a number would never compare as due or not due and fire without end in one frame.
    if (std::isnan(interval) || std::isnan(delay)) {
        warn("schedule: timer \"%s\" has an interval or delay that is not a number; 0 is used", key.c_str());
        if (std::isnan(interval)) interval = 0;
        if (std::isnan(delay)) delay = 0;
    }
    unschedule(target, key);
    Timer t{target, std::move(fn), key, interval, delay, 0, repeat, 0, false, false, 0};
    t.id = nextId_++;
    t.delayDone = delay <= 0;
    (updating_ ? pendingTimers_ : timers_).push_back(std::move(t));
}

// Covers pendingTimers_ too, so a timer scheduled and cancelled within the same update does not
// start.
void Scheduler::unschedule(Node* target, const std::string& key) {
    for (auto* list : {&timers_, &pendingTimers_})
        for (Timer& t : *list)
            if (t.target == target && t.key == key) t.dead = true;
}

void Scheduler::unscheduleAllFor(Node* target) {
    for (auto* list : {&timers_, &pendingTimers_})
        for (Timer& t : *list)
            if (t.target == target) t.dead = true;
    unscheduleUpdate(target);
}

bool Scheduler::isScheduled(Node* target, const std::string& key) const {
    for (auto* list : {&timers_, &pendingTimers_})
        for (const Timer& t : *list)
            if (t.target == target && t.key == key && !t.dead) return true;
    return false;
}

void Scheduler::update(float dt) {
    updating_ = true;
    // Per-frame updates, in the order they were scheduled.
    for (std::size_t i = 0; i < updates_.size(); ++i) {
        // Read by index, since an update may schedule others; those are appended and still run in
        // this frame.
        Node* n = updates_[i];
        if (!n || !n->isRunning()) continue;
        n->retain();
        n->update(dt);
        n->release();
    }
    updates_.erase(std::remove(updates_.begin(), updates_.end(), nullptr), updates_.end());

    for (std::size_t i = 0; i < timers_.size(); ++i) {
        // dead is tested first, because the target of a dead timer may already be destroyed. While
        // a target is not running its timers gather no time.
        if (timers_[i].dead || !timers_[i].target->isRunning()) continue;
        Timer* t = &timers_[i];
        t->elapsed += dt;
        // Fire as often as the elapsed time allows; a fired call-back may unschedule this timer.
        for (;;) {
            t = &timers_[i];
            if (t->dead) break;
            double due = t->delayDone ? t->interval : t->delay;
            if (t->elapsed < due || (t->delayDone && due <= 0 && t->timesRun > 0 && t->elapsed <= 0)) break;
            // An every-frame timer is passed all the time gathered, others the time that was due.
            // An interval of 0.25 with a step of 0.6 fires twice with 0.25 and keeps 0.1 for the
            // next frame.
            double fired = t->delayDone && due <= 0 ? t->elapsed : due;
            t->elapsed -= due;
            t->delayDone = true;
            bool last = t->repeat >= 0 && t->timesRun >= t->repeat;
            ++t->timesRun;
            // Marked before the call, so the call-back can schedule the same key again without the
            // new timer being lost.
            if (last) t->dead = true;
            Node* target = t->target;
            auto fn = t->fn;  // the timer may be replaced while it runs
            // The call-back may drop the last reference to its target, so one is held until it
            // returns.
            target->retain();
            fn(float(fired));
            target->release();
            t = &timers_[i];
            if (t->interval <= 0) {
                t->elapsed = 0;
                break;  // every-frame timers fire once per frame, also in the frame their delay ends
            }
        }
    }
    // Dead timers go first, then the waiting ones join, to be run from the next update on.
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const Timer& t) { return t.dead; }), timers_.end());
    for (Timer& t : pendingTimers_)
        if (!t.dead) timers_.push_back(std::move(t));
    pendingTimers_.clear();
    updating_ = false;
}

}  // namespace engine
