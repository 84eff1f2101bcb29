// Director: runs scenes, steps the frame (main-thread work, scheduler, actions, physics, scene
// changes, autorelease drain), and produces the frame's draw list. One per process.
//
// Frame order: drain the main-thread queue; scheduler (timers, updates); actions; physics; the
// pending scene change (requests made during the frame take effect here, at the frame boundary);
// transition; autorelease drain; draw list.
//
// A fade replace: at the boundary the old scene gets onExitTransitionDidStart and the new scene
// onEnter; the frame fades to black over the first half and back over the second; at the end the
// old scene gets onExit and cleanup, and the new one onEnterTransitionDidFinish. Touches are not
// delivered during a transition.
#pragma once

#include <engine/base/Color.h>
#include <engine/base/Geometry.h>
#include <engine/base/Ref.h>
#include <engine/scene/DrawList.h>

#include <cstdint>
#include <functional>
#include <string>

namespace engine {

class Scene;
class Scheduler;
class ActionManager;
class EventDispatcher;
class TextureCache;
class GLView;

class Director {
public:
    static Director* getInstance();
    /// Destroys the running scenes and every subsystem (tests start fresh with this).
    static void reset();

    // --- view and timing ----------------------------------------------------------------------
    GLView* getOpenGLView() const { return view_; }
    /// The Director owns the view from here on.
    void setOpenGLView(GLView* view);
    /// Seconds per frame (the game sets 1/30).
    void setAnimationInterval(double seconds);
    double getAnimationInterval() const { return interval_; }
    void setDisplayStats(bool on) { stats_ = on; }
    bool isDisplayStats() const { return stats_; }
    /// The design area (the view's design resolution; without a view the game's design size,
    /// GameInfo); the whole of it is visible under exact fit.
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const { return {}; }
    Size getWinSize() const { return getVisibleSize(); }

    // --- scenes -------------------------------------------------------------------------------
    /// Runs the first scene (no transition); takes effect at the next frame boundary.
    void runWithScene(Scene* scene);
    /// Replaces the running scene at the next frame boundary, at once.
    void replaceScene(Scene* scene);
    /// Replaces the running scene through a fade of `duration` s through `color` (at once, as
    /// replaceScene, when `scene` is the running scene itself).
    void replaceSceneWithFade(Scene* scene, float duration, Color3B color = Color3B::black());
    Scene* getRunningScene() const { return running_; }
    /// True while a fade is on.
    bool isInTransition() const { return transition_.active; }
    /// True once the running scene's entry transition has finished.
    bool isRunningSceneEntered() const;

    // --- frame loop ---------------------------------------------------------------------------
    /// One frame of the fixed interval.
    void mainLoop();
    /// Stops the frame loop (background): mainLoop does nothing until startAnimation.
    void stopAnimation() { animating_ = false; }
    void startAnimation() { animating_ = true; }
    bool isAnimating() const { return animating_; }
    /// Asks the application loop to end after this frame.
    void end() { ending_ = true; }
    /// Takes back an end() (the runner refuses exits during a monkey run).
    void cancelEnd() { ending_ = false; }
    bool isEnding() const { return ending_; }

    uint64_t getTotalFrames() const { return frames_; }
    /// How many scenes have become the running scene so far (tells one visit of a screen from the next).
    uint64_t getSceneCount() const { return sceneCount_; }
    /// Game time since launch in seconds (frames times the interval).
    double getGameTime() const { return gameTime_; }
    const DrawList& getDrawList() const { return drawList_; }
    /// Builds the draw list of the current state without stepping time.
    void buildDrawList();
    /// How long the last mainLoop spent building the draw list, in seconds.
    double lastDrawListSeconds() const { return drawListSeconds_; }
    /// Called after each frame's draw list is built (the renderer hooks in here).
    void setRenderHook(std::function<void(const DrawList&)> hook) { renderHook_ = std::move(hook); }
    /// Called at the end of every draw-list build, over everything (the fade too); null for none.
    void setOverlay(std::function<void(DrawList&)> overlay) { overlay_ = std::move(overlay); }

    Scheduler* getScheduler() const { return scheduler_; }
    ActionManager* getActionManager() const { return actions_; }
    EventDispatcher* getEventDispatcher() const { return dispatcher_; }
    TextureCache* getTextureCache() const { return textures_; }

private:
    Director();
    ~Director();
    void applyPendingScene();
    void finishTransition();
    void traceScene(Scene* s, const char* phase);

    GLView* view_ = nullptr;
    double interval_ = 1.0 / 60;
    bool stats_ = false;
    bool animating_ = true;
    bool ending_ = false;
    uint64_t frames_ = 0;
    double gameTime_ = 0;

    Scene* running_ = nullptr;  // retained
    Scene* next_ = nullptr;     // retained, waits for the frame boundary
    bool nextFade_ = false;
    float nextFadeDuration_ = 0;
    Color3B nextFadeColor_;
    bool runningEntered_ = false;
    uint64_t sceneCount_ = 0;
    struct Transition {
        bool active = false;
        Scene* out = nullptr;  // retained
        double elapsed = 0, duration = 0;
        Color3B color;
    } transition_;

    Scheduler* scheduler_;
    ActionManager* actions_;
    EventDispatcher* dispatcher_;
    TextureCache* textures_;
    DrawList drawList_;
    double drawListSeconds_ = 0;
    std::function<void(const DrawList&)> renderHook_;
    std::function<void(DrawList&)> overlay_;
};

}  // namespace engine
