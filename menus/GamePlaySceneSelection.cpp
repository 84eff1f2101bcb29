#include "menus/GamePlaySceneSelection.h"

#include "common/ScreenKit.h"
#include "common/Screens.h"
#include "promo/Root.h"
#include "promo/exitMenu.h"

#include <engine/actions/Actions.h>
#include <engine/base/GameRandom.h>
#include <engine/base/Log.h>
#include <engine/events/EventDispatcher.h>
#include <engine/layout/ActionTimeline.h>
#include <engine/layout/LayoutLoader.h>
#include <engine/scene/Director.h>
#include <engine/scene/Texture.h>
#include <engine/ui/Button.h>
#include <engine/ui/Menu.h>

#include <string>

using namespace engine;

namespace {
constexpr int kBanner = 1;
constexpr const char* kLayout = "selection.csb";
constexpr const char* kTreeLayout = "tree3Anim.csb";
constexpr const char* kCloudLayout = "clouds.csb";
const Vec2 kHomePos(80, 60);
const Vec2 kSoundPos(580, 60);
constexpr int kMenuZ = 4;
constexpr int kMapZ = 1;
constexpr float kChoosableAfter = 2.66f;  // the map's "inComing" runs this long
constexpr float kTreeWaitBefore = 3.33f;  // one random tree sways every 7 s
constexpr float kTreeWaitAfter = 3.66f;
constexpr float kLevelStartDelay = 2.33f;  // the level's map animation, then the fade
}  // namespace

Scene* GamePlaySceneSelection::createScene() { return screenScene<GamePlaySceneSelection>(Scene::create()); }

const char* GamePlaySceneSelection::typeName() const { return screenName<GamePlaySceneSelection>(); }

bool GamePlaySceneSelection::init() {
    if (!Layer::init()) return false;
    Director::getInstance()->getTextureCache()->removeAllTextures();
    Root::getInstance()->showAds(kBanner);
    selectedLevel = 0;

    homeButton = MenuItemImage::create("home.png", "home.png", [this](Ref* sender) { eventHandler(sender); });
    homeButton->setPosition(kHomePos);
    buttonMenu = Menu::create({homeButton});
    buttonMenu->setPosition(Vec2(0, 0));
    addChild(buttonMenu, kMenuZ);
    addSoundButton(kSoundPos, this);
    // The sound button goes in at z 1 like everywhere, but here the map, also at z 1 and added
    // after it, would hide it (and a tap on the empty-looking pond would toggle the sound): it
    // sits with the home button instead.
    soundMenu->setLocalZOrder(kMenuZ);

    layoutRoot = LayoutLoader::createNode(kLayout);
    mapTimeline = LayoutLoader::createTimeline(kLayout);
    if (!layoutRoot || !mapTimeline) return false;
    addChild(layoutRoot, kMapZ);
    layoutRoot->runAction(mapTimeline);

    Node* bg = layoutNode(layoutRoot, kLayout, "bg");
    if (!bg) return false;
    for (int i = 0; i < kTreeCount; ++i) {
        std::string name = "tree_" + std::to_string(i);
        trees[i] = bg->getChildByName(name);
        treeTimelines[i] = LayoutLoader::createTimeline(kTreeLayout);
        if (!trees[i] || !treeTimelines[i]) {
            warn("layout \"%s\": no node \"bg/%s\" or no timeline \"%s\"", kLayout, name.c_str(), kTreeLayout);
            return false;
        }
        trees[i]->runAction(treeTimelines[i]);
    }
    cloudNode = bg->getChildByName("cloud");
    cloudTimeline = LayoutLoader::createTimeline(kCloudLayout);
    if (!cloudNode || !cloudTimeline) {
        warn("layout \"%s\": no node \"bg/cloud\" or no timeline \"%s\"", kLayout, kCloudLayout);
        return false;
    }
    cloudNode->runAction(cloudTimeline);

    // Building the popup also opens the touch gate, so the map works even when the screen before
    // closed it on leaving.
    exitPopup = exitMenu::addOver(this);
    return exitPopup != nullptr;
}

void GamePlaySceneSelection::onEnterTransitionDidFinish() {
    Layer::onEnterTransitionDidFinish();
    stopAllEffect();
    mapTimeline->play("inComing", false);
    cloudTimeline->play("clouds", true);
    layoutRoot->runAction(sequence({delayTime(kChoosableAfter), callFunc([this] {
                                        mapTimeline->play("continus", true);
                                        attachLevelButtons();
                                    })}));
    swayTreesForever();
}

void GamePlaySceneSelection::attachLevelButtons() {
    Node* bg = layoutRoot->getChildByName("bg");
    for (int i = 0; i < kLevelCount; ++i) {
        // A layout without one of the buttons simply has no handler for that level.
        auto* button = dynamic_cast<Button*>(bg->getChildByName("button_" + std::to_string(i)));
        if (button)
            button->addTouchEventListener(
                [this, i](Ref* sender, Button::TouchEvent event) { onLevelTouched(sender, i, event); });
    }
}

void GamePlaySceneSelection::swayTreesForever() {
    runAction(repeatForever(sequence({delayTime(kTreeWaitBefore), callFunc([this] {
                                          treeTimelines[GameRandom::shared().nextBelow(kTreeCount)]->play("treeAnim",
                                                                                                          false);
                                      }),
                                      delayTime(kTreeWaitAfter)})));
}

void GamePlaySceneSelection::onLevelTouched(Ref* sender, int index, Button::TouchEvent event) {
    bool& deaf = beganUnderClosedGate_[index];
    if (event == Button::TouchEvent::Began) deaf = !isSceneTouchEnable();
    bool ignored = deaf;
    if (event == Button::TouchEvent::Ended || event == Button::TouchEvent::Canceled) deaf = false;
    selectedLevel = index;
    if (ignored || isLeaving() || !isSceneTouchEnable()) return;
    log("touch is working");
    buttonMenu->setEnabled(false);
    Vec2 at = static_cast<Node*>(sender)->getPosition();
    log("position x = %f, y = %f", at.x, at.y);
    // Button i starts level i + 1, after the level's cheer and its map animation.
    goTo(this, screenForLevel(index + 1), {.after = kLevelStartDelay});
    std::string cheer = "sounds/ex_" + std::to_string(GameRandom::shared().nextBelow(2)) + ".mp3";
    playEffect(cheer.c_str(), false);
    runAction(callFunc([this, index] { mapTimeline->play("level_" + std::to_string(index), false); }));
}

void GamePlaySceneSelection::eventHandler(Ref* sender) {
    if (sender != homeButton) return;
    // It does not ask the gate, but it lies under the exit popup's shade while that is open, and
    // nothing under the popup answers.
    if (exitPopup && exitPopup->isOpen) return;
    homeButton->setEnabled(false);
    goTo(this, screenRowOf(&createScene)->home,
         {.stopActions = true, .stopEffects = true, .sound = "sounds/selection.mp3"});
}
