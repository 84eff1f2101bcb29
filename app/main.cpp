// Desktop entry: plays the host's part. runMain parses the command line and sets up files, trace
// and settings; the start-up hook (the host's native start-up call) makes the LaunchDelegate; then
// the engine's run loop takes over and launches the game.
#include "app/LaunchDelegate.h"
#include "app/ScreenRegistry.h"
#include "promo/PromotionFeeds.h"

#include <engine/qa/CommandLine.h>
#include <engine/qa/Main.h>
#include <engine/qa/SceneRegistry.h>

#ifndef TUFTWICK_DEFAULT_ASSETS
#define TUFTWICK_DEFAULT_ASSETS ""
#endif

int main(int argc, char** argv) {
    engine::qa::MainHooks hooks;
    hooks.defaultAssets = TUFTWICK_DEFAULT_ASSETS;
    hooks.startupHook = [] {
        promotionFeeds().bigBanner = engine::qa::options().feedBigBanner;
        promotionFeeds().moreGames = engine::qa::options().feedMoreGames;
        registerScreens();
        engine::qa::registerSampleScenes();  // the engine's own test screens stay reachable by name
        tuftwick_app_init(nullptr);
    };
    return engine::qa::runMain(argc, argv, hooks);
}
