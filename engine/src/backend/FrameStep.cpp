/*
 * Drives the application one frame at a time: launch starts it, each step runs a frame, and finish
 * records the exit code. A step takes input, calls the optional hook, runs the director's main
 * loop, has the backend show the result, and then checks the limits. It returns no value while the
 * run should go on, and an exit code once it should end.
 */
#include <engine/backend/Backend.h>
#include <engine/backend/FrameStep.h>
#include <engine/base/Log.h>
#include <engine/base/Trace.h>
#include <engine/platform/Application.h>
#include <engine/scene/Director.h>
#include <engine/scene/GLView.h>
#include <engine/scene/Layer.h>

#include <algorithm>
#include <chrono>

namespace engine {

namespace {
using Clock = std::chrono::steady_clock;
double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}
}  // namespace

FrameStep::FrameStep(Backend& backend, FrameLimits limits, std::function<FrameHookResult()> perFrame)
    : backend_(backend), limits_(limits), perFrame_(std::move(perFrame)) {}

bool FrameStep::launch(Application& app, const std::string& viewName, bool attrsAsked) {
    Director* d = Director::getInstance();
    if (!attrsAsked) app.initGLContextAttrs();
    if (!app.applicationDidFinishLaunching()) {
        warn("the application did not launch");
        Trace::event("app").str("op", "exit").integer("code", kExitLaunchFailed);
        return false;
    }
    Trace::event("app").str("op", "launch");
    // The application may have set its own view while launching; this one is the fallback.
    if (!d->getOpenGLView()) {
        d->setOpenGLView(new GLView(viewName));  // of the game's design size
    }
    return true;
}

std::optional<int> FrameStep::step() {
    Director* d = Director::getInstance();
    // Stopping here or in the hook leaves the frame unrun and uncounted.
    if (!backend_.deliverInput()) return kExitStopped;
    if (perFrame_) {
        FrameHookResult r = perFrame_();
        if (r == FrameHookResult::Stop) return kExitStopped;
        if (r == FrameHookResult::Fail) return kExitHookFailed;
    }
    // While in the background mainLoop does nothing and the draw list is last frame's, whose
    // texture pointers may have gone stale: the backend shows the last frame as it was drawn.
    bool stepping = d->isAnimating();
    // Taken before mainLoop, which may switch scenes; sample only compares this pointer and never
    // reads through it.
    Scene* before = d->getRunningScene();
    auto t0 = Clock::now();
    d->mainLoop();
    auto t1 = Clock::now();
    backend_.showFrame(stepping ? &d->getDrawList() : nullptr);
    if (limits_.stats && stepping) sample(before, msBetween(t0, t1), msBetween(t1, Clock::now()));

    ++frames_;
    // Adds the nominal interval, not measured time: at 1/60 a limit of 1 second is reached after
    // 60 frames, however long they took.
    seconds_ += d->getAnimationInterval();
    // Must come before the check below, which asks isEnding again; the frame and time limits still
    // apply.
    if (d->isEnding() && limits_.refuseExit) {
        Trace::event("app").str("op", "exit-refused").integer("code", kExitStopped);
        d->cancelEnd();
    }
    // A negative limit means none. The frame is already counted, so maxFrames 0 still runs one;
    // the small tolerance absorbs rounding in the summed seconds.
    if (d->isEnding() || (limits_.maxFrames >= 0 && frames_ >= limits_.maxFrames) ||
        (limits_.maxSeconds >= 0 && seconds_ >= limits_.maxSeconds - 1e-9))
        return kExitStopped;
    return std::nullopt;
}

void FrameStep::sample(Scene* sceneBefore, double mainLoopMs, double showMs) {
    Director* d = Director::getInstance();
    FrameSample s;
    s.frame = d->getTotalFrames();
    Scene* now = d->getRunningScene();
    s.scene = now ? now->getScreenName() : "(none)";
    s.sceneChanged = now != sceneBefore;
    s.drawListMs = d->lastDrawListSeconds() * 1e3;
    // A 5 ms main loop with 2 ms of draw list gives 3 ms of update; the clamp keeps separately
    // taken timings from giving a negative.
    s.updateMs = std::max(0.0, mainLoopMs - s.drawListMs);
    s.renderMs = showMs;
    RenderFrameStats r = backend_.lastFrameStats();
    s.drawn = r.drawn;
    s.uploads = r.uploads;
    s.decodeWaitMs = r.decodeWaitMs;
    s.captures = r.captures;
    stats_.add(std::move(s));
}

int FrameStep::finish(int code, const std::string& signal) {
    if (!signal.empty())
        Trace::event("app").str("op", "exit").integer("code", code).str("signal", signal);
    else
        Trace::event("app").str("op", "exit").integer("code", code);
    return code;
}

}  // namespace engine
