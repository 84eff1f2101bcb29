// ActionTimeline: frame keeping, track evaluation and the trace of timeline calls.
//
// Sections: creation and queries - control - evaluation.
#include <engine/base/Log.h>
#include <engine/base/Trace.h>
#include <engine/layout/ActionTimeline.h>
#include <engine/scene/DrawList.h>
#include <engine/scene/Node.h>
#include <engine/scene/Sprite.h>

#include "layout/LayoutFile.h"

#include <algorithm>
#include <cmath>

namespace engine {

using layout::Interp;
using layout::Key;
using layout::Property;
using layout::Track;

namespace {
// Game frames of 1/30 s are not exact in float; without the slack 2 timeline frames a game frame
// would now and then come out as 1.9999.
constexpr double kFrameSlack = 1e-4;

float lerp(float a, float b, float t) { return a + (b - a) * t; }
// Rounds to nearest before narrowing. The clamp keeps a factor outside 0..1 from wrapping the
// byte: from 250 to 255 at 1.5 would be 258 and is cut to 255.
uint8_t lerpByte(uint8_t a, uint8_t b, float t) {
    return uint8_t(std::clamp(std::lround(lerp(float(a), float(b), t)), 0L, 255L));
}
}  // namespace

// --- creation and queries -----------------------------------------------------------------------

ActionTimeline* ActionTimeline::create(std::shared_ptr<const layout::TimelineData> data, const std::string& file) {
    return makeRef<ActionTimeline>(std::move(data), file);
}

// Fails only on null data. warned_ and keyed_ run parallel to the track list, and every track
// counts as keyed until play() narrows the choice.
bool ActionTimeline::init(std::shared_ptr<const layout::TimelineData> data, const std::string& file) {
    if (!data) return false;
    data_ = std::move(data);
    file_ = file;
    warned_.assign(data_->tracks.size(), false);
    keyed_.assign(data_->tracks.size(), true);
    // The length in seconds, so 60 frames at 30 per second give 2. A frame rate of 0 or less gives
    // 0 instead of a division by it.
    initWithDuration(data_->frameRate > 0 ? float(data_->duration) / data_->frameRate : 0.0f);
    return true;
}

ActionTimeline::~ActionTimeline() = default;

// The copy shares the read-only timeline data but starts afresh: the current animation, the frame
// and the call-back are not carried over.
ActionTimeline* ActionTimeline::clone() const { return create(data_, file_); }

bool ActionTimeline::hasAnimation(const std::string& name) const {
    int a, b;
    return getAnimationRange(name, a, b);
}

std::vector<std::string> ActionTimeline::getAnimationNames() const {
    std::vector<std::string> names;
    for (const layout::Animation& a : data_->animations) names.push_back(a.name);
    return names;
}

// Leaves `first` and `last` untouched when the name is unknown; among animations of the same name
// the first one wins.
bool ActionTimeline::getAnimationRange(const std::string& name, int& first, int& last) const {
    for (const layout::Animation& a : data_->animations) {
        if (a.name == name) {
            first = a.first;
            last = a.last;
            return true;
        }
    }
    return false;
}

float ActionTimeline::getFrameRate() const { return data_->frameRate; }
int ActionTimeline::getDuration() const { return data_->duration; }

// Reads the animation name and loop flag from the members, so play() has to set them before
// calling this. The line is written when `line` goes out of scope.
void ActionTimeline::trace(const char* op, int frame) {
    auto line = Trace::event("timeline");
    line.str("file", file_).str("node", target_ ? target_->getName() : std::string()).str("op", op);
    if (std::string(op) == "play")
        line.str("anim", animName_).boolean("loop", loop_);
    else
        line.integer("frame", frame);
}

// --- control ------------------------------------------------------------------------------------

void ActionTimeline::play(const std::string& name, bool loop) {
    // An unknown name only warns; whatever was playing carries on.
    int first = 0, last = 0;
    if (!getAnimationRange(name, first, last)) {
        warn("timeline \"%s\": no animation named \"%s\"", file_.c_str(), name.c_str());
        return;
    }
    animName_ = name;
    loop_ = loop;
    first_ = first;
    last_ = last;
    // Counts timeline frames since first_, not seconds, and keeps the fraction from step to step.
    played_ = 0;
    frame_ = first;
    playing_ = true;
    // Only the tracks this animation moves: a track whose keyframes all lie before or after it
    // belongs to other animations, and another instance playing one of those keeps it.
    for (std::size_t i = 0; i < data_->tracks.size(); ++i) {
        const std::vector<Key>& keys = data_->tracks[i].keys;
        // An overlap test that relies on keyframes being sorted by frame. For an animation over
        // 10..20, a track with keys from 0 to 10 takes part and one from 25 to 40 does not.
        keyed_[i] = !keys.empty() && keys.front().frame <= last && keys.back().frame >= first;
    }
    trace("play", frame_);
    // step() applies a pose only when the frame changes, so the first one has to be set here.
    // Without a target, startWithTarget() does it.
    if (target_) apply();
}

void ActionTimeline::gotoFrameAndPause(int frame) {
    playing_ = false;
    // There is no upper limit: past its last keyframe a track simply holds that keyframe's value.
    frame_ = std::max(frame, 0);
    std::fill(keyed_.begin(), keyed_.end(), true);  // a pose of the whole timeline
    trace("goto", frame_);
    if (target_) apply();
}

void ActionTimeline::pause() {
    playing_ = false;
    trace("pause", frame_);
}

void ActionTimeline::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Another target may lack other nodes, so each track may warn once again.
    std::fill(warned_.begin(), warned_.end(), false);
    apply();
}

void ActionTimeline::stop() { ActionInterval::stop(); }

