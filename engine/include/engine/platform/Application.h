// Application: the object the platform calls at launch, background and foreground.
// The most recently constructed application is the current one.
#pragma once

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

}  // namespace engine
