// Animate (image frames on a Sprite) and ProgressTo (a ProgressTimer's percentage).
#include <engine/actions/Actions.h>
#include <engine/base/Log.h>
#include <engine/scene/Sprite.h>
#include <engine/ui/ProgressTimer.h>

#include <algorithm>
#include <cmath>

namespace engine {

// --- Animate ------------------------------------------------------------------------------------

Animate* Animate::create(std::vector<std::string> imageFiles, float frameDelay) {
    return makeRef<Animate>(std::move(imageFiles), frameDelay);
}

bool Animate::init(std::vector<std::string> imageFiles, float frameDelay) {
    frames_ = std::move(imageFiles);
    // A negative delay counts as 0, which makes the whole action zero-length.
    delay_ = std::max(frameDelay, 0.0f);
    return initWithDuration(frames_.empty() ? 0.0f : float(double(delay_) * frames_.size()));
}

void Animate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    sprite_ = dynamic_cast<Sprite*>(target);
    // No frame has index -1, so the first update sets a texture even for frame 0.
    shown_ = -1;
    if (!sprite_ && !frames_.empty() && !warned_) {
        warned_ = true;
        warn("animate: node \"%s\" is not a sprite; frames from \"%s\" not shown", target->getName().c_str(),
             frames_.front().c_str());
    }
}

void Animate::update(float t) {
    if (!sprite_ || !target_ || frames_.empty()) return;
    const long n = long(frames_.size());
    // The last frame is the default: it stays up at the end, and a zero delay never reaches the
    // division below.
    long index = n - 1;
    if (t < 1 && delay_ > 0) {
        // Frame i shows from i * delay on; the tolerance keeps float rounding on the right frame.
        double time = double(t) * duration_;
        // With 4 frames of 0.1 s, t = 0.5 gives 0.2 s and so index 2, the third frame.
        index = std::clamp(long(std::floor((time + kActionTimeEpsilon) / delay_)), 0L, n - 1);
    }
    if (index == shown_) return;
    shown_ = index;
    sprite_->setTexture(frames_[std::size_t(index)]);
}

Animate* Animate::clone() const { return Animate::create(frames_, delay_); }

// --- ProgressTo ---------------------------------------------------------------------------------

ProgressTo* ProgressTo::create(float duration, float percent) { return makeRef<ProgressTo>(duration, percent); }

bool ProgressTo::init(float duration, float percent) {
    // NaN is caught first because clamping would not replace it.
    to_ = std::isnan(percent) ? 0.0f : std::clamp(percent, 0.0f, 100.0f);
    return initWithDuration(duration);
}

void ProgressTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    timer_ = dynamic_cast<ProgressTimer*>(target);
    // Read afresh at every start, so a second round begins at to_ and shows no movement unless the
    // bar was reset in between.
    from_ = timer_ ? timer_->getPercentage() : 0;
    if (!timer_ && !warned_) {
        // Set once per action object, so repeated starts do not repeat the warning.
        warned_ = true;
        warn("progressTo: node \"%s\" is not a ProgressTimer", target->getName().c_str());
    }
}

void ProgressTo::update(float t) {
    if (!timer_ || !target_) return;
    // The end value is set exactly, free of rounding. From 20 to 80, t = 0.25 gives 35.
    timer_->setPercentage(t >= 1 ? to_ : from_ + (to_ - from_) * t);
}

ProgressTo* ProgressTo::clone() const { return ProgressTo::create(duration_, to_); }

}  // namespace engine
