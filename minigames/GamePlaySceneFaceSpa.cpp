/*
 * Runs the face treatment as a chain in which finishing one step offers the next tool, with the
 * brush, shower and dryer driven by shared tool objects and the towel step built here. The node
 * lookup wires everything once; after that, a pick-up starts a tool, and the dragged steps
 * registered there handle moves and releases. The steps share the opacity of the mask and the
 * drops as their progress, so the order of the chain matters.
 */
#include "minigames/GamePlaySceneFaceSpa.h"

#include <engine/actions/Actions.h>
#include <engine/fx/ParticleSystem.h>
#include <engine/layout/ActionTimeline.h>
#include <engine/scene/Sprite.h>

using namespace engine;

namespace {
constexpr int kJar = 0, kShower = 1, kTowel = 2, kDryer = 3;
constexpr int kRestFrame = 360;
constexpr uint8_t kDriedAtMost = 9;  // drying ends at this or less
const Vec2 kBrushHome(140, 296);
const Vec2 kTowelOffScreen(-200, 0);
constexpr float kFlight = 0.2f;
}  // namespace

bool GamePlaySceneFaceSpa::findGameNodes() {
    mask = dynamic_cast<Sprite*>(need(man, "center/head/mask"));
    drops = dynamic_cast<Sprite*>(need(man, "center/head/drops"));
    brush = need(sceneNode, "btn_0/brush");
    towel = need(sceneNode, "towel");
    Node* jar = need(sceneNode, "btn_0");
    // The steps are wired only past this check, because their callbacks use these nodes without
    // testing them again.
    if (!mask || !drops || !brush || !towel || !dryer.setUp(need(sceneNode, "dryer")) || !jar) return false;

    brushTool.setUp(*this, brush, jar, mask, {"spreading_mask.mp3", "working_1", "btnReady_1", kShower});
    shower.setUp(
        *this, kShower, {mask}, {drops},
        {.washed = nullptr, .home = [this] { showerFx->stopSystem(); }, .next = [this] { offerTool(kTowel); }});
    setUpTowel();
    // A move works them, and a release drops them, in this order.
    addDraggedStep(brushTool.step);
    addDraggedStep(shower.step);
    addDraggedStep(towelStep);
    return true;
}

void GamePlaySceneFaceSpa::runGameTimelines() { dryer.runTimeline(); }

void GamePlaySceneFaceSpa::afterStartSound() { enableSceneTouch(); }

void GamePlaySceneFaceSpa::showToolHint(int i) {
    if (i == kShower)
        shower.showHint();
    else
        MiniGameFrame::showToolHint(i);
}

// --- the towel -------------------------------------------------------------------------------------

void GamePlaySceneFaceSpa::setUpTowel() {
    towelStep.tool = towel;
    towelStep.loopSound = "towel.mp3";
    towelStep.follow = [this](Vec2 p) { towel->setPosition(p); };
    // A move outside the work zone, or with the drops already at 0, makes no progress.
    towelStep.counts = [this](Vec2 p) {
        return workZone->getBoundingBox().containsPoint(p) && drops->getOpacity() != 0;
    };
    towelStep.changes = {{drops, -1}};
    // With the drops at opacity 12, three counted moves bring them to 9 and end the step; finish
    // then clears the faint rest.
    towelStep.done = [this] { return drops->getOpacity() <= kDriedAtMost; };
    towelStep.finish = [this] {
        drops->setOpacity(0);
        // Picking the towel up set this flag again, so it must be cleared here or the finished
        // towel could still be taken.
        toolReady[kTowel] = false;
        stepReward();
        towel->runAction(sequence({towelWayHome(), callFunc([this] {
                                       toolBtn[kTowel]->setVisible(true);
                                       offerTool(kDryer);
                                   })}));
    };
    towelStep.wayHome = [this] { return towelWayHome(); };
    // After an early release the ready flag is still set and the drops keep their opacity, so the
    // next pick-up carries on from there.
    towelStep.afterHome = [this] {
        toolBtn[kTowel]->setVisible(true);
        pointerTimeline->play("btnReady_2", true);
    };
}

FiniteTimeAction* GamePlaySceneFaceSpa::towelWayHome() {
    // The second move takes no time: the towel glides to its button in 0.2 s, then jumps out of
    // sight as the button reappears.
    return sequence({moveTo(kFlight, toolBtn[kTowel]->getPosition()), moveTo(0, kTowelOffScreen)});
}

bool GamePlaySceneFaceSpa::pickUpTowel(Touch* touch, Vec2 p) {
    toolReady[kTowel] = true;  // the towel stays available
    // A second touch while the towel is held is claimed but does not restart the step.
    if (towelStep.held) return true;
    pointerTimeline->play("dumyPos", false);
    toolBtn[kTowel]->setVisible(false);
    takeStep(towelStep, touch);
    sceneTimeline->pause();
    sceneTimeline->gotoFrameAndPause(kRestFrame);
    towel->setPosition(p);
    return true;
}

// --- touches ---------------------------------------------------------------------------------------

bool GamePlaySceneFaceSpa::pickUpTool(int i, Touch* touch, Vec2 p) {
    switch (i) {
        case kJar:
            // The brush can be taken only once this callback has armed it; afterPickUp then tries
            // it on a later touch.
            startJar(*this, "working_0", [this] { brushTool.arm(kBrushHome); });
            return false;
        case kShower:
            return shower.pickUp(touch, p);
        case kTowel:
            return pickUpTowel(touch, p);
        case kDryer:
            dryer.start(*this, nullptr);
            return false;
    }
    return false;
}

void GamePlaySceneFaceSpa::afterPickUp(Touch* touch, Vec2 p) { brushTool.tryTake(*this, touch, p); }
