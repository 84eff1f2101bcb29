/*
 * Keeps a list of running actions, each tied to a node, and steps them once per update. Adding or
 * removing changes the list and a per-node count together; the count has an entry only for nodes
 * with live actions, so a missing one means zero. Removal first just marks an entry, and purge
 * deletes marked entries once no update is walking the list, so call-backs may add or remove
 * actions freely during a step.
 */
#include <engine/actions/Action.h>
#include <engine/actions/ActionManager.h>
#include <engine/base/Log.h>
#include <engine/scene/Node.h>

#include <algorithm>

namespace engine {

void ActionManager::addAction(Action* action, Node* target) {
    if (!action || !target) return;
    for (const Entry* e : entries_) {
        if (!e->removed && e->action.get() == action) {
            // One action object drives one node at a time; running it twice would retarget it.
            warn("runAction: the action is already running (on node \"%s\"); run a clone instead",
                 e->target->getName().c_str());
            return;
        }
    }
    auto* e = new Entry{RefPtr<Action>(action), target};
    // With frame_ at 5, an action added between updates is stamped 5, skipped by the next update,
    // which then makes frame_ 6, and first stepped by the one after.
    e->frame = frame_;
    entries_.push_back(e);
    ++counts_[target];
    action->startWithTarget(target);
}

void ActionManager::removeAction(Action* action) {
    for (Entry* e : entries_) {
        if (!e->removed && e->action.get() == action) {
            e->removed = true;
            if (--counts_[e->target] == 0) counts_.erase(e->target);
            e->action->stop();
            break;
        }
    }
    if (!updating_) purge();
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    if (counts_.find(target) == counts_.end()) return;
    for (Entry* e : entries_) {
        if (!e->removed && e->target == target) {
            e->removed = true;
            e->action->stop();
        }
    }
    // Dropped in one go after the loop, since every live entry of this node has been marked.
    counts_.erase(target);
    if (!updating_) purge();
}

void ActionManager::removeActionsByTag(int tag, Node* target) {
    if (tag == Action::kNoTag) return;
    for (Entry* e : entries_) {
        if (!e->removed && e->target == target && e->action->getTag() == tag) {
            e->removed = true;
            if (--counts_[target] == 0) counts_.erase(target);
            e->action->stop();
        }
    }
    if (!updating_) purge();
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    if (tag == Action::kNoTag) return nullptr;
    for (Entry* e : entries_)
        if (!e->removed && e->target == target && e->action->getTag() == tag) return e->action.get();
    return nullptr;
}

std::size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    auto it = counts_.find(target);
    return it == counts_.end() ? 0 : it->second;
}

void ActionManager::update(float dt) {
    updating_ = true;
    std::size_t n = entries_.size();  // actions added during the walk start next frame
    for (std::size_t i = 0; i < n; ++i) {
        Entry* e = entries_[i];
        // Actions of a node that is not running keep their place and progress.
        if (e->removed || e->frame == frame_ || !e->target->isRunning()) continue;
        Node* target = e->target;
        RefPtr<Action> keep = e->action;
        target->retain();  // a call-back may remove the node from its tree
        keep->step(dt);
        // If the step itself removed the action, it has already been stopped and uncounted; doing
        // so again would upset the count.
        if (!e->removed && keep->isDone()) {
            e->removed = true;
            if (--counts_[target] == 0) counts_.erase(target);
            keep->stop();
        }
        target->release();
    }
    updating_ = false;
    ++frame_;
    purge();
}

void ActionManager::purge() {
    // The predicate deletes as it goes; the stale pointers left at the tail are erased without
    // being read.
    auto it = std::remove_if(entries_.begin(), entries_.end(), [](Entry* e) {
        if (!e->removed) return false;
        delete e;
        return true;
    });
    entries_.erase(it, entries_.end());
}

}  // namespace engine
