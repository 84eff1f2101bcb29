#include "minigames/GamePlaySceneFaceSpa.h"

#include "minigames/GamePlaySceneBeardSpa.h"

#include <engine/actions/Actions.h>
#include <engine/fx/ParticleSystem.h>
#include <engine/layout/ActionTimeline.h>
#include <engine/layout/LayoutLoader.h>
#include <engine/scene/Sprite.h>

#include <cstdlib>

using namespace engine;

namespace {
constexpr const char* kLayout = "faceSpa.csb";
constexpr const char* kDryerLayout = "spaDryer.csb";
constexpr int kJar = 0, kShower = 1, kTowel = 2, kDryer = 3;
constexpr int kRestFrame = 360;
constexpr uint8_t kMaskDone = 240;    // painting ends above this
constexpr uint8_t kWashedBelow = 10;  // washing ends below this
constexpr uint8_t kDriedAtMost = 9;   // drying ends at this or less
constexpr float kShowerStopX = 480;   // the shower follows the finger only left of this
constexpr float kShowerBelowButton = 20;
const Vec2 kBrushHome(140, 296);
const Vec2 kShowerFxPark(120, 780);
const Vec2 kShowerButtonPark(120, 795);
const Vec2 kTowelOffScreen(-200, 0);
constexpr float kFlight = 0.2f;
constexpr float kShowerClose = 0.3f;
constexpr float kShowerOpen = 0.4f;
constexpr float kJarWork = 2.5f;
constexpr float kDryerWork = 6.16f;
constexpr float kSoundLead = 0.5f;
constexpr float kNextHint = 0.5f;
constexpr float kTowelHintDelay = 1.0f;

const MiniGameInfo kInfo{
    "GamePlaySceneFaceSpa", kLayout, "sounds/start_0.mp3", nullptr, 1, &GamePlaySceneBeardSpa::createScene};
}  // namespace

const MiniGameInfo& GamePlaySceneFaceSpa::gameInfo() { return kInfo; }

bool GamePlaySceneFaceSpa::findOwnNodes() {
    mask = dynamic_cast<Sprite*>(need(man, "center/head/mask", kLayout));
    drops = dynamic_cast<Sprite*>(need(man, "center/head/drops", kLayout));
    brush = need(sceneNode, "btn_0/brush", kLayout);
    towel = need(sceneNode, "towel", kLayout);
    dryer = need(sceneNode, "dryer", kLayout);
    dryerTimeline = LayoutLoader::createTimeline(kDryerLayout);
    if (!mask || !drops || !brush || !towel || !dryer || !dryerTimeline) return false;
    hold(dryerTimeline);
    return true;
}

void GamePlaySceneFaceSpa::runOwnTimelines() {
    dryer->runAction(dryerTimeline);
    dryerTimeline->gotoFrameAndPause(0);
}

void GamePlaySceneFaceSpa::afterStartSound() { enableSceneTouch(); }

void GamePlaySceneFaceSpa::showToolHint(int i) {
    if (i == kShower)
        sceneTimeline->play("btnReady_2", true);
    else
        GamePlayFrame::showToolHint(i);
}

Vec2 GamePlaySceneFaceSpa::inJarSpace(Vec2 p) const {
    return toolBtn[kJar]->convertToNodeSpace(convertToWorldSpace(p));
}

// --- pick-up ---------------------------------------------------------------------------------------

bool GamePlaySceneFaceSpa::pickUpTool(int i, Vec2 p) {
    switch (i) {
        case kJar:
            startJar();
            return false;
        case kShower:
            return pickUpShower(p);
        case kTowel:
            return pickUpTowel(p);
        case kDryer:
            startDryer();
            return false;
    }
    return false;
}

void GamePlaySceneFaceSpa::startJar() {
    sceneTimeline->play("working_0", false);
    pointerTimeline->play("dumyPos", false);
    runAction(sequence({
        delayTime(kSoundLead),
        callFunc([this] { playEffect("spreading_mask.mp3", true); }),
        delayTime(kJarWork),
        callFunc([this] {
            burstFx->resetSystem();
            playEffect("treatment_board.mp3", false);
        }),
        callFunc([this] { reactTimeline->play("excite", false); }),
        callFunc([this] {
            stopAllEffect();
            pointerTimeline->play("btnReady_1", true);
            brushArmed = true;
            brushHome = kBrushHome;
        }),
    }));
}

bool GamePlaySceneFaceSpa::pickUpShower(Vec2 p) {
    toolReady[kShower] = true;   // the shower stays available
    if (dropsHeld) return true;  // another finger holds it
    dropsHeld = true;
    sceneTimeline->pause();
    sceneTimeline->gotoFrameAndPause(kRestFrame);
    showerFx->stopAllActions();
    showerFx->setPosition(Vec2(p.x, toolBtn[kShower]->getPositionY() - kShowerBelowButton));
    showerFx->runAction(scaleTo(kShowerOpen, 1, 1));
    return true;
}

bool GamePlaySceneFaceSpa::pickUpTowel(Vec2 p) {
    toolReady[kTowel] = true;  // the towel stays available
    if (towelHeld) return true;
    pointerTimeline->play("dumyPos", false);
    toolBtn[kTowel]->setVisible(false);
    towelHeld = true;
    sceneTimeline->pause();
    sceneTimeline->gotoFrameAndPause(kRestFrame);
    towel->setPosition(p);
    return true;
}

