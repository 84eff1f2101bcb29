// Desktop entry: plays the host's part. runMain parses the command line and sets up files, trace
// and settings; the start-up hook (the host's native start-up call) makes the Application; then
// the engine's run loop takes over.
//
// Until the game's start-up is wired in, this runs the engine's sample screens.
#include <engine/platform/Application.h>
#include <engine/qa/CommandLine.h>
#include <engine/qa/Main.h>
#include <engine/qa/SceneRegistry.h>
#include <engine/scene/Director.h>
#include <engine/scene/GLView.h>
#include <engine/scene/Layer.h>

#include <cstdio>
#include <memory>

#ifndef TUFTWICK_DEFAULT_ASSETS
#define TUFTWICK_DEFAULT_ASSETS ""
#endif

namespace {

class SampleApplication : public engine::Application {
public:
    bool applicationDidFinishLaunching() override {
        engine::Director* director = engine::Director::getInstance();
        if (!director->getOpenGLView()) director->setOpenGLView(new engine::GLView("tuftwick"));
        director->getOpenGLView()->setDesignResolutionSize(640, 960, engine::ResolutionPolicy::ExactFit);
        director->setAnimationInterval(1.0 / 30);
        const std::string& name = engine::qa::options().scene.empty() ? "Sample" : engine::qa::options().scene;
        engine::Scene* first = engine::qa::SceneRegistry::create(name);
        if (!first) {
            std::fprintf(stderr, "tuftwick: cannot make the screen %s\n", name.c_str());
            return false;
        }
        director->runWithScene(first);
        return true;
    }
    void applicationDidEnterBackground() override { engine::Director::getInstance()->stopAnimation(); }
    void applicationWillEnterForeground() override { engine::Director::getInstance()->startAnimation(); }
};

std::unique_ptr<SampleApplication> g_app;

}  // namespace

int main(int argc, char** argv) {
    engine::qa::MainHooks hooks;
    hooks.defaultAssets = TUFTWICK_DEFAULT_ASSETS;
    hooks.startupHook = [] {
        engine::qa::registerSampleScenes();
        g_app = std::make_unique<SampleApplication>();
    };
    int code = engine::qa::runMain(argc, argv, hooks);
    g_app.reset();
    return code;
}
