// Sequence, Spawn, Repeat and RepeatForever: the actions that drive other actions.
//
// Each composite maps its own time onto its children and checks its target after every child
// call: a call-back may stop the composite (stopAllActions, removing or destroying the node), and
// then the walk ends at once.
//
// Sections: Sequence - Spawn - Repeat - RepeatForever.
#include <engine/actions/Actions.h>
#include <engine/base/Log.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr double kEps = kActionTimeEpsilon;

// Children as retained slots, null entries dropped with a warning naming their place.
template <class Slot>
std::vector<Slot> slotsOf(const std::vector<FiniteTimeAction*>& actions, const char* what) {
    std::vector<Slot> out;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        if (!actions[i]) {
            warn("%s: action %zu of %zu is null; skipped", what, i + 1, actions.size());
            continue;
        }
        Slot s;
        s.action = RefPtr<FiniteTimeAction>(actions[i]);
        s.duration = actions[i]->getDuration();
        out.push_back(std::move(s));
    }
    return out;
}
}  // namespace

// --- Sequence -----------------------------------------------------------------------------------

Sequence* Sequence::create(std::vector<FiniteTimeAction*> actions) { return makeRef<Sequence>(std::move(actions)); }

bool Sequence::init(std::vector<FiniteTimeAction*> actions) {
    slots_ = slotsOf<Slot>(actions, "sequence");
    double t = 0;
    for (Slot& s : slots_) {
        s.start = t;
        t += s.duration;
    }
    return initWithDuration(float(t));
}

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    for (Slot& s : slots_) {
        s.started = false;
        s.last = -1;
    }
    current_ = 0;
}

void Sequence::stop() {
    for (Slot& s : slots_) {
        if (s.started) s.action->stop();
        s.started = false;
    }
    ActionInterval::stop();
}

void Sequence::step(float dt) {
    elapsed_ += std::max(dt, 0.0f);
    advanceTo(std::min(elapsed_, double(duration_)));
}

void Sequence::update(float t) { advanceTo(double(t) * duration_); }

void Sequence::advanceTo(double time) {
    if (!target_ || slots_.empty()) return;
    time = std::clamp(time, 0.0, double(duration_));
    // Going back (an ease that turns round): undo the children that start after `time`.
    while (current_ > 0 && slots_[current_].start > time + kEps) {
        Slot& s = slots_[current_];
        if (s.started && s.duration > kEps && s.last != 0) {
            s.last = 0;
            s.action->update(0);
            if (!target_) return;
        }
        --current_;
    }
    for (std::size_t i = current_; i < slots_.size(); ++i) {
        Slot& s = slots_[i];
        if (i > current_ && s.start > time + kEps) break;
        current_ = i;
        if (!s.started) {
            s.started = true;
            s.action->startWithTarget(target_);
        }
        float local = 1;
        if (s.duration > kEps && time < s.start + s.duration - kEps)
            local = float(std::max(0.0, (time - s.start) / s.duration));
        // A zero-length child runs once per round, however often the time passes it.
        bool zeroLength = s.duration <= kEps;
        if (local != s.last && !(zeroLength && s.last == 1)) {
            s.last = local;
            s.action->update(local);
            if (!target_) return;
        }
        if (local < 1) break;
    }
}

Sequence* Sequence::clone() const {
    std::vector<FiniteTimeAction*> copies;
    for (const Slot& s : slots_) copies.push_back(s.action->clone());
    return Sequence::create(std::move(copies));
}

// --- Spawn --------------------------------------------------------------------------------------

Spawn* Spawn::create(std::vector<FiniteTimeAction*> actions) { return makeRef<Spawn>(std::move(actions)); }

bool Spawn::init(std::vector<FiniteTimeAction*> actions) {
    slots_ = slotsOf<Slot>(actions, "spawn");
    double longest = 0;
    for (const Slot& s : slots_) longest = std::max(longest, s.duration);
    return initWithDuration(float(longest));
}

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    for (Slot& s : slots_) s.last = -1;
    started_ = false;
}

void Spawn::stop() {
    if (started_)
        for (Slot& s : slots_) s.action->stop();
    started_ = false;
    ActionInterval::stop();
}

void Spawn::step(float dt) {
    elapsed_ += std::max(dt, 0.0f);
    advanceTo(std::min(elapsed_, double(duration_)));
}

void Spawn::update(float t) { advanceTo(double(t) * duration_); }

