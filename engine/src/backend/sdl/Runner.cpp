// Runner: the SDL backend. It opens the window (or the offscreen surface) through the Renderer and
// the audio backend, and runs the frame step: SdlInput's events to the InputRouter, the per-frame
// hook, one Director frame, the Renderer draws and presents it; between steps the loop sleeps to
// keep the interval. See Runner.h for the ways a run ends.
//
// Sections: the backend (Runner::Impl) - the window (fitWindow, init, shutdown) - the loop - the
// way out (exitProcess, signals).
#include "backend/sdl/FrameLoop.h"
#include "backend/sdl/ProcessTuning.h"
#include "backend/sdl/SdlInput.h"
#include "platform/AudioBackends.h"

#include <engine/backend/Backend.h>
#include <engine/backend/FrameStep.h>
#include <engine/backend/sdl/Renderer.h>
#include <engine/backend/sdl/Runner.h>
#include <engine/base/GameInfo.h>
#include <engine/base/Log.h>
#include <engine/base/Trace.h>
#include <engine/platform/Application.h>
#include <engine/platform/AudioEngine.h>
#include <engine/platform/Downloader.h>
#include <engine/platform/FrameStats.h>
#include <engine/scene/Director.h>

#include <SDL.h>
#include <sys/resource.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

namespace engine {

namespace {
Runner* g_running = nullptr;          // for exitProcess
const FrameStats* g_stats = nullptr;  // the running loop's statistics, printed by exitProcess too

void printStats(const FrameStats& stats) {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::fputs(stats.report(u.ru_maxrss, Renderer::textureBytes(), Renderer::peakTextureBytes()).c_str(), stderr);
}
bool g_refuseExit = false;        // the running Runner's refuseExit
std::function<int(int)> g_atEnd;  // the running Runner's last word on its exit code

/// The exit code a run ends with, settled before its exit is traced: the captures are written
/// first (one may fail), then the caller's last word (once).
int settleExit(Renderer* renderer, int code) {
    if (renderer) renderer->finishAllCaptures();
    if (auto atEnd = std::exchange(g_atEnd, nullptr)) code = atEnd(code);
    return code;
}

constexpr int kExitLaunchFailed = FrameStep::kExitLaunchFailed;
constexpr int kExitSignalBase = 128;

volatile sig_atomic_t g_signal = 0;
void onInterrupt(int sig) { g_signal = sig; }

std::vector<std::function<void()>>& exitFunctions() {
    static std::vector<std::function<void()>> fns;
    return fns;
}

/// A video driver that shows nothing: a window there would run unseen.
bool showsNothing(const char* driver) {
    return driver && (std::string(driver) == "offscreen" || std::string(driver) == "dummy");
}

/// SDL fell back to a driver that shows nothing, one nobody asked for by SDL_VIDEODRIVER (a window
/// run on the offscreen driver on purpose, as tests do, is kept).
bool fellBackToNothing(const char* driver) {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return showsNothing(driver) && !(asked && driver && std::string(asked) == driver);
}

}  // namespace

// --- the backend --------------------------------------------------------------------------------

// The SDL backend: input through SdlInput, frames drawn by the Renderer.
struct Runner::Impl : Backend {
    RunOptions options;
    Renderer renderer;
    bool initialised = false;
    bool attrsAsked = false;  // the application's surface-format request has been made
    SdlInput input;

    bool deliverInput() override { return input.deliver(renderer); }
    void showFrame(const DrawList* list) override {
        renderer.renderFrame(list);
        renderer.present();
    }
    RenderFrameStats lastFrameStats() const override { return renderer.lastFrameStats(); }

