// Instant and property actions, and the factory functions of Actions.h.
#include <engine/actions/Actions.h>
#include <engine/scene/Node.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// At t >= 1 returns b itself, since the formula could miss it by a rounding error; a finished
// action lands exactly on its end value. Below 0 it extrapolates: from 10 to 20 at t = -0.1 gives
// 9.
float lerp(float a, float b, float t) { return t >= 1 ? b : a + (b - a) * t; }
// Rounds to the nearest byte: from 0 to 255 at t = 0.5 is 127.5, which gives 128. The clamp
// matters when t is negative: at -0.1 the same fade gives -26, which would wrap in the cast but
// becomes 0.
uint8_t lerpByte(uint8_t a, uint8_t b, float t) {
    if (t >= 1) return b;
    return uint8_t(std::clamp(std::lround(float(a) + (float(b) - float(a)) * t), 0L, 255L));
}
}  // namespace

// --- CallFunc -----------------------------------------------------------------------------------

CallFunc* CallFunc::create(std::function<void()> fn) { return makeRef<CallFunc>(std::move(fn)); }
bool CallFunc::init(std::function<void()> fn) {
    fn_ = std::move(fn);
    return true;
}
void CallFunc::update(float) {
    // Calling an empty std::function would throw, so an action without a function does nothing.
    if (!fn_) return;
    // The call-back may stop this action and with it the last outside reference to it.
    RefPtr<CallFunc> self(this);
    fn_();
}
// The function object is copied: values it captured are duplicated, while captured pointers and
// references still lead to the same objects.
CallFunc* CallFunc::clone() const { return CallFunc::create(fn_); }

// --- MoveTo / MoveBy ----------------------------------------------------------------------------

MoveTo* MoveTo::create(float duration, Vec2 position) { return makeRef<MoveTo>(duration, position); }
bool MoveTo::init(float duration, Vec2 position) {
    end_ = position;
    return initWithDuration(duration);
}
// The start is read here and not in init, so the move begins wherever the node is when the action
// starts.
void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getPosition();
}
// Writes an absolute position on each step, so a change made by other code in between is
// overwritten; MoveBy is the one that keeps it.
void MoveTo::update(float t) {
    if (!target_) return;
    target_->setPosition(lerp(start_.x, end_.x, t), lerp(start_.y, end_.y, t));
}
// Only the settings are passed on; the clone reads its own start position when it is started.
MoveTo* MoveTo::clone() const { return MoveTo::create(duration_, end_); }

MoveBy* MoveBy::create(float duration, Vec2 delta) { return makeRef<MoveBy>(duration, delta); }
bool MoveBy::init(float duration, Vec2 delta) {
    delta_ = delta;
    return initWithDuration(duration);
}
// start_ is the base the delta is added to and last_ is the position this action last wrote. They
// are equal at first, so the first update sees no outside movement unless the node has moved
// since.
void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = last_ = target->getPosition();
}
void MoveBy::update(float t) {
    if (!target_) return;
    // Whatever moved the node since our last step (another action, the game) is kept.
    start_ += target_->getPosition() - last_;
    // Example with start (0, 0) and delta (100, 0): t = 0.5 writes x = 50. If the game then moves
    // the node to 60, the next step shifts start_ to 10, and t = 0.75 writes 85. The end is 110,
    // so the outside 10 survives and several MoveBy actions on one node add up.
    last_ = start_ + delta_ * t;
    target_->setPosition(last_);
}
MoveBy* MoveBy::clone() const { return MoveBy::create(duration_, delta_); }

// --- ScaleTo / TintTo / FadeTo / DelayTime -----------------------------------------------------

ScaleTo* ScaleTo::create(float duration, float sx, float sy) { return makeRef<ScaleTo>(duration, sx, sy); }
bool ScaleTo::init(float duration, float sx, float sy) {
    endX_ = sx;
    endY_ = sy;
    return initWithDuration(duration);
}
// Both axes are captured separately, so a node with unequal scales changes each from its own
// value: (1, 2) to (3, 2) is (2, 2) halfway.
void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    startX_ = target->getScaleX();
    startY_ = target->getScaleY();
}
void ScaleTo::update(float t) {
    if (target_) target_->setScale(lerp(startX_, endX_, t), lerp(startY_, endY_, t));
}
ScaleTo* ScaleTo::clone() const { return ScaleTo::create(duration_, endX_, endY_); }

