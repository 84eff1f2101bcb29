// The actions the game runs on nodes, and the factory functions it builds them with.
//
// Sections: instant actions (CallFunc); property actions (move, scale, tint, fade, delay);
// composites (Sequence, Spawn, Repeat, RepeatForever); eases; frame animation and progress.
//
// Every factory returns an autoreleased action: hand it to Node::runAction (which retains it) or
// to a composite (which retains its children) within the frame. See Action.h for the time model.
// Composites hand their children normalised progress through update(t), so they also work when an
// ease drives them, also backwards (a bounce ease runs a sequence to and fro). Zero-length children
// (call-backs, 0 s delays) run in the same step that reaches them; several in a row all run in it.
// Property actions stack: two moveBy actions running at once on one node both apply.
#pragma once

#include <engine/actions/Action.h>
#include <engine/base/Color.h>
#include <engine/base/Geometry.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace engine {

class Sprite;
class ProgressTimer;

// --- instant --------------------------------------------------------------------------------------

/// Calls a function once, when reached. The function may stop actions or destroy the node.
class CallFunc : public ActionInstant {
public:
    static CallFunc* create(std::function<void()> fn);
    bool init(std::function<void()> fn);
    void update(float t) override;
    CallFunc* clone() const override;

private:
    std::function<void()> fn_;
};

// --- properties -----------------------------------------------------------------------------------

/// Moves to an absolute position (parent space).
class MoveTo : public ActionInterval {
public:
    static MoveTo* create(float duration, Vec2 position);
    bool init(float duration, Vec2 position);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    MoveTo* clone() const override;

private:
    Vec2 start_, end_;
};

/// Moves by an offset; moves made by others meanwhile (another moveBy) are kept.
class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, Vec2 delta);
    bool init(float duration, Vec2 delta);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    MoveBy* clone() const override;

private:
    Vec2 delta_, start_, last_;
};

/// Scales x and y to absolute factors.
class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float sx, float sy);
    bool init(float duration, float sx, float sy);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    ScaleTo* clone() const override;

private:
    float startX_ = 1, startY_ = 1, endX_ = 1, endY_ = 1;
};

/// Changes the node's colour (tint) to a target colour.
class TintTo : public ActionInterval {
public:
    static TintTo* create(float duration, Color3B color);
    bool init(float duration, Color3B color);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    TintTo* clone() const override;

private:
    Color3B start_, end_;
};

/// Changes the node's opacity (0-255) from its current value to a target.
class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);
    bool init(float duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    FadeTo* clone() const override;

private:
    uint8_t start_ = 255, end_ = 255;
};

/// Waits.
class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    bool init(float duration) { return initWithDuration(duration); }
    DelayTime* clone() const override;
};

// --- composites -----------------------------------------------------------------------------------

/// Runs its children one after another; time left over by one passes on to the next.
class Sequence : public ActionInterval {
public:
    /// Null entries are skipped with a warning.
    static Sequence* create(std::vector<FiniteTimeAction*> actions);
    bool init(std::vector<FiniteTimeAction*> actions);
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    void update(float t) override;
    Sequence* clone() const override;
    std::size_t size() const { return slots_.size(); }

private:
    struct Slot {
        RefPtr<FiniteTimeAction> action;
        double start = 0, duration = 0;
        bool started = false;
        float last = -1;  // the last progress handed to the child
    };
    void advanceTo(double time);
    std::vector<Slot> slots_;
    std::size_t current_ = 0;
};

/// Runs its children together; lasts as long as the longest.
class Spawn : public ActionInterval {
public:
    /// Null entries are skipped with a warning.
    static Spawn* create(std::vector<FiniteTimeAction*> actions);
    bool init(std::vector<FiniteTimeAction*> actions);
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    void update(float t) override;
    Spawn* clone() const override;

private:
    struct Slot {
        RefPtr<FiniteTimeAction> action;
        double duration = 0;
        float last = -1;
    };
    void advanceTo(double time);
    std::vector<Slot> slots_;
    bool started_ = false;
};

/// Runs an action `times` times in a row (0: does nothing); leftover time passes into the next round.
class Repeat : public ActionInterval {
public:
    static Repeat* create(FiniteTimeAction* action, unsigned times);
    bool init(FiniteTimeAction* action, unsigned times);
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    void update(float t) override;
    Repeat* clone() const override;

private:
    void advanceTo(double time);
    void startInner();
    RefPtr<FiniteTimeAction> inner_;
    unsigned times_ = 0;
    unsigned round_ = 0;
    bool innerStarted_ = false;
};

