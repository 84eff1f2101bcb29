// FrameStep: one frame of a run, as a backend calls it. It launches the application, and then each
// step() is one frame: the backend's input, the per-frame hook (the QA driver injects its input
// there), one Director frame (main-thread queue, timers, actions, physics, scene change, draw list),
// the backend shows the frame, then the run's limits. A step never sleeps or waits on another
// thread; keeping the frame interval is the backend's business (the desktop loop sleeps, a browser
// is called back by the display).
//
// Traces `app` launch and exit; counts frames and game time (frames spent in the background count
// too, so a run sent there still ends); refuses exits in a run that asks so (a monkey run).
#pragma once

#include <engine/platform/FrameStats.h>

#include <functional>
#include <optional>
#include <string>

namespace engine {

class Application;
class Backend;
class Scene;

enum class FrameHookResult { Continue, Stop, Fail };

/// How a run ends (besides the Director ending it and the user closing the game).
struct FrameLimits {
    /// Stop after this many frames (-1: no limit).
    long maxFrames = -1;
    /// Stop after this much game time in seconds (-1: no limit).
    double maxSeconds = -1;
    /// Exits the game asks for (Director::end) are traced and refused.
    bool refuseExit = false;
    /// Keep frame statistics (stats()).
    bool stats = false;
};

class FrameStep {
public:
    static constexpr int kExitStopped = 0;
    static constexpr int kExitLaunchFailed = 1;
    static constexpr int kExitHookFailed = 3;

    /// `backend` and the hook must outlive the FrameStep.
    FrameStep(Backend& backend, FrameLimits limits, std::function<FrameHookResult()> perFrame = {});

    /// Asks `app` for its surface format (unless `attrsAsked`), launches it and traces `app`
    /// launch. Gives the Director a view named `viewName` when the application made none. False
    /// (and `app` exit with status 1 traced) when the application did not launch.
    bool launch(Application& app, const std::string& viewName, bool attrsAsked);
    /// One frame. The run's exit status once it is over: 0 when the user closed the game, the
    /// hook said Stop, the Director ended or a limit was reached; 3 when the hook said Fail.
    std::optional<int> step();
    /// Traces `app` exit with `code` (and `signal`, the name of the signal that ended the run,
    /// when not empty); returns `code`.
    int finish(int code, const std::string& signal = {});

    /// The statistics kept so far; null unless FrameLimits::stats.
    const FrameStats* stats() const { return limits_.stats ? &stats_ : nullptr; }
    long frames() const { return frames_; }

private:
    void sample(Scene* sceneBefore, double mainLoopMs, double showMs);

    Backend& backend_;
    FrameLimits limits_;
    std::function<FrameHookResult()> perFrame_;
    FrameStats stats_;
    long frames_ = 0;
    double seconds_ = 0;
};

}  // namespace engine
