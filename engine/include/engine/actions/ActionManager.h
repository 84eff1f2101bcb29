// ActionManager: the running actions of every node. It retains the actions, not the nodes; a
// node's destructor removes its actions. Actions of nodes that are not running are held still.
//
// First advance: an action added during a frame first advances in the next frame's update. The
// Director opens each frame with beginFrame(), so an action added from a touch handler between two
// frames advances in the very next frame, and one added by a timer or call-back in the frame after.
// Driven without the Director (update() alone), an action skips the first update after it was added.
#pragma once

#include <engine/base/Ref.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace engine {

class Action;
class Node;

class ActionManager {
public:
    void addAction(Action* action, Node* target);
    void removeAction(Action* action);
    void removeAllActionsFromTarget(Node* target);
    /// Stops every action of `target` tagged `tag` (none for Action::kNoTag).
    void removeActionsByTag(int tag, Node* target);
    /// The oldest action of `target` tagged `tag`, or null (always null for Action::kNoTag).
    Action* getActionByTag(int tag, const Node* target) const;
    std::size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    /// Advances every action of running nodes by dt, in the order they were added.
    void update(float dt);
    /// Marks the start of a frame (the Director calls it first thing in mainLoop).
    void beginFrame() { ++frame_; }
    /// Every action still held (running or held still), for benchmarks and checks.
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        RefPtr<Action> action;
        Node* target;
        bool removed = false;
        uint64_t frame = 0;  // the update in which it was added is skipped
    };
    uint64_t frame_ = 0;
    std::vector<Entry*> entries_;
    std::unordered_map<const Node*, std::size_t> counts_;
    bool updating_ = false;
    void purge();
};

}  // namespace engine