/// Runs an action again and again until stopped; leftover time passes into the next round. A
/// zero-length action runs once per frame; at most kMaxRoundsPerStep rounds run in one step.
class RepeatForever : public Action {
public:
    static constexpr unsigned kMaxRoundsPerStep = 1000;
    static RepeatForever* create(ActionInterval* action);
    bool init(ActionInterval* action);
    void startWithTarget(Node* target) override;
    void stop() override;
    bool isDone() const override { return false; }
    void step(float dt) override;
    RepeatForever* clone() const override;

private:
    RefPtr<ActionInterval> inner_;
};

// --- eases ----------------------------------------------------------------------------------------

enum class EaseCurve { CubicIn, CubicOut, CubicInOut, ExponentialInOut, BounceInOut };

/// The curve's value at t in [0, 1]; every curve maps 0 to 0 and 1 to 1.
float easeValue(EaseCurve curve, float t);

/// Drives an inner action through an easing curve (same duration).
class ActionEase : public ActionInterval {
public:
    static ActionEase* create(ActionInterval* inner, EaseCurve curve);
    bool init(ActionInterval* inner, EaseCurve curve);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    ActionEase* clone() const override;
    EaseCurve getCurve() const { return curve_; }

private:
    RefPtr<ActionInterval> inner_;
    EaseCurve curve_ = EaseCurve::CubicIn;
};

// --- frames and progress --------------------------------------------------------------------------

/// Frame animation on a Sprite: shows each image file (through the texture cache) for `frameDelay`
/// seconds in turn, the last one staying. An empty list is a zero-length no-op; on a node that is
/// not a Sprite it warns once and does nothing.
class Animate : public ActionInterval {
public:
    static Animate* create(std::vector<std::string> imageFiles, float frameDelay);
    bool init(std::vector<std::string> imageFiles, float frameDelay);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    Animate* clone() const override;
    const std::vector<std::string>& getFrames() const { return frames_; }

private:
    std::vector<std::string> frames_;
    float delay_ = 0;
    Sprite* sprite_ = nullptr;  // the target as a Sprite, or null
    long shown_ = -1;
    bool warned_ = false;
};

/// Changes a ProgressTimer's percentage from its current value to `percent` (0-100).
class ProgressTo : public ActionInterval {
public:
    static ProgressTo* create(float duration, float percent);
    bool init(float duration, float percent);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    ProgressTo* clone() const override;

private:
    float from_ = 0, to_ = 0;
    ProgressTimer* timer_ = nullptr;  // the target as a ProgressTimer, or null
    bool warned_ = false;
};

// --- factories (all return autoreleased actions) --------------------------------------------------

/// `d` is in seconds throughout.
MoveTo* moveTo(float d, Vec2 position);
MoveBy* moveBy(float d, Vec2 delta);
ScaleTo* scaleTo(float d, float s);
ScaleTo* scaleTo(float d, float sx, float sy);
TintTo* tintTo(float d, Color3B color);
/// Fades to opacity 255.
FadeTo* fadeIn(float d);
/// Fades to opacity 0.
FadeTo* fadeOut(float d);
FadeTo* fadeTo(float d, uint8_t opacity);
DelayTime* delayTime(float d);
CallFunc* callFunc(std::function<void()> fn);
Sequence* sequence(std::initializer_list<FiniteTimeAction*> actions);
Sequence* sequence(std::vector<FiniteTimeAction*> actions);
Spawn* spawn(std::initializer_list<FiniteTimeAction*> actions);
Spawn* spawn(std::vector<FiniteTimeAction*> actions);
Repeat* repeat(FiniteTimeAction* action, unsigned times);
RepeatForever* repeatForever(ActionInterval* action);
/// `frameDelay` is the seconds each image shows.
Animate* animate(std::vector<std::string> imageFiles, float frameDelay);
/// `percent` is 0-100; the target must be a ProgressTimer.
ProgressTo* progressTo(float d, float percent);
ActionEase* easeCubicIn(ActionInterval* inner);
ActionEase* easeCubicOut(ActionInterval* inner);
ActionEase* easeCubicInOut(ActionInterval* inner);
ActionEase* easeExponentialInOut(ActionInterval* inner);
ActionEase* easeBounceInOut(ActionInterval* inner);

}  // namespace engine
