#include "menus/Splash.h"

#include "common/ScreenKit.h"
#include "common/Screens.h"
#include "common/SettingsKeys.h"
#include "promo/Promotion.h"

#include <engine/actions/Actions.h>
#include <engine/base/Log.h>
#include <engine/events/EventDispatcher.h>
#include <engine/fx/ParticleSystem.h>
#include <engine/platform/HttpClient.h>
#include <engine/platform/SettingsStore.h>
#include <engine/scene/Director.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/Texture.h>

using namespace engine;

namespace {
constexpr float kShowSeconds = 2.0f;   // until the timer shuts the HTTP client down
constexpr float kLeaveSeconds = 1.0f;  // from loadNextScene to the fade
constexpr int kParticleZ = 6;
const Vec2 kPodiumPos(320, 430);
const Vec2 kCandyPos(320, 420);
const Vec2 kCentre(320, 480);

// The promotion copies that start every run empty, in the order they are written.
constexpr const char* kNullStrings[] = {keys::rulesMetaResponce, keys::rulesExitMetaResponce, keys::exitImagePath,
                                        keys::adImagePath, keys::newImagePath};
}  // namespace

Scene* Splash::createScene() { return screenScene<Splash>(Scene::create()); }

const char* Splash::typeName() const { return screenName<Splash>(); }

bool Splash::init() {
    if (!Layer::init()) return false;
    Director::getInstance()->getTextureCache()->removeAllTextures();

    SettingsStore* store = SettingsStore::getInstance();
    for (const char* key : kNullStrings) store->setString(key, "NULL");
    store->setBool(keys::laodingImages, true);
    store->setBool(keys::downloadAdImageComplete, false);
    store->setBool(keys::downloadExitImageComplete, false);
    store->setBool(keys::downloadThumbImageComplete, false);
    log("load splash scene crash1");

    // Both systems are made and stopped at once: they show nothing.
    auto stoppedParticles = [this](const char* file, Vec2 at) {
        ParticleSystem* p = ParticleSystem::createOrEmpty(file);
        if (!p) return p;
        p->setPosition(at);
        addChild(p, kParticleZ);
        p->stopSystem();
        return p;
    };
    podiumParticles = stoppedParticles("particles/onPodium.plist", kPodiumPos);
    candyParticles = stoppedParticles("particles/candy_0.plist", kCandyPos);
    log("load splash scene crash2");

    splashImage = Sprite::create("splash.png");
    splashImage->setPosition(kCentre);
    splashImage->setAnchorPoint(Vec2(0.5f, 0.5f));
    addChild(splashImage, 0);

    // Launch resets "downloadBigBanner" only after this, so the request sees the last run's value.
    Promotion::getInstance()->callForLinks();
    splashImage->runAction(sequence({delayTime(kShowSeconds), callFunc([this] { onSplashTimer(); })}));
    log("load splash scene crash4");
    return true;
}

void Splash::onSplashTimer() {
    if (isLeaving()) return;
    log("load splash scene crash3");
    // Promotion responses still on their way are dropped; the next request starts a fresh client.
    HttpClient::shutdown();
    loadNextScene();
}

void Splash::loadNextScene() {
    if (isLeaving()) return;
    log("load splash scene crash5");
    goTo(this, screenRowOf(&createScene)->next, {.after = kLeaveSeconds});
}
