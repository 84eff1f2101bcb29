/*
 * Start-up runs in two stages: the native hook records the game info and creates the delegate,
 * then the launch callback prepares the view, timing and search paths, makes the first scene,
 * clears the per-run flags, starts the promotion calls and runs the scene. The background and
 * foreground callbacks pause and resume the frame loop.
 */
#include "app/LaunchDelegate.h"

#include "app/GameInfo.h"
#include "app/ScreenRegistry.h"
#include "app/SearchPaths.h"
#include "common/SettingsKeys.h"
#include "menus/Splash.h"
#include "promo/Promotion.h"

#include <engine/base/Log.h>
#include <engine/platform/FileUtils.h>
#include <engine/platform/SettingsStore.h>
#include <engine/scene/Director.h>
#include <engine/scene/GLView.h>
#include <engine/scene/Layer.h>

#include <memory>

using namespace engine;

namespace {
constexpr const char* kPerRunKeys[] = {keys::downloadBigBanner, keys::downloadmoreapps, keys::dDone, keys::exitVisible};

std::unique_ptr<LaunchDelegate>& delegateOwner() {
    // Built on first use, so asking for the delegate before the hook has run yields null.
    static std::unique_ptr<LaunchDelegate> owner;
    return owner;
}
}  // namespace

extern "C" void tuftwick_app_init(_JNIEnv*) {
    androidLog(LogPriority::Debug, "main", __func__);
    setGameInfo(tuftwickGameInfo());
    delegateOwner().reset(new LaunchDelegate());
}

LaunchDelegate* currentLaunchDelegate() { return delegateOwner().get(); }

void LaunchDelegate::initGLContextAttrs() {
    SurfaceAttributes attrs{8, 8, 8, 8, 24, 8, 0};
    Application::setSurfaceAttributes(attrs);
}

bool LaunchDelegate::applicationDidFinishLaunching() {
    Director* director = Director::getInstance();
    // An existing view is kept; one is created only when the director has none.
    if (!director->getOpenGLView()) director->setOpenGLView(new GLView("thisGame"));
    director->setDisplayStats(false);
    director->setAnimationInterval(1.0f / 30);
    Size design = tuftwickGameInfo().designSize;
    director->getOpenGLView()->setDesignResolutionSize(design.width, design.height, ResolutionPolicy::ExactFit);
    // These folders must be added before firstScreen(), so that a scene loading assets while it is
    // made can find them.
    for (const char* dir : kAssetSearchPaths) FileUtils::getInstance()->addSearchPath(dir);

    Scene* first = firstScreen();
    // Leaving here keeps the stored flags untouched and makes no promotion call.
    if (!first) return false;  // an unknown --scene name, already reported

    SettingsStore* store = SettingsStore::getInstance();
    for (const char* key : kPerRunKeys) store->setBool(key, false);

    Promotion::getInstance()->callforMoreApps();
    Promotion::getInstance()->callForLinks();

    director->runWithScene(first);
    return true;
}

void LaunchDelegate::applicationDidEnterBackground() { Director::getInstance()->stopAnimation(); }

void LaunchDelegate::applicationWillEnterForeground() { Director::getInstance()->startAnimation(); }