void GamePlaySceneFaceSpa::startDryer() {
    sceneTimeline->play("working_2", false);
    pointerTimeline->play("dumyPos", false);
    dryerTimeline->play("drying", false);
    runAction(sequence({
        delayTime(kSoundLead),
        callFunc([this] { playEffect("dryer.mp3", true); }),
        delayTime(kDryerWork),
        callFunc([this] {
            stopAllEffect();
            sceneTimeline->play("working_3", false);
        }),
        callFunc([this] { burstFx->resetSystem(); }),
        callFunc([this] { playEffect(randomSound("whenBD_", 2).c_str(), false); }),
        callFunc([this] { playEffect(randomSound("sounds/success_", 3).c_str(), false); }),
        callFunc([this] { reactTimeline->play("excite", false); }),
        delayTime(kSoundLead),
        callFunc([this] { finishSequence(); }),
    }));
}

void GamePlaySceneFaceSpa::afterPickUp(Vec2 p) {
    if (brushArmed && !brushHeld && brush->getBoundingBox().containsPoint(inJarSpace(p))) {
        pointerTimeline->play("dumyPos", false);
        brushHeld = true;
    }
}

// --- work ------------------------------------------------------------------------------------------

void GamePlaySceneFaceSpa::workMove(Vec2 p) {
    if (brushHeld) moveBrush(p);
    if (dropsHeld) moveShower(p);
    if (towelHeld) moveTowel(p);
}

void GamePlaySceneFaceSpa::moveBrush(Vec2 p) {
    brush->setPosition(inJarSpace(p));
    if (!workZone->getBoundingBox().containsPoint(p) || mask->getOpacity() == 255) return;
    mask->setOpacity(uint8_t(mask->getOpacity() + 1));
    if (!loopOn) {
        loopOn = true;
        playEffect("spreading_mask.mp3", true);
    }
    if (mask->getOpacity() <= kMaskDone) return;

    mask->setOpacity(255);
    brushArmed = false;
    brushHeld = false;
    stepReward();
    sceneTimeline->play("working_1", false);
    runAction(sequence({delayTime(kNextHint), callFunc([this] { offerTool(kShower); })}));
}

void GamePlaySceneFaceSpa::moveShower(Vec2 p) {
    Node* shower = toolBtn[kShower];
    if (p.x < kShowerStopX) {
        shower->setPositionX(p.x);
        showerFx->setPositionX(p.x);
    }
    if (!workZone->getBoundingBox().intersectsRect(shower->getBoundingBox()) || mask->getOpacity() == 0) return;
    mask->setOpacity(uint8_t(mask->getOpacity() - 1));
    drops->setOpacity(uint8_t(drops->getOpacity() + 1));
    if (!loopOn) {
        loopOn = true;
        playEffect("water-sound.mp3", true);
    }
    if (mask->getOpacity() >= kWashedBelow) return;

    mask->setOpacity(0);
    toolReady[kShower] = false;
    dropsHeld = false;
    stepReward();
    closeShower();
    shower->runAction(sequence({
        showerWayHome(),
        callFunc([this] {
            sceneTimeline->play("btnReady_2", false);
            showerFx->stopSystem();
        }),
        delayTime(kTowelHintDelay),
        callFunc([this] { offerTool(kTowel); }),
    }));
}

void GamePlaySceneFaceSpa::moveTowel(Vec2 p) {
    towel->setPosition(p);
    if (!workZone->getBoundingBox().containsPoint(p) || drops->getOpacity() == 0) return;
    drops->setOpacity(uint8_t(drops->getOpacity() - 1));
    if (!loopOn) {
        loopOn = true;
        playEffect("towel.mp3", true);
    }
    if (drops->getOpacity() > kDriedAtMost) return;

    drops->setOpacity(0);
    toolReady[kTowel] = false;
    towelHeld = false;
    stepReward();
    towel->runAction(sequence({towelWayHome(), callFunc([this] {
                                   toolBtn[kTowel]->setVisible(true);
                                   offerTool(kDryer);
                               })}));
}

// --- release ---------------------------------------------------------------------------------------

void GamePlaySceneFaceSpa::closeShower() {
    showerFx->stopAllActions();
    showerFx->runAction(sequence({scaleTo(kShowerClose, 0, 1), moveTo(0, kShowerFxPark)}));
}

FiniteTimeAction* GamePlaySceneFaceSpa::showerWayHome() {
    return sequence({delayTime(kShowerClose), moveTo(kFlight, kShowerButtonPark)});
}

FiniteTimeAction* GamePlaySceneFaceSpa::towelWayHome() {
    return sequence({moveTo(kFlight, toolBtn[kTowel]->getPosition()), moveTo(0, kTowelOffScreen)});
}

void GamePlaySceneFaceSpa::releaseTool(Vec2) {
    if (brushHeld) {
        brushHeld = false;
        sendToolHome(brush, moveTo(kFlight, brushHome), [this] { pointerTimeline->play("btnReady_1", true); });
    }
    if (dropsHeld) {
        dropsHeld = false;
        closeShower();
        sendToolHome(toolBtn[kShower], showerWayHome(), [this] { sceneTimeline->play("btnReady_2", true); });
    }
    if (towelHeld) {
        towelHeld = false;
        sendToolHome(towel, towelWayHome(), [this] {
            toolBtn[kTowel]->setVisible(true);
            pointerTimeline->play("btnReady_2", true);
        });
    }
}
