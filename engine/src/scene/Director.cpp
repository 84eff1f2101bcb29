/*
 * Runs the game one frame at a time and changes scenes between updates and drawing. A request only
 * fills next_; mainLoop picks it up through applyPendingScene after queued work, timers, actions
 * and physics have run, so a callback that asks for a new scene still finishes in the old one.
 * During a fade the old scene waits in transition_.out until finishTransition lets it go. Each
 * scene slot owns one reference, which moves along with the pointer from next_ to running_ to
 * transition_.out.
 */
#include <engine/actions/Action.h>
#include <engine/actions/ActionManager.h>
#include <engine/base/GameInfo.h>
#include <engine/base/MainThreadQueue.h>
#include <engine/base/Trace.h>
#include <engine/events/EventDispatcher.h>
#include <engine/scene/Director.h>
#include <engine/scene/GLView.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Scheduler.h>
#include <engine/scene/Texture.h>

#include <algorithm>
#include <chrono>

namespace engine {

Director* Director::getInstance() {
    static Director* d = [] {
        auto* dir = new Director();
        // The clocks capture dir because d is not yet set while this initialiser runs.
        Trace::setClock([dir] { return dir->gameTime_; }, [dir] { return dir->frames_; });
        return dir;
    }();
    return d;
}

Director::Director()
    : scheduler_(new Scheduler()),
      actions_(new ActionManager()),
      dispatcher_(new EventDispatcher()),
      textures_(new TextureCache()) {}

Director::~Director() = default;

void Director::reset() {
    Director* d = getInstance();
    for (Scene** s : {&d->running_, &d->next_, &d->transition_.out}) {
        if (*s) {
            // The slot is emptied before the handlers run, so they do not find the dying scene
            // through the director. A scene still waiting in next_ was not entered through it,
            // hence the isRunning check.
            Scene* scene = *s;
            *s = nullptr;
            if (scene->isRunning()) scene->onExit();
            scene->cleanup();
            scene->release();
        }
    }
    d->transition_ = {};
    AutoreleasePool::drain();
    d->dispatcher_->removeAllListeners();
    d->textures_->removeAllTextures();
    d->renderHook_ = nullptr;
    delete d->view_;
    d->view_ = nullptr;
    d->interval_ = 1.0 / 60;
    d->stats_ = false;
    d->animating_ = true;
    d->ending_ = false;
    d->frames_ = 0;
    d->gameTime_ = 0;
    d->runningEntered_ = false;
    d->drawList_.clear();
}

// Takes ownership of the view. Setting the current view again must return early, or it would be
// deleted and then kept.
void Director::setOpenGLView(GLView* view) {
    if (view_ == view) return;
    delete view_;
    view_ = view;
}

void Director::setAnimationInterval(double seconds) { interval_ = seconds; }

Size Director::getVisibleSize() const { return view_ ? view_->getDesignResolutionSize() : gameInfo().designSize; }

// running_ already points to the incoming scene while a fade plays, so the pointer alone does not
// tell that the scene has fully entered.
bool Director::isRunningSceneEntered() const { return running_ && runningEntered_ && !transition_.active; }

void Director::traceScene(Scene* s, const char* phase) {
    Trace::event("scene").str("name", s->getScreenName()).str("phase", phase);
}

void Director::runWithScene(Scene* scene) { replaceScene(scene); }

// The last request before the switch wins. Retaining comes before releasing, so asking twice for
// the same scene cannot destroy it in between.
void Director::replaceScene(Scene* scene) {
    if (!scene) return;
    scene->retain();
    if (next_) next_->release();
    next_ = scene;
    nextFade_ = false;
    traceScene(scene, "run");
}

void Director::replaceSceneWithFade(Scene* scene, float duration, Color3B color) {
    if (!scene) return;
    scene->retain();
    if (next_) next_->release();
    next_ = scene;
    // A zero or negative duration becomes a plain switch, which also keeps buildDrawList from
    // dividing by a zero half.
    nextFade_ = duration > 0;
    nextFadeDuration_ = duration;
    nextFadeColor_ = color;
    traceScene(scene, "run");
}

void Director::applyPendingScene() {
    if (!next_) return;
    // A fade still under way is completed first; otherwise its outgoing scene would be overwritten
    // in transition_.out without exit or release.
    if (transition_.active) finishTransition();
    Scene* incoming = next_;
    // Emptied before any handler runs, so a scene requested from onEnter is kept for the next
    // frame.
    next_ = nullptr;
    Scene* outgoing = running_;
    running_ = incoming;  // the reference of next_ moves here
    ++sceneCount_;
    runningEntered_ = false;
    // A fade from a scene to itself would end by exiting the scene it shows; it is replaced at
    // once instead, as replaceScene does.
    if (nextFade_ && outgoing && outgoing != incoming) {
        transition_.active = true;
        transition_.out = outgoing;
        transition_.elapsed = 0;
        transition_.duration = nextFadeDuration_;
        transition_.color = nextFadeColor_;
        // The outgoing scene is only told that its exit begins. It stays running, physics
        // included, until finishTransition.
        outgoing->onExitTransitionDidStart();
        incoming->onEnter();
        return;
    }
    if (outgoing) {
        outgoing->onExitTransitionDidStart();
        outgoing->onExit();
        outgoing->cleanup();
        outgoing->release();
    }
    incoming->onEnter();
    incoming->onEnterTransitionDidFinish();
    runningEntered_ = true;
}

void Director::finishTransition() {
    Scene* out = transition_.out;
    // Cleared before the handlers run, so they see no active fade and a nested call has nothing
    // left to finish.
    transition_ = {};
    if (out) {
        out->onExit();
        out->cleanup();
        out->release();
    }
    if (running_) {
        running_->onEnterTransitionDidFinish();
        runningEntered_ = true;
    }
}

void Director::mainLoop() {
    if (!animating_) return;
    // The step is the fixed interval_, not measured time: at 1/60, sixty calls make one second of
    // game time however long they took.
    float dt = float(interval_);
    ++frames_;
    gameTime_ += double(dt);
    actions_->beginFrame();

    MainThreadQueue::drain();
    scheduler_->update(dt);
    actions_->update(dt);
    if (running_) running_->stepPhysics(dt);
    if (transition_.out) transition_.out->stepPhysics(dt);

    if (transition_.active) {
        transition_.elapsed += dt;
        // The same tolerance as actions, so a 0.5 s fade at 30 fps ends on frame 15, not 16.
        if (transition_.elapsed >= transition_.duration - kActionTimeEpsilon) finishTransition();
    }
    // Comes after the fade has advanced, so a new fade is first drawn at elapsed 0, with the old
    // scene uncovered.
    applyPendingScene();
    AutoreleasePool::drain();
    auto built = std::chrono::steady_clock::now();
    buildDrawList();
    drawListSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - built).count();
    if (renderHook_) renderHook_(drawList_);
}

