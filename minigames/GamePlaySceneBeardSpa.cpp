#include "minigames/GamePlaySceneBeardSpa.h"

#include <engine/actions/Actions.h>
#include <engine/fx/ParticleSystem.h>
#include <engine/layout/ActionTimeline.h>
#include <engine/scene/Sprite.h>

using namespace engine;

namespace {
constexpr int kFirstJar = 0, kShower = 1, kSecondJar = 2, kDryer = 3;
constexpr float kDropsFade = 5.66f;  // from the moment the dryer starts blowing

// What differs between the two jars and their brushes.
struct JarRow {
    const char* button;
    const char* mask;
    const char* jarAnim;  // on the scene timeline when the jar is tapped
    Vec2 brushHome;       // in the jar button's space
    SpaBrush::Look look;
};
const JarRow kJars[2] = {
    {"btn_0", "center/head/maskBreard_0", "working_0", {140, 296}, {"mask_0.mp3", "working_1", "btnReady_1", kShower}},
    {"btn_2",
     "center/head/maskBreard_1",
     "working_00",
     {320, 296},
     {"mask_1.mp3", "working_01", "btnReady_2", kShower}},
};
}  // namespace

bool GamePlaySceneBeardSpa::findGameNodes() {
    for (int j = 0; j < 2; ++j) maskBeard[j] = dynamic_cast<Sprite*>(need(man, kJars[j].mask));
    drops = dynamic_cast<Sprite*>(need(man, "center/head/drops"));
    towel = need(sceneNode, "towel");
    if (!maskBeard[0] || !maskBeard[1] || !drops || !towel || !dryer.setUp(need(sceneNode, "dryer"))) return false;
    for (int j = 0; j < 2; ++j) {
        Node* jar = need(sceneNode, kJars[j].button);
        Node* brush = need(sceneNode, std::string(kJars[j].button) + "/brush");
        if (!jar || !brush) return false;
        brushTool[j].setUp(*this, brush, jar, maskBeard[j], kJars[j].look);
    }
    shower.setUp(*this, kShower, {maskBeard[0], maskBeard[1]}, {drops},
                 {.washed = [this] { washed(); }, .home = nullptr, .next = [this] { offerAfterWash(); }});
    // A move works them, and a release drops them, in this order: first brush, second brush, shower.
    for (SpaBrush& b : brushTool) addDraggedStep(b.step);
    addDraggedStep(shower.step);
    return true;
}

void GamePlaySceneBeardSpa::runGameTimelines() { dryer.runTimeline(); }

void GamePlaySceneBeardSpa::showToolHint(int i) {
    switch (i) {
        case kShower:
            shower.showHint();
            break;
        case kSecondJar:
            pointerTimeline->play("btnReady_00", true);
            break;
        default:
            MiniGameFrame::showToolHint(i);
    }
}

// --- the washes ------------------------------------------------------------------------------------

// Only the first wash leaves drops in the beard; the second leaves them as they are.
void GamePlaySceneBeardSpa::washed() {
    ++washCount;
    shower.setRaising(false);
}

void GamePlaySceneBeardSpa::offerAfterWash() {
    if (washCount == 1) {
        offerTool(kSecondJar);
        return;
    }
    showerFx->stopSystem();  // it has sprayed unseen since the first wash
    offerTool(kDryer);
}

// --- touches ---------------------------------------------------------------------------------------

bool GamePlaySceneBeardSpa::pickUpTool(int i, Touch* touch, Vec2 p) {
    switch (i) {
        case kFirstJar:
        case kSecondJar: {
            int j = i == kFirstJar ? 0 : 1;
            startJar(*this, kJars[j].jarAnim, [this, j] { brushTool[j].arm(kJars[j].brushHome); });
            return false;
        }
        case kShower:
            return shower.pickUp(touch, p);
        case kDryer:
            dryer.start(*this, [this] { drops->runAction(fadeTo(kDropsFade, 0)); });
            return false;
    }
    return false;
}

// The first brush is taken before the second.
void GamePlaySceneBeardSpa::afterPickUp(Touch* touch, Vec2 p) {
    if (!brushTool[0].tryTake(*this, touch, p)) brushTool[1].tryTake(*this, touch, p);
}
