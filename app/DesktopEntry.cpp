#include "app/DesktopEntry.h"

#include "app/GameInfo.h"
#include "app/LaunchDelegate.h"
#include "app/ScreenRegistry.h"
#include "app/SearchPaths.h"
#include "common/Screens.h"
#include "promo/PromotionFeeds.h"

#include <engine/qa/CommandLine.h>
#include <engine/qa/SceneRegistry.h>

#include <iterator>

namespace {

/// A promotion feed address: empty (no feed) or http / https.
engine::qa::GameOption feedOption(const char* name, const char* help, std::string PromotionFeeds::*field) {
    return {name, "URL", help, [field](const std::string& value, std::string& why) {
                if (!value.empty() && !engine::qa::isHttpUrl(value)) {
                    why = "is not an http or https address";
                    return false;
                }
                promotionFeeds().*field = value;
                return true;
            }};
}

}  // namespace

engine::qa::MainHooks desktopHooks(const std::string& defaultAssets) {
    // Every screen by its class name, for --scene, --list-scenes and the scripts' screen names.
    for (const ScreenRow& r : screenRows())
        if (!engine::qa::SceneRegistry::has(r.name)) engine::qa::SceneRegistry::registerScene(r.name, r.create);

    engine::qa::MainHooks hooks;
    hooks.game = tuftwickGameInfo();
    hooks.defaultAssets = defaultAssets;
    hooks.title = "Tuftwick";
    hooks.userAgent = "Tuftwick";
    hooks.demoScript = "qa/game.qa";  // the whole game, the same script the tests play
    hooks.assetFolders.assign(std::begin(kAssetSearchPaths), std::end(kAssetSearchPaths));
    hooks.options = {
        feedOption("--feed-bigbanner", "big-banner promotion feed address (default: none)", &PromotionFeeds::bigBanner),
        feedOption("--feed-moregames", "more-games promotion feed address (default: none)", &PromotionFeeds::moreGames),
    };
    hooks.startupHook = [] {
        // --scene may also name one of the engine's sample screens: made through the registry.
        if (std::string name = engine::qa::options().scene; !name.empty())
            setFirstScreen([name] { return engine::qa::SceneRegistry::create(name); });
        tuftwick_app_init(nullptr);
    };
    return hooks;
}