    /// The run's limits, from the options.
    FrameLimits limits() const;
    /// One frame between two sleeps: a signal ends the run; the last frame's captures complete;
    /// then the frame step.
    std::optional<int> stepFrame(FrameStep& frame);
    /// The run's end: every capture written, the code settled (settleExit), `app` exit traced,
    /// statistics printed.
    int finishRun(FrameStep& frame, int code);
};

Runner::Runner() : impl_(std::make_unique<Impl>()) {}

Runner::~Runner() { shutdown(); }

Renderer* Runner::renderer() const { return impl_->initialised ? &impl_->renderer : nullptr; }

// --- the window ---------------------------------------------------------------------------------

void fitWindow(int usableWidth, int usableHeight, Size design, int& width, int& height) {
    // Room for the title bar and the frame the window manager adds.
    constexpr int kFrameX = 16, kFrameY = 64, kMinHeight = 240;
    int dw = std::max(1, int(design.width + 0.5f)), dh = std::max(1, int(design.height + 0.5f));
    int h = std::min(dh, usableHeight - kFrameY);
    h = std::min(h, (usableWidth - kFrameX) * dh / dw);
    h = std::max(h, kMinHeight);
    height = h;
    width = h * dw / dh;
}

bool Runner::init(const RunOptions& options, std::string* error) {
    if (impl_->initialised) return true;
    tuneProcess();  // before the window's GL context and its threads
    impl_->options = options;
    // Our own handlers: SDL's would turn a signal into a quit that looks like a closed window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    RendererOptions ro;
    ro.headless = options.headless;
    Size design = gameInfo().designSize;
    ro.windowWidth = options.windowWidth > 0 ? options.windowWidth : int(design.width + 0.5f);
    ro.windowHeight = options.windowHeight > 0 ? options.windowHeight : int(design.height + 0.5f);
    // The display is measured on a connection that stays open until the window is made: an X
    // server whose last client leaves resets itself (Xvfb does), and a window asked for during
    // the reset finds no server and falls back to a driver that shows nothing.
    bool measuring = false;
    if (!options.headless && options.windowWidth <= 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        measuring = true;
        SDL_Rect usable;
        if (!showsNothing(SDL_GetCurrentVideoDriver()) && SDL_GetDisplayUsableBounds(0, &usable) == 0)
            fitWindow(usable.w, usable.h, design, ro.windowWidth, ro.windowHeight);
    }
    struct EndMeasuring {
        bool on;
        ~EndMeasuring() {
            if (on) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    } endMeasuring{measuring};
    ro.title = options.title;
    ro.keepLastFrame = options.keepLastFrame;
    adjustRendererOptions(ro);
    // The surface-format request comes before the view exists.
    if (Application* app = Application::getInstance()) {
        app->initGLContextAttrs();
        impl_->attrsAsked = true;
    }
    ro.surface = Application::getSurfaceAttributes();
    if (!impl_->renderer.open(ro, error)) return false;
    // Without a display SDL may fall back to a driver that shows nothing; a window there would
    // run unseen for ever.
    if (!options.headless && fellBackToNothing(SDL_GetCurrentVideoDriver())) {
        if (error)
            *error = std::string("no display (the video driver \"") + SDL_GetCurrentVideoDriver() +
                     "\" shows nothing; set DISPLAY, or run with --headless)";
        impl_->renderer.close();
        return false;
    }

    std::unique_ptr<AudioBackend> audio;
    if (!options.headless) {
        std::string why;
        audio = makeMixerAudioBackend(&why);
        if (!audio) warn("no sound: %s", why.c_str());
    }
    AudioEngine::useBackend(audio ? std::move(audio) : makeSilentAudioBackend());
    impl_->initialised = true;
    return true;
}

void Runner::shutdown() {
    if (!impl_->initialised) return;
    AudioEngine::useBackend(makeSilentAudioBackend());
    impl_->renderer.close();
    impl_->initialised = false;
    if (g_running == this) g_running = nullptr;
}

// --- the loop -----------------------------------------------------------------------------------

FrameLimits Runner::Impl::limits() const {
    FrameLimits l;
    l.maxFrames = options.maxFrames;
    l.maxSeconds = options.maxSeconds;
    l.refuseExit = options.refuseExit;
    l.stats = options.stats;
    return l;
}

std::optional<int> Runner::Impl::stepFrame(FrameStep& frame) {
    if (g_signal) return kExitSignalBase + g_signal;
    // Captures of the last frame were encoded during the sleep; they complete before any input of
    // this frame, as if written inside the last one.
    renderer.finishCaptures();
    return frame.step();
}

int Runner::Impl::finishRun(FrameStep& frame, int code) {
    code = settleExit(&renderer, code);
    g_refuseExit = false;
    frame.finish(code, g_signal ? signalName(g_signal) : std::string());
    if (g_stats) printStats(*g_stats);
    g_stats = nullptr;
    std::fflush(nullptr);
    return code;
}

int Runner::run(Application& app, std::function<FrameHookResult()> perFrame, std::function<int(int)> atEnd) {
    Impl& m = *impl_;
    if (!m.initialised) {
        warn("Runner::run called before init");
        return kExitLaunchFailed;
    }
    g_running = this;
    m.input.reset();
    FrameStep frame(m, m.limits(), std::move(perFrame));
    if (!frame.launch(app, m.options.title, m.attrsAsked)) return kExitLaunchFailed;
    // Headless and fast, no one sees a frame that is not read: draw only those (the trace is the
    // same; textures still load on the frame they first show).
    m.renderer.setDeferDrawing(m.options.headless && m.options.fast);
    g_stats = frame.stats();
    g_refuseExit = m.options.refuseExit;
    g_atEnd = std::move(atEnd);
    return runFrames(
        m.options.fast, [] { return Director::getInstance()->getAnimationInterval(); },
        [&m, &frame] { return m.stepFrame(frame); }, [&m, &frame](int code) { return m.finishRun(frame, code); });
}

// --- the way out --------------------------------------------------------------------------------

void exitProcess(int code) {
    if (g_refuseExit) {
        Trace::event("app").str("op", "exit-refused").integer("code", code);
        Director::getInstance()->cancelEnd();
        return;
    }
    code = settleExit(g_running ? g_running->renderer() : nullptr, code);
    Trace::event("app").str("op", "exit").integer("code", code);
    code = Trace::closeForExit(code);
    if (g_stats) printStats(*g_stats);
    if (g_running) g_running->shutdown();
    Downloader::shutdownAll();  // no partial file outlives the process
    for (auto& fn : exitFunctions()) fn();
    std::fflush(nullptr);
    std::_Exit(code);
}

void atProcessExit(std::function<void()> fn) { exitFunctions().push_back(std::move(fn)); }

void catchInterrupts() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

int interruptSignal() { return g_signal; }

std::string signalName(int sig) {
    switch (sig) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "signal " + std::to_string(sig);
    }
}

}  // namespace engine
