// LaunchDelegate: the game's entry into the engine. The engine calls it when the rendering surface
// is ready (launch), when the app goes to the background and when it returns. No state of its own.
#pragma once

#include <engine/platform/Application.h>

struct _JNIEnv;

class LaunchDelegate : public engine::Application {
public:
    void initGLContextAttrs() override;
    bool applicationDidFinishLaunching() override;
    /// Only stops the frame loop: no audio call, no settings write.
    void applicationDidEnterBackground() override;
    /// Only restarts the frame loop.
    void applicationWillEnterForeground() override;
};

/// The native start-up hook the host's loader calls once when the game library is initialised:
/// logs its own name with the tag "main" and makes a new LaunchDelegate the application (a second
/// call replaces the first delegate).
extern "C" void tuftwick_app_init(_JNIEnv* env);

/// The delegate the start-up hook holds (null before the hook ran).
LaunchDelegate* currentLaunchDelegate();
