// Actions: timed changes of a node, advanced by the ActionManager once per frame.
//
// Time model: an action runs on elapsed time. `step(dt)` adds dt to the elapsed time and calls
// `update(t)` with the normalised progress t = elapsed / duration clamped to [0, 1]. Composite
// actions (sequence, repeat) map their own progress onto their children, so time left over when
// one child ends passes on to the next: a 0.5 s + 0.5 s sequence stepped by 0.7 s stands 0.2 s
// into the second child. An action started during a frame first advances on the next frame.
// Times closer than kActionTimeEpsilon count as equal, so float rounding of the frame interval
// never moves an action's end to the following frame.
#pragma once

#include <engine/base/Ref.h>

namespace engine {

class Node;

/// Seconds; an action whose elapsed time is this close to its duration has ended.
inline constexpr double kActionTimeEpsilon = 1e-5;

class Action : public Ref {
public:
    /// Called when the action starts on `target` (non-owning; the action dies with the node).
    virtual void startWithTarget(Node* target) { target_ = target; }
    /// Called when the action ends or is stopped; the target is null afterwards (composite
    /// actions check it to notice that a call-back stopped them).
    virtual void stop() { target_ = nullptr; }
    virtual bool isDone() const = 0;
    /// Advances by dt seconds.
    virtual void step(float dt) = 0;
    /// Applies normalised progress t in [0, 1].
    virtual void update(float t) {}
    /// A fresh copy that has not started (autoreleased).
    virtual Action* clone() const = 0;

    /// The tag of an action that was never given one; stopping or finding by it matches nothing.
    static constexpr int kNoTag = -1;

    Node* getTarget() const { return target_; }
    int getTag() const { return tag_; }
    void setTag(int t) { tag_ = t; }

protected:
    Node* target_ = nullptr;
    int tag_ = kNoTag;
};

/// An action with a duration (instant actions have 0).
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return duration_; }
    FiniteTimeAction* clone() const override = 0;

protected:
    float duration_ = 0;
};

/// Runs over its duration; the base of every timed action.
class ActionInterval : public FiniteTimeAction {
public:
    bool initWithDuration(float d);
    bool isDone() const override { return elapsed_ >= double(duration_) - kActionTimeEpsilon; }
    void step(float dt) override;
    void startWithTarget(Node* target) override;
    /// Seconds since start (may pass the duration by the last step's leftover).
    double getElapsed() const { return elapsed_; }
    ActionInterval* clone() const override = 0;

protected:
    double elapsed_ = 0;
};

/// Happens at once: update(1) runs on the first step.
class ActionInstant : public FiniteTimeAction {
public:
    bool isDone() const override { return done_; }
    void step(float dt) override;
    void startWithTarget(Node* target) override;
    ActionInstant* clone() const override = 0;

protected:
    bool done_ = false;
};

}  // namespace engine
