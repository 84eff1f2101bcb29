#include "popups/LevelUp.h"

#include "common/ScreenKit.h"
#include "common/Screens.h"

#include <engine/actions/Actions.h>
#include <engine/base/GameRandom.h>
#include <engine/base/Log.h>
#include <engine/events/EventDispatcher.h>
#include <engine/fx/ParticleSystem.h>
#include <engine/layout/ActionTimeline.h>
#include <engine/layout/LayoutLoader.h>
#include <engine/scene/Director.h>
#include <engine/scene/Sprite.h>
#include <engine/ui/Menu.h>

#include <iterator>
#include <string>

using namespace engine;

namespace {
constexpr const char* kLayout = "levelUpMenu.csb";
constexpr int kLayoutZ = 15;
constexpr float kLayoutGlobalZ = 10.0f;
}  // namespace

LevelUp* LevelUp::createLevelUp(Menu* menu, Layer* layer, int number) { return makeRef<LevelUp>(menu, layer, number); }

bool LevelUp::init(Menu* menu, Layer* layer, int number) {
    if (!Layer::init()) return false;
    hostLayer = layer;
    levelNumber = number;

    touchListener = EventListenerTouchOneByOne::create();
    touchListener->setSwallowTouches(true);
    touchListener->onTouchBegan = [this](Touch* t) { return onTouchBegan(t); };
    Director::getInstance()->getEventDispatcher()->addListener(touchListener, this);
    isReady = false;

    layoutRoot = LayoutLoader::createNode(kLayout);
    if (!layoutRoot) return false;
    if (menu) {
        menu->setEnabled(false);
        menu->setVisible(false);
    }
    layoutRoot->setPosition(Vec2(320, 480));
    layoutRoot->setAnchorPoint(Vec2(0.5f, 0.5f));
    addChild(layoutRoot, kLayoutZ);
    layoutRoot->setGlobalZOrder(kLayoutGlobalZ);

    timeline = LayoutLoader::createTimeline(kLayout);
    layoutRoot->runAction(timeline);

    panel = layoutNode(layoutRoot, kLayout, "bg");
    if (!panel) return false;
    // A damaged layout costs the buttons it lacks, not the popup: it leads on with the others.
    auto button = [this](const char* name) {
        return layoutNode(layoutRoot, kLayout, std::string("bg/") + name, "the popup has no such button");
    };
    homeButton = button("home");
    nextButton = button("next");
    refreshButton = button("refresh");
    if (auto* levelNo = dynamic_cast<Sprite*>(panel->getChildByName("levelNo")))
        levelNo->setTexture("levelupNumebrs/" + std::to_string(number) + ".png");

    starParticle1 = dynamic_cast<ParticleSystem*>(panel->getChildByName("particleStar1"));
    starParticle2 = dynamic_cast<ParticleSystem*>(panel->getChildByName("particleStar2"));
    starParticle3 = dynamic_cast<ParticleSystem*>(panel->getChildByName("particleStar3"));
    for (ParticleSystem* p : {starParticle1, starParticle2, starParticle3})
        if (p) p->stopSystem();
    return homeButton || nextButton || refreshButton;  // with none it would be a dead end
}

void LevelUp::showLevel() {
    runAction(sequence({
        delayTime(0),
        callFunc([this] {
            playEffect("congratulation.mp3", false);
            timeline->play("enter", false);
        }),
        delayTime(0),
        callFunc([this] {
            isReady = true;
            int star = GameRandom::shared().nextBelow(2) + 1;
            timeline->play("star" + std::to_string(star), false);
            if (starParticle1) starParticle1->resetSystem();
            if (star == 2 && starParticle2) starParticle2->resetSystem();
        }),
    }));
}

bool LevelUp::onTouchBegan(Touch* touch) {
    // Nothing answers while the gate is closed (the exit popup is open over the popup).
    if (!isReady || !isSceneTouchEnable()) return false;
    // While the panel pops in from scale 0 it has no inside yet: a tap then hits no button.
    Vec2 p;
    bool flat = !panel->tryConvertToNodeSpace(touch->getLocation(), p);
    playEffect("sounds/selection.mp3", false);
    auto hit = [&p, flat](Node* button) { return button && !flat && button->hitTest(p); };
    // Home leads where the level's own home does (the level map); refresh plays the level again.
    const ScreenRow* level = screenForLevel(levelNumber);
    if (hit(homeButton))
        goTo(this, level ? level->home : nullptr, {});
    else if (hit(refreshButton))
        goTo(this, level, {});
    else if (hit(nextButton))
        goTo(this, screenForLevel(levelNumber + 1), {});
    return false;
}