// The first half of a fade darkens the old scene towards the fade colour, the second half uncovers
// the new one. With a duration of 0.5, elapsed 0.1 shows the old scene at fade 0.1 / 0.25 = 0.4,
// and elapsed 0.4 shows the new one at 1 - 0.15 / 0.25 = 0.4.
void Director::buildDrawList() {
    drawList_.clear();
    Scene* shown = running_;
    float fade = 0;
    if (transition_.active) {
        double half = transition_.duration / 2;
        if (transition_.elapsed < half) {
            shown = transition_.out;
            fade = float(transition_.elapsed / half);
        } else {
            fade = float(1.0 - (transition_.elapsed - half) / half);
        }
    }
    if (shown) shown->visit(drawList_, AffineTransform::identity(), 255, Color3B::white(), false, false);
    drawList_.sortByGlobalZ();
    // Added after sorting, so the cover lies over the whole scene whatever its global z; the
    // overlay comes later still.
    if (transition_.active) {
        DrawCommand c;
        Size s = getVisibleSize();
        c.width = s.width;
        c.height = s.height;
        c.color = {transition_.color.r, transition_.color.g, transition_.color.b,
                   uint8_t(std::clamp(fade, 0.0f, 1.0f) * 255)};
        drawList_.add(c);
    }
    if (overlay_) overlay_(drawList_);
}

}  // namespace engine