void Spawn::advanceTo(double time) {
    if (!target_) return;
    if (!started_) {
        started_ = true;
        for (Slot& s : slots_) s.action->startWithTarget(target_);
    }
    time = std::clamp(time, 0.0, double(duration_));
    for (Slot& s : slots_) {
        float local = 1;
        if (s.duration > kEps && time < s.duration - kEps) local = float(time / s.duration);
        bool zeroLength = s.duration <= kEps;
        if (local == s.last || (zeroLength && s.last == 1)) continue;
        s.last = local;
        s.action->update(local);
        if (!target_) return;
    }
}

Spawn* Spawn::clone() const {
    std::vector<FiniteTimeAction*> copies;
    for (const Slot& s : slots_) copies.push_back(s.action->clone());
    return Spawn::create(std::move(copies));
}

// --- Repeat -------------------------------------------------------------------------------------

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) { return makeRef<Repeat>(action, times); }

bool Repeat::init(FiniteTimeAction* action, unsigned times) {
    if (!action) {
        warn("repeat: the action to repeat is null");
        return false;
    }
    inner_ = RefPtr<FiniteTimeAction>(action);
    times_ = times;
    return initWithDuration(float(double(action->getDuration()) * times));
}

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    round_ = 0;
    innerStarted_ = false;
}

void Repeat::stop() {
    if (innerStarted_) inner_->stop();
    innerStarted_ = false;
    ActionInterval::stop();
}

void Repeat::step(float dt) {
    elapsed_ += std::max(dt, 0.0f);
    advanceTo(std::min(elapsed_, double(duration_)));
}

void Repeat::update(float t) { advanceTo(double(t) * duration_); }

void Repeat::startInner() {
    if (innerStarted_) return;
    innerStarted_ = true;
    inner_->startWithTarget(target_);
}

void Repeat::advanceTo(double time) {
    if (!target_ || times_ == 0) return;
    const double d = inner_->getDuration();
    // Finishes the running round and opens the next; false when a call-back stopped us.
    auto finishRound = [this] {
        startInner();
        inner_->update(1);
        if (!target_) return false;
        inner_->stop();
        innerStarted_ = false;
        ++round_;
        return true;
    };
    if (d <= kEps) {
        // Zero-length rounds all happen in the step that reaches them (a finite number).
        while (round_ < times_)
            if (!finishRound()) return;
        return;
    }
    time = std::clamp(time, 0.0, double(duration_));
    unsigned r = unsigned(std::min<double>(times_ - 1, std::floor((time + kEps) / d)));
    float local = 1;
    if (time < (r + 1) * d - kEps) local = float(std::max(0.0, (time - r * d) / d));
    if (r < round_) {
        // Going back (an ease that turns round): that round starts again.
        if (innerStarted_) inner_->stop();
        innerStarted_ = false;
        round_ = r;
    }
    while (round_ < r)
        if (!finishRound()) return;
    startInner();
    inner_->update(local);
}

Repeat* Repeat::clone() const { return Repeat::create(inner_->clone(), times_); }

// --- RepeatForever ------------------------------------------------------------------------------

RepeatForever* RepeatForever::create(ActionInterval* action) { return makeRef<RepeatForever>(action); }

bool RepeatForever::init(ActionInterval* action) {
    if (!action) {
        warn("repeatForever: the action to repeat is null");
        return false;
    }
    inner_ = RefPtr<ActionInterval>(action);
    return true;
}

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    inner_->startWithTarget(target);
}

void RepeatForever::stop() {
    inner_->stop();
    Action::stop();
}

void RepeatForever::step(float dt) {
    if (!target_) return;
    const double d = inner_->getDuration();
    inner_->step(dt);
    if (!target_) return;
    if (d <= kEps) {
        // Zero-length content: once per frame, never in a loop.
        inner_->stop();
        inner_->startWithTarget(target_);
        return;
    }
    for (unsigned rounds = 0; inner_->isDone() && rounds < kMaxRoundsPerStep; ++rounds) {
        double leftover = inner_->getElapsed() - d;
        if (leftover < kEps) leftover = 0;  // rounding of the frame interval, not time
        inner_->stop();
        inner_->startWithTarget(target_);
        // Even with no time left the next round begins now, so its leading call-backs run in
        // the step that reaches them.
        inner_->step(float(leftover));
        if (!target_) return;
    }
}

RepeatForever* RepeatForever::clone() const {
    return RepeatForever::create(static_cast<ActionInterval*>(inner_->clone()));
}

}  // namespace engine
