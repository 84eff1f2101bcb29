// The monkey: random taps, short drags and back keys over whatever screen is running.
//
// Its generator is splitmix64 with integer-only range mapping, so a seed gives the same events on
// every machine and library (unlike rand() or the standard distributions). One input event per
// frame, like a script; a random pause of 0 to 9 frames before each action.
#include <engine/events/InputRouter.h>
#include <engine/qa/ScriptDriver.h>
#include <engine/scene/Director.h>
#include <engine/scene/Layer.h>

#include <algorithm>
#include <cstdio>

namespace engine::qa {

Monkey::Monkey(int actions, uint64_t seed) : actions_(actions), state_(seed) {}

uint64_t Monkey::next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

uint64_t Monkey::below(uint64_t n) {
    if (n == 0) return 0;
    // Rejection keeps the range exactly uniform.
    uint64_t limit = UINT64_MAX - UINT64_MAX % n;
    uint64_t v;
    do v = next();
    while (v >= limit);
    return v % n;
}

float Monkey::coordinate(float max) {
    int m = std::max(1, int(max));
    return float(below(uint64_t(m)));
}

void Monkey::plan() {
    using K = Event::Kind;
    queue_.clear();
    cursor_ = 0;
    for (uint64_t p = below(10); p > 0; --p) queue_.push_back({K::Pause, {}});
    Size area = Director::getInstance()->getVisibleSize();
    Vec2 at(coordinate(area.width), coordinate(area.height));
    uint64_t roll = below(20);
    if (roll == 0) {
        queue_.push_back({K::Back, {}});
    } else if (roll < 12) {
        queue_.push_back({K::Began, at});
        queue_.push_back({K::Ended, at});
    } else {
        // A short drag: up to 150 design units each way, 2 to 6 moves, kept on the screen.
        Vec2 to(std::clamp(at.x + float(below(301)) - 150.0f, 0.0f, area.width - 1),
                std::clamp(at.y + float(below(301)) - 150.0f, 0.0f, area.height - 1));
        int moves = 2 + int(below(5));
        queue_.push_back({K::Began, at});
        for (int i = 1; i <= moves; ++i) queue_.push_back({K::Moved, at + (to - at) * (float(i) / float(moves))});
        queue_.push_back({K::Ended, to});
    }
}

std::string Monkey::summary() const {
    std::string names;
    for (const std::string& n : screens_) names += (names.empty() ? "" : ", ") + n;
    Director* d = Director::getInstance();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", double(d->getTotalFrames()) * d->getAnimationInterval());
    return "monkey: " + std::to_string(done_) + " actions (" + std::to_string(events_) + " input events), " +
           std::to_string(screens_.size()) + (screens_.size() == 1 ? " screen" : " screens") + " (" + names + "), " +
           seconds + " s of game time";
}

DriverStatus Monkey::step() {
    using K = Event::Kind;
    if (Scene* s = Director::getInstance()->getRunningScene()) {
        const std::string& name = s->getScreenName();
        if (std::find(screens_.begin(), screens_.end(), name) == screens_.end()) screens_.push_back(name);
    }
    if (cursor_ >= queue_.size()) {
        if (done_ >= actions_) return DriverStatus::Finished;
        plan();
        ++done_;
    }
    const Event& e = queue_[cursor_++];
    if (e.kind != K::Pause) ++events_;
    switch (e.kind) {
        case K::Pause:
            break;
        case K::Began:
            InputRouter::touchAtDesign(TouchPhase::Began, 0, e.at);
            break;
        case K::Moved:
            InputRouter::touchAtDesign(TouchPhase::Moved, 0, e.at);
            break;
        case K::Ended:
            InputRouter::touchAtDesign(TouchPhase::Ended, 0, e.at);
            break;
        case K::Back:
            InputRouter::keyReleased("back");
            break;
    }
    return DriverStatus::Running;
}

}  // namespace engine::qa
