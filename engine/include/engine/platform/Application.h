// Application: the object the platform calls at launch, background and foreground; and the way
// out of the process (exitProcess), which each backend defines.
// The most recently constructed application is the current one.
#pragma once

#include <functional>

namespace engine {

/// Attributes asked of the rendering surface, in this order.
struct SurfaceAttributes {
    int red = 8, green = 8, blue = 8, alpha = 8, depth = 24, stencil = 8, multisampling = 0;
};

class Application {
public:
    Application();
    virtual ~Application();
    static Application* getInstance();

    /// The surface format request, made before the view is created.
    virtual void initGLContextAttrs() {}
    /// The surface exists; set up and run the first scene. Returns whether launch succeeded.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}

    static void setSurfaceAttributes(const SurfaceAttributes& a);
    static SurfaceAttributes getSurfaceAttributes();
};

/// Ends the process now with `code` after tracing `app` exit and flushing the trace (the game's
/// "quit" button). The backend defines it: it closes its window and audio first and runs the
/// atProcessExit functions. In a run that refuses exits (a monkey run) it only traces the refusal
/// and returns.
void exitProcess(int code);

/// A function exitProcess runs before the process ends (it does not unwind the stack).
void atProcessExit(std::function<void()> fn);

}  // namespace engine
