// Runner: the SDL backend's application. It opens the window (or the offscreen surface, or the
// browser's canvas) and the audio backend, launches the application, and then runs frames through
// FrameStep: SDL input to the InputRouter, the caller's per-frame hook (QA scripts inject input
// there), one Director frame, render and present; between frames the platform's loop keeps the
// interval (the desktop sleeps, the browser waits for the page's next animation frame).
#pragma once

#include <engine/backend/FrameStep.h>
#include <engine/base/Geometry.h>

#include <functional>
#include <memory>
#include <string>

namespace engine {

class Application;
class Renderer;

struct RunOptions {
    /// Hidden offscreen window, silent audio.
    bool headless = false;
    /// Do not sleep between frames. Headless, frames are then only drawn when something reads them
    /// (a screen capture, a QA capture): nothing else would see them.
    bool fast = false;
    /// Print frame statistics on stderr when the run ends (see Runner::run).
    bool stats = false;
    /// The last frame stays readable after present (QA captures between frames).
    bool keepLastFrame = false;
    /// Window size in pixels; the design area is stretched over it. 0 x 0: the game's design size
    /// (GameInfo) headless, and in a window the largest size of the design's shape up to that
    /// which fits the display's usable area (fitWindow).
    int windowWidth = 0, windowHeight = 0;
    /// Stop after this many frames (-1: no limit).
    long maxFrames = -1;
    /// Stop after this much game time in seconds (-1: no limit). Frames spent in the background
    /// count too, so a run that is sent to the background still ends.
    double maxSeconds = -1;
    std::string title;
    /// Exits the game asks for (Director::end, exitProcess) are traced and refused (a monkey run
    /// sends its events whatever they hit).
    bool refuseExit = false;
};

/// The default window size inside a display's usable area of `usableWidth` x `usableHeight`:
/// the shape of `design`, at most its size, with room left for the window's frame.
void fitWindow(int usableWidth, int usableHeight, Size design, int& width, int& height);

class Runner {
public:
    Runner();
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    /// Opens the window or the offscreen surface and the audio backend (silent when headless, or
    /// when no audio device opens). False, with `error` set, when no window can be made.
    bool init(const RunOptions& options, std::string* error = nullptr);
    /// Launches `app` and runs frames until the Director ends, a limit is reached, the window is
    /// closed or the hook says Stop (exit code 0) or Fail (3), or a signal caught by
    /// catchInterrupts arrives (128 + its number). A failed launch returns 1. Traces `app` launch
    /// and exit (with `signal` when interrupted). Returns the exit code. With `stats`, prints at the end the
    /// 50th, 90th and 99th percentile and the maximum of update, draw-list build and render times,
    /// the five slowest frames with their scene and cause, peak RSS and texture bytes.
    ///
    /// `atEnd` has the last word on the exit code: however a launched run ends (exitProcess
    /// included) it is called once with the code, after every capture has been written and before
    /// the exit is traced, and the run ends with what it returns.
    int run(Application& app, std::function<FrameHookResult()> perFrame = {}, std::function<int(int)> atEnd = {});
    /// Closes the audio backend (back to silent) and the window. Also done by the destructor.
    void shutdown();

    /// The renderer opened by init; non-owning, null before init or after shutdown.
    Renderer* renderer() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// exitProcess and atProcessExit (platform/Application.h) are defined with the Runner: they close
// its window and audio.

/// From now on SIGINT, SIGTERM and SIGHUP end the run loop at the next frame instead of the
/// process (idempotent).
void catchInterrupts();
/// The signal that interrupted the run (0 when none came).
int interruptSignal();
/// "SIGINT" for SIGINT, and so on.
std::string signalName(int sig);

}  // namespace engine
