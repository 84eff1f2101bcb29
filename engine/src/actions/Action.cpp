/*
 * Turns frame time into the progress given to update(): interval actions pass a fraction from 0 to
 * 1, instant ones pass 1 once per start.
 */
#include <engine/actions/Action.h>

#include <algorithm>

namespace engine {

bool ActionInterval::initWithDuration(float d) {
    duration_ = std::max(d, 0.0f);
    elapsed_ = 0;
    return true;
}

void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    elapsed_ = 0;
}

void ActionInterval::step(float dt) {
    elapsed_ += std::max(dt, 0.0f);
    float t = 1;
    // From the end onwards t stays exactly 1, which also keeps a zero duration from being divided
    // by.
    if (elapsed_ < double(duration_) - kActionTimeEpsilon) t = float(std::clamp(elapsed_ / duration_, 0.0, 1.0));
    update(t);
}

void ActionInstant::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    done_ = false;
}

void ActionInstant::step(float) {
    if (done_) return;
    done_ = true;
    update(1);
}

}  // namespace engine
