// DraggedStep: a tool the child drags over the work. While the finger that took it moves, the tool
// follows; every move that counts changes the watched sprites' opacity by exactly 1 (up or down,
// held within 0..255), never by distance or time. The first counted move of a hold starts the
// step's loop sound; the step is done when its threshold is passed. A release before that sends the
// tool home and keeps the progress. Other fingers neither move nor count nor drop it.
//
// The mini-game frame runs the steps (MiniGameFrame::takeStep, workStep, releaseStep); a screen
// fills in what its tool does.
#pragma once

#include <engine/base/Geometry.h>

#include <functional>
#include <vector>

namespace engine {
class FiniteTimeAction;
class Node;
}  // namespace engine

/// One watched sprite and how a counted move changes it.
struct OpacityChange {
    engine::Node* sprite = nullptr;
    int delta = 0;  // +1, -1, or 0 (left alone for now)
};

struct DraggedStep {
    engine::Node* tool = nullptr;                        // what the finger carries
    std::function<void(engine::Vec2 p)> follow;          // moves the tool after the finger (p: layer space)
    std::function<bool(engine::Vec2 p)> counts;          // does a move at p work?
    std::vector<OpacityChange> changes;                  // applied on every counted move
    std::function<bool()> done;                          // the threshold, checked after each counted move
    const char* loopSound = nullptr;                     // played looped from the first counted move
    std::function<void()> finish;                        // the step is done (held is already false)
    std::function<engine::FiniteTimeAction*()> wayHome;  // the tool's flight home after a release
    std::function<void()> afterHome;                     // when it is home: the hint shows again

    bool held = false;
    int finger = -1;  // the touch that holds it

    bool heldBy(int touchId) const { return held && finger == touchId; }
};