TintTo* TintTo::create(float duration, Color3B color) { return makeRef<TintTo>(duration, color); }
bool TintTo::init(float duration, Color3B color) {
    end_ = color;
    return initWithDuration(duration);
}
void TintTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getColor();
}
// Each channel is blended and rounded alone, and the opacity is left as it is. White to (255, 0,
// 0) at t = 0.5 gives (255, 128, 128).
void TintTo::update(float t) {
    if (!target_) return;
    target_->setColor({lerpByte(start_.r, end_.r, t), lerpByte(start_.g, end_.g, t), lerpByte(start_.b, end_.b, t)});
}
TintTo* TintTo::clone() const { return TintTo::create(duration_, end_); }

FadeTo* FadeTo::create(float duration, uint8_t opacity) { return makeRef<FadeTo>(duration, opacity); }
bool FadeTo::init(float duration, uint8_t opacity) {
    end_ = opacity;
    return initWithDuration(duration);
}
void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getOpacity();
}
// The fade runs from the opacity found at the start: 255 to 0 at t = 0.25 gives 191.
void FadeTo::update(float t) {
    if (target_) target_->setOpacity(lerpByte(start_, end_, t));
}
FadeTo* FadeTo::clone() const { return FadeTo::create(duration_, end_); }

DelayTime* DelayTime::create(float duration) { return makeRef<DelayTime>(duration); }
DelayTime* DelayTime::clone() const { return DelayTime::create(duration_); }

// --- factories ----------------------------------------------------------------------------------

MoveTo* moveTo(float d, Vec2 position) { return MoveTo::create(d, position); }
MoveBy* moveBy(float d, Vec2 delta) { return MoveBy::create(d, delta); }
// One factor for both axes, so a node with unequal scales ends up uniform.
ScaleTo* scaleTo(float d, float s) { return ScaleTo::create(d, s, s); }
ScaleTo* scaleTo(float d, float sx, float sy) { return ScaleTo::create(d, sx, sy); }
TintTo* tintTo(float d, Color3B color) { return TintTo::create(d, color); }
// Starts from the node's current opacity, not from 0; a node already at 255 shows no change, so
// set it to 0 first for a full fade.
FadeTo* fadeIn(float d) { return FadeTo::create(d, 255); }
// Changes the opacity only: at the end the node still counts as visible, so hitTest can still
// succeed on it.
FadeTo* fadeOut(float d) { return FadeTo::create(d, 0); }
FadeTo* fadeTo(float d, uint8_t opacity) { return FadeTo::create(d, opacity); }
DelayTime* delayTime(float d) { return DelayTime::create(d); }
CallFunc* callFunc(std::function<void()> fn) { return CallFunc::create(std::move(fn)); }
// The braced list's storage lasts only for the call, so the pointers are copied into a vector.
Sequence* sequence(std::initializer_list<FiniteTimeAction*> actions) {
    return Sequence::create(std::vector<FiniteTimeAction*>(actions));
}
Sequence* sequence(std::vector<FiniteTimeAction*> actions) { return Sequence::create(std::move(actions)); }
Spawn* spawn(std::initializer_list<FiniteTimeAction*> actions) {
    return Spawn::create(std::vector<FiniteTimeAction*>(actions));
}
Spawn* spawn(std::vector<FiniteTimeAction*> actions) { return Spawn::create(std::move(actions)); }
Repeat* repeat(FiniteTimeAction* action, unsigned times) { return Repeat::create(action, times); }
RepeatForever* repeatForever(ActionInterval* action) { return RepeatForever::create(action); }
Animate* animate(std::vector<std::string> imageFiles, float frameDelay) {
    return Animate::create(std::move(imageFiles), frameDelay);
}
ProgressTo* progressTo(float d, float percent) { return ProgressTo::create(d, percent); }
// The five ease factories differ only in the curve they pair with the inner action.
ActionEase* easeCubicIn(ActionInterval* inner) { return ActionEase::create(inner, EaseCurve::CubicIn); }
ActionEase* easeCubicOut(ActionInterval* inner) { return ActionEase::create(inner, EaseCurve::CubicOut); }
ActionEase* easeCubicInOut(ActionInterval* inner) { return ActionEase::create(inner, EaseCurve::CubicInOut); }
ActionEase* easeExponentialInOut(ActionInterval* inner) {
    return ActionEase::create(inner, EaseCurve::ExponentialInOut);
}
ActionEase* easeBounceInOut(ActionInterval* inner) { return ActionEase::create(inner, EaseCurve::BounceInOut); }

}  // namespace engine
