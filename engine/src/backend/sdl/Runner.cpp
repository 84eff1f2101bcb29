// The desktop application loop: SDL events to the InputRouter, the per-frame hook, one Director
// frame, render, present, sleep. See Runner.h for the order and the ways a run ends.
#include "backend/sdl/ProcessTuning.h"
#include "platform/AudioBackends.h"

#include <engine/backend/Backend.h>
#include <engine/backend/FrameStep.h>
#include <engine/backend/sdl/Renderer.h>
#include <engine/backend/sdl/Runner.h>
#include <engine/base/GameInfo.h>
#include <engine/base/Log.h>
#include <engine/base/Trace.h>
#include <engine/events/InputRouter.h>
#include <engine/platform/Application.h>
#include <engine/platform/AudioEngine.h>
#include <engine/platform/FrameStats.h>
#include <engine/scene/Director.h>
#include <engine/scene/GLView.h>
#include <engine/scene/Layer.h>

#include <SDL.h>
#include <sys/resource.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <thread>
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
bool g_refuseExit = false;  // the running Runner's refuseExit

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

std::string keyName(SDL_Keycode sym) {
    if (sym == SDLK_ESCAPE || sym == SDLK_AC_BACK) return "back";
    if (sym == SDLK_BACKSPACE) return "backspace";
    std::string name = SDL_GetKeyName(sym);
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    return name;
}
}  // namespace

// The desktop backend: SDL's events to the InputRouter, frames drawn by the Renderer.
struct Runner::Impl : Backend {
    RunOptions options;
    Renderer renderer;
    bool initialised = false;
    bool attrsAsked = false;  // the application's surface-format request has been made
    bool quit = false;
    bool background = false;

    // Touch ids handed to the InputRouter: the lowest free one, for the mouse and each finger.
    std::set<int> usedIds;
    int mouseId = -1;
    std::map<SDL_FingerID, int> fingers;

    int takeId() {
        int id = 0;
        while (usedIds.count(id)) ++id;
        usedIds.insert(id);
        return id;
    }
    // Moves waiting for the end of this frame's events: one per pointer with its latest point, as a
    // touch screen delivers them (a fast mouse sends many more, and a step's progress counts moves).
    std::map<int, Vec2> pendingMoves;
    void flushMove(int id) {
        auto it = pendingMoves.find(id);
        if (it == pendingMoves.end()) return;
        Vec2 at = it->second;
        pendingMoves.erase(it);
        InputRouter::touch(TouchPhase::Moved, id, at);
    }
    void flushMoves() {
        while (!pendingMoves.empty()) flushMove(pendingMoves.begin()->first);
    }

    void syncViewSize();
    void pollEvents();
    bool deliverInput() override {
        syncViewSize();
        pollEvents();
        return !quit;
    }
    void showFrame(const DrawList* list) override {
        renderer.renderFrame(list);
        renderer.present();
    }
    RenderFrameStats lastFrameStats() const override { return renderer.lastFrameStats(); }
    void goBackground();
    void goForeground();
    void cancelTouches();
    Vec2 fingerPoint(const SDL_TouchFingerEvent& f) const {
        Size s = renderer.windowSize();
        return {f.x * s.width, f.y * s.height};
    }
};

Runner::Runner() : impl_(std::make_unique<Impl>()) {}

Runner::~Runner() { shutdown(); }

Renderer* Runner::renderer() const { return impl_->initialised ? &impl_->renderer : nullptr; }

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

// --- input --------------------------------------------------------------------------------------

void Runner::Impl::syncViewSize() {
    GLView* view = Director::getInstance()->getOpenGLView();
    Size s = renderer.windowSize();
    if (view && s.width > 0 && s.height > 0 && !(view->getFrameSize() == s)) view->setFrameSize(s);
}

void Runner::Impl::cancelTouches() {
    pendingMoves.clear();
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    if (mouseId >= 0) InputRouter::touch(TouchPhase::Cancelled, mouseId, Vec2(float(x), float(y)));
    mouseId = -1;
    for (auto& [finger, id] : fingers) InputRouter::touch(TouchPhase::Cancelled, id, Vec2(float(x), float(y)));
    fingers.clear();
    usedIds.clear();
}

void Runner::Impl::goBackground() {
    if (background) return;
    background = true;
    cancelTouches();
    InputRouter::background();
}

void Runner::Impl::goForeground() {
    if (!background) return;
    background = false;
    InputRouter::foreground();
}