void ActionTimeline::step(float dt) {
    if (!playing_ || !target_) return;
    // The negated comparison catches NaN as well as negative steps; both count as no time passing.
    if (!(dt >= 0) || !std::isfinite(dt)) dt = 0;
    // Counted in double and bounded by the animation's length before any conversion to int, so
    // no frame rate or step can overflow the frame arithmetic.
    const double length = double(last_) - double(first_) + 1;
    // At 60 timeline frames per second, a game frame of 1/30 s adds about 2.
    played_ += double(dt) * double(data_->frameRate);
    if (!std::isfinite(played_) || played_ < 0) played_ = 0;  // a frame rate made in code may be anything
    int frame;
    bool reachedEnd = false;
    double advanced = std::floor(played_ + kFrameSlack);
    if (loop_) {
        // The modulo copes with steps longer than a whole loop. With a length of 10, 12 frames
        // advanced become 2, and the frame is first_ + 2. Reducing played_ too keeps it small, so
        // the fraction does not lose precision over a long loop.
        if (advanced >= length) {
            played_ = std::fmod(played_, length);
            advanced = std::fmod(advanced, length);
        }
        frame = first_ + int(advanced);
    } else {
        // The end is reached as soon as the last frame is shown, not after that frame's own time
        // has passed.
        played_ = std::min(played_, length);
        frame = int(std::min(double(first_) + advanced, double(last_)));
        reachedEnd = frame >= last_;
    }
    if (frame != frame_) {
        frame_ = frame;
        apply();
    }
    if (reachedEnd) {
        // Cleared ahead of the call-back so that a play() made inside it stays in effect. The new
        // pose has been applied by then as well.
        playing_ = false;
        if (lastFrameCallback_) {
            auto fn = lastFrameCallback_;  // the call-back may replace itself
            fn();
        }
    }
}

// --- evaluation ---------------------------------------------------------------------------------

Node* ActionTimeline::resolve(std::size_t index) {
    // Follows the names one level at a time from the target; a track without segments means the
    // target itself. The lookup is repeated on each apply(), so nodes added or replaced during
    // playback are found.
    const Track& track = data_->tracks[index];
    Node* n = target_;
    for (const std::string& name : track.segments) {
        n = n->getChildByName(name);
        if (!n) break;
    }
    // The flag limits this to one warning per track until startWithTarget() clears it.
    if (!n && !warned_[index]) {
        warned_[index] = true;
        warn("timeline \"%s\": no node \"%s\" below \"%s\" for its %s track", file_.c_str(), track.path.c_str(),
             target_->getName().c_str(), layout::propertyName(track.property));
    }
    return n;
}

void ActionTimeline::apply() {
    if (!target_) return;
    RefPtr<Node> keep(target_);  // a sprite change must not free the tree under us
    for (std::size_t i = 0; i < data_->tracks.size(); ++i) {
        if (!keyed_[i]) continue;
        const Track& track = data_->tracks[i];
        Node* node = resolve(i);
        if (!node) continue;

        // The keyframe at or before the frame, and the one after it.
        auto after = std::upper_bound(track.keys.begin(), track.keys.end(), frame_,
                                      [](int f, const Key& k) { return f < k.frame; });
        const Key* from;
        const Key* to = nullptr;
        float t = 0;
        // Before its first keyframe a track takes that keyframe's value. `after` is the first key
        // beyond the current frame: with keys at 0, 10 and 20, frame 10 gives 20 as `after` and 10
        // as `from`.
        if (after == track.keys.begin()) {
            from = &track.keys.front();
        } else {
            from = &*(after - 1);
            if (after != track.keys.end()) {
                to = &*after;
                // The earlier key decides the easing. Between keys 10 and 20, frame 15 gives 0.5
                // before easing. `to` lies beyond the current frame and `from` does not, so the
                // divisor is at least 1.
                t = layout::ease(from->interp, float(frame_ - from->frame) / float(to->frame - from->frame));
            }
        }
        if (!to) {
            // Using the same key at both ends makes the blends below return its value unchanged.
            to = from;
            t = 0;
        }

        switch (track.property) {
            case Property::Position:
                node->setPosition(lerp(from->x, to->x, t), lerp(from->y, to->y, t));
                break;
            case Property::Scale:
                node->setScaleX(lerp(from->x, to->x, t));
                node->setScaleY(lerp(from->y, to->y, t));
                break;
            case Property::Rotation:
                node->setRotation(lerp(from->value, to->value, t));
                break;
            case Property::Opacity:
                node->setOpacity(uint8_t(std::clamp(std::lround(lerp(from->value, to->value, t)), 0L, 255L)));
                break;
            case Property::Color:
                node->setColor({lerpByte(from->color.r, to->color.r, t), lerpByte(from->color.g, to->color.g, t),
                                lerpByte(from->color.b, to->color.b, t)});
                break;
            case Property::Visible:
                // Visibility, z-order and image cannot be blended: they hold the earlier key's
                // value until the next key is reached.
                node->setVisible(from->visible);
                break;
            case Property::LocalZ:
                node->setLocalZOrder(int(std::lround(from->value)));
                break;
            case Property::Image: {
                auto* sprite = dynamic_cast<Sprite*>(node);
                if (!sprite) {
                    if (!warned_[i]) {
                        warned_[i] = true;
                        warn("timeline \"%s\": node \"%s\" is not a sprite; its Image track is skipped", file_.c_str(),
                             track.path.c_str());
                    }
                    break;
                }
                // Setting the same image again would look the file up every frame.
                if (sprite->getFileName() != from->image) sprite->setTexture(from->image);
                break;
            }
        }
    }
}

}  // namespace engine
