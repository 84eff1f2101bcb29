// Easing curves and the action that drives an inner action through one.
#include <engine/actions/Actions.h>
#include <engine/base/Log.h>

#include <cmath>

namespace engine {

namespace {
// Four parabolas of equal steepness, each shifted to its own centre and lifted so that neighbours
// meet at 1. At t = 1/d the first gives n/d² = 1 and the second gives 0.25 + 0.75 = 1.
float bounceOut(float t) {
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}
}  // namespace

float easeValue(EaseCurve curve, float t) {
    // The end points are exact for every curve, whatever the rounding inside.
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    switch (curve) {
        case EaseCurve::CubicIn:
            return t * t * t;
        case EaseCurve::CubicOut: {
            float u = t - 1;
            return u * u * u + 1;
        }
        case EaseCurve::CubicInOut: {
            if (t < 0.5f) return 4 * t * t * t;
            float u = -2 * t + 2;
            return 1 - u * u * u / 2;
        }
        case EaseCurve::ExponentialInOut:
            // Both halves give 0.5 at t = 0.5. Near 0 the first still gives about 0.0005, so the
            // exact ends come from the early returns above.
            return t < 0.5f ? std::exp2(20 * t - 10) / 2 : (2 - std::exp2(-20 * t + 10)) / 2;
        case EaseCurve::BounceInOut:
            // Two half-size bounces, the first one mirrored: t = 0.25 gives (1 - bounceOut(0.5)) /
            // 2, about 0.117.
            return t < 0.5f ? (1 - bounceOut(1 - 2 * t)) / 2 : (1 + bounceOut(2 * t - 1)) / 2;
    }
    // A curve without a case above runs linearly.
    return t;
}

ActionEase* ActionEase::create(ActionInterval* inner, EaseCurve curve) { return makeRef<ActionEase>(inner, curve); }

bool ActionEase::init(ActionInterval* inner, EaseCurve curve) {
    if (!inner) {
        warn("ease: the action to ease is null");
        return false;
    }
    inner_ = RefPtr<ActionInterval>(inner);
    curve_ = curve;
    return initWithDuration(inner->getDuration());
}

void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    inner_->startWithTarget(target);
}

void ActionEase::stop() {
    inner_->stop();
    ActionInterval::stop();
}

// The inner action is driven by progress alone; its own step() is not called here.
void ActionEase::update(float t) {
    if (target_) inner_->update(easeValue(curve_, t));
}

// The inner action is cloned too, so the two eases share no running state.
ActionEase* ActionEase::clone() const { return ActionEase::create(inner_->clone(), curve_); }

}  // namespace engine