void Runner::Impl::pollEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                quit = true;
                break;
            // Touch screens also send emulated mouse events (SDL_TOUCH_MOUSEID); the finger
            // events already carry those touches.
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || mouseId >= 0) break;
                mouseId = takeId();
                InputRouter::touch(TouchPhase::Began, mouseId, Vec2(float(e.button.x), float(e.button.y)));
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID || mouseId < 0) break;
                pendingMoves[mouseId] = Vec2(float(e.motion.x), float(e.motion.y));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || mouseId < 0) break;
                flushMove(mouseId);
                InputRouter::touch(TouchPhase::Ended, mouseId, Vec2(float(e.button.x), float(e.button.y)));
                usedIds.erase(mouseId);
                mouseId = -1;
                break;
            case SDL_FINGERDOWN: {
                if (fingers.count(e.tfinger.fingerId)) break;
                int id = takeId();
                fingers[e.tfinger.fingerId] = id;
                InputRouter::touch(TouchPhase::Began, id, fingerPoint(e.tfinger));
                break;
            }
            case SDL_FINGERMOTION:
                if (auto it = fingers.find(e.tfinger.fingerId); it != fingers.end())
                    pendingMoves[it->second] = fingerPoint(e.tfinger);
                break;
            case SDL_FINGERUP:
                if (auto it = fingers.find(e.tfinger.fingerId); it != fingers.end()) {
                    int id = it->second;
                    fingers.erase(it);
                    usedIds.erase(id);
                    flushMove(id);
                    InputRouter::touch(TouchPhase::Ended, id, fingerPoint(e.tfinger));
                }
                break;
            case SDL_KEYUP: {
                std::string name = keyName(e.key.keysym.sym);
                if (!name.empty()) InputRouter::keyReleased(name);
                break;
            }
            case SDL_WINDOWEVENT:
                if (e.window.windowID != renderer.windowId()) break;
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        syncViewSize();
                        break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                        goBackground();
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                        goForeground();
                        break;
                    default:
                        break;
                }
                break;
            case SDL_APP_WILLENTERBACKGROUND:
                goBackground();
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                goForeground();
                break;
            default:
                break;
        }
    }
    flushMoves();
}

// --- the loop -----------------------------------------------------------------------------------

int Runner::run(Application& app, std::function<FrameHookResult()> perFrame) {
    Impl& m = *impl_;
    if (!m.initialised) {
        warn("Runner::run called before init");
        return kExitLaunchFailed;
    }
    g_running = this;
    m.quit = false;
    m.background = false;
    FrameLimits limits;
    limits.maxFrames = m.options.maxFrames;
    limits.maxSeconds = m.options.maxSeconds;
    limits.refuseExit = m.options.refuseExit;
    limits.stats = m.options.stats;
    FrameStep frame(m, limits, std::move(perFrame));
    if (!frame.launch(app, m.options.title, m.attrsAsked)) return kExitLaunchFailed;

    // Headless and fast, no one sees a frame that is not read: draw only those (the trace is the
    // same; textures still load on the frame they first show).
    m.renderer.setDeferDrawing(m.options.headless && m.options.fast);
    g_stats = frame.stats();
    g_refuseExit = m.options.refuseExit;

    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline = Clock::now();
    int code = -1;
    while (code < 0) {
        if (g_signal) {
            code = kExitSignalBase + g_signal;
            break;
        }
        // Captures of the last frame were encoded during the sleep; they complete before any
        // input of this frame, as if written inside the last one.
        m.renderer.finishCaptures();
        if (std::optional<int> end = frame.step()) {
            code = *end;
            break;
        }
        if (m.options.fast) continue;
        double interval = Director::getInstance()->getAnimationInterval();
        deadline += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval));
        Clock::time_point now = Clock::now();
        // After a long stall (a breakpoint, a slow load) start again from now instead of
        // rushing through the frames that were missed.
        if (now > deadline + std::chrono::milliseconds(250))
            deadline = now;
        else
            std::this_thread::sleep_until(deadline);
    }
    m.renderer.finishAllCaptures();
    g_refuseExit = false;
    frame.finish(code, g_signal ? signalName(g_signal) : std::string());
    if (g_stats) printStats(*g_stats);
    g_stats = nullptr;
    std::fflush(nullptr);
    return code;
}

void exitProcess(int code) {
    if (g_refuseExit) {
        Trace::event("app").str("op", "exit-refused").integer("code", code);
        Director::getInstance()->cancelEnd();
        return;
    }
    Trace::event("app").str("op", "exit").integer("code", code);
    Trace::close();
    if (g_stats) printStats(*g_stats);
    if (g_running) g_running->shutdown();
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
