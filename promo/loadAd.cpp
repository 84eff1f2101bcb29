/*
 * Covers a screen with a loading overlay while an interstitial advertisement is requested.
 * showImage builds the overlay and, for use cases 1 and 2, starts two independent sequences: one
 * on the bar, which fills it and removes the overlay, and one on the host layer, which asks for
 * the advertisement to be shown. onCloseReturn is the early way out. Both ways set isOnLoading to
 * false and BigBannerload to true and enable the host menu, undoing what showImage set.
 */
#include "promo/loadAd.h"

#include "common/SettingsKeys.h"
#include "promo/Root.h"

#include <engine/actions/Actions.h>
#include <engine/base/Log.h>
#include <engine/platform/SettingsStore.h>
#include <engine/scene/Director.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Sprite.h>
#include <engine/ui/Menu.h>
#include <engine/ui/ProgressTimer.h>

using namespace engine;

namespace {
constexpr int kInterstitial = 2;
constexpr int kOverlayZ = 11;
constexpr float kBarY = 70;
constexpr float kBarStartDelay = 1.0f;
constexpr float kRemoveDelay = 0.2f;
}  // namespace

void loadAd::loadInterAd(Layer* layer, Menu* menu) {
    hostLayer = layer;
    hostMenu = menu;
    showImage();
}

void loadAd::showImage() {
    SettingsStore* store = settingsStore;
    loadingScreen = Sprite::create("promotion/Adloading/bg.png");
    loadingScreen->setAnchorPoint(Vec2(0, 0));
    loadingScreen->setPosition(Vec2(0, 0));
    hostLayer->addChild(loadingScreen, kOverlayZ);
    store->setBool(keys::BigBannerload, false);
    if (hostMenu) hostMenu->setEnabled(false);
    Root::getInstance()->loadAds(kInterstitial);
    barPosition = Vec2(Director::getInstance()->getVisibleSize().width * 0.5f, kBarY);
    store->setBool(keys::isOnLoading, true);

    loadingStrip = Sprite::create("promotion/Adloading/strip.png");
    loadingStrip->setPosition(barPosition);
    loadingScreen->addChild(loadingStrip, 3);

    loadingBar = ProgressTimer::create(Sprite::create("promotion/Adloading/bar.png"));
    loadingBar->setType(ProgressTimer::Type::Bar);
    loadingBar->setMidpoint(Vec2(0, 0.5f));
    // With the midpoint on the left edge and change along x only, the bar grows from left to
    // right.
    loadingBar->setBarChangeRate(Vec2(1, 0));
    loadingBar->setPercentage(0);
    loadingBar->setPosition(barPosition);
    loadingScreen->addChild(loadingBar, 5);

    int useCase = store->getInt(keys::useCase, 2);
    // Writing 1 here fixes the value read next: the bar starts at 1 s, is full at 2 s and the
    // overlay goes at 2.2 s.
    store->setInt(keys::load, 1);
    int loadSeconds = store->getInt(keys::load, 5);
    int showSeconds = store->getInt(keys::show, 1);
    if (useCase != 1 && useCase != 2) return;  // the overlay stays until onCloseReturn

    Sprite* screen = loadingScreen;
    // The show request runs on the layer, so removing the overlay early does not cancel it.
    Layer* layer = hostLayer;
    // Runs on the bar, a child of the overlay: when onCloseReturn removes the overlay with
    // cleanup, these steps stop too, and the captured screen pointer is not used afterwards.
    loadingBar->runAction(sequence({
        delayTime(kBarStartDelay),
        progressTo(float(loadSeconds), 100),
        callFunc([store] {
            // Cleared 0.2 s before the overlay goes, so onCloseReturn does nothing in that gap.
            store->setBool(keys::isOnLoading, false);
            log("i am back form hell");
        }),
        delayTime(kRemoveDelay),
        callFunc([this, screen, store] {
            screen->removeFromParent(true);
            if (loadingScreen == screen) loadingScreen = nullptr;
            if (hostMenu) hostMenu->setEnabled(true);
            store->setBool(keys::BigBannerload, true);
        }),
    }));
    // "show" is the host's value: added in float, so even the largest one cannot wrap round to "now".
    layer->runAction(sequence(
        {delayTime(float(showSeconds) + 1.0f), callFunc([] { Root::getInstance()->showAds(kInterstitial); })}));
}

void loadAd::onCloseReturn() {
    if (!settingsStore->getBool(keys::isOnLoading, false)) return;
    log("i am called onCloseReturn");
    settingsStore->setBool(keys::BigBannerload, true);
    log("i am called onCloseReturn 0");
    settingsStore->setBool(keys::isOnLoading, false);
    log("i am called onCloseReturn 1");
    if (loadingScreen) {
        log("i am called onCloseReturn 12");
        loadingScreen->removeFromParent(true);
        loadingScreen = nullptr;
        log("i am called onCloseReturn 13");
    }
    log("i am called onCloseReturn 2");
    if (hostMenu) hostMenu->setEnabled(true);
    log("i am called onCloseReturn 3");
}

void loadAd::returnFromAD() { log("i am called returnFromAD"); }
