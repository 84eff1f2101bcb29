// The browser's frame loop: the page's animation frame calls one step whenever a frame interval
// has passed (a display refreshing at 60 Hz shows each of the game's 30 frames twice). A fast run
// (a QA script in a test page) steps back to back for up to kFastSliceMs at a time, then gives
// the page its turn. When the run ends the page learns the exit status: window.tuftwickExit is
// set and the document title ends with " (exit N)".
#include "backend/sdl/FrameLoop.h"
#include "backend/sdl/ProcessTuning.h"
#include "backend/sdl/Workers.h"
#include "platform/Threads.h"

#include <engine/backend/sdl/Renderer.h>
#include <engine/platform/Application.h>

#include <SDL.h>

#include <emscripten.h>

namespace engine {

namespace {

constexpr double kFastSliceMs = 30;
// Between frames, images are decoded ahead while less than this has passed in the page's
// animation frame (the display calls it every 16.7 ms at 60 Hz; the game steps every other one).
constexpr double kDecodeBudgetMs = 8;
constexpr double kRestartAfterMs = 250;

struct Loop {
    bool fast = false;
    const std::function<double()>* interval = nullptr;
    const std::function<std::optional<int>()>* step = nullptr;
    const std::function<int(int)>* finish = nullptr;
    double deadline = 0;
    bool over = false;
};
Loop g_loop;

// A page that measures (tests/web/bench.mjs) sets Module.frameTimes: each step's time goes there.
EM_JS(void, recordStep, (double ms), {
    if (Module.frameTimes) Module.frameTimes.push(ms);
});

// The page's pre.js keeps the status (window.tuftwickExit, the title).
EM_JS(void, tellPageExit, (int status), {
    if (Module.onGameExit) Module.onGameExit(status);
});

void end(int code) {
    g_loop.over = true;
    emscripten_cancel_main_loop();
    int status = (*g_loop.finish)(code);
    tellPageExit(status);
}

/// One step, timed for a page that measures; true when the run ended.
bool timedStep() {
    double t0 = emscripten_get_now();
    std::optional<int> code = (*g_loop.step)();
    recordStep(emscripten_get_now() - t0);
    if (code) {
        end(*code);
        return true;
    }
    render::runAheadWork(t0, kDecodeBudgetMs);
    return false;
}

void onAnimationFrame() {
    if (g_loop.over) return;
    double now = emscripten_get_now();
    if (g_loop.fast) {
        double until = now + kFastSliceMs;
        do {
            if (timedStep()) return;
        } while (emscripten_get_now() < until);
        return;
    }
    if (now < g_loop.deadline) {
        render::runAheadWork(now, kDecodeBudgetMs);
        return;
    }
    g_loop.deadline += (*g_loop.interval)() * 1000.0;
    // After a long stall (a hidden tab, a slow load) start again from now instead of rushing
    // through the frames that were missed.
    if (now > g_loop.deadline + kRestartAfterMs) g_loop.deadline = now;
    timedStep();
}

}  // namespace

bool platformHasThreads() { return false; }

// A page has no allocator arenas or software rasteriser threads of its own to bound.
void tuneProcess() {}

void adjustRendererOptions(RendererOptions& options) {
    // The page's canvas is the surface, shown or not (a headless run draws only what it reads);
    // it has the screen's own pixel density.
    options.headless = false;
    options.highDensity = true;
    // A touch is one finger: no mouse events made up from it.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
}

int runFrames(bool fast, const std::function<double()>& interval, const std::function<std::optional<int>()>& step,
              const std::function<int(int)>& finish) {
    g_loop = Loop{fast, &interval, &step, &finish, emscripten_get_now(), false};
    // The game's own quit (exitProcess) ends the page's frames too; the page learns its status
    // from exit() (pre.js).
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        atProcessExit([] {
            g_loop.over = true;
            emscripten_cancel_main_loop();
        });
    }
    emscripten_set_main_loop(onAnimationFrame, 0, 0);
    // A fast run does not wait for the display.
    if (fast) emscripten_set_main_loop_timing(EM_TIMING_SETIMMEDIATE, 0);
    // Back to the page, keeping this stack frame (and all that step and finish refer to) alive.
    emscripten_exit_with_live_runtime();
    return 0;
}

}  // namespace engine
