// TrimGame: both trims (see TrimGame.h). Sections: creation; the chains (one row per line of the
// game's tables: spray, cream, razor, the rubbed-in reward); the brush (the dragged rub); touches.
#include "minigames/TrimGame.h"

#include <engine/actions/Actions.h>
#include <engine/fx/ParticleSystem.h>
#include <engine/layout/ActionTimeline.h>
#include <engine/layout/LayoutLoader.h>
#include <engine/scene/Sprite.h>

using namespace engine;

namespace {
// Drives a trim as a relay of timed chains: a tap on the ready tool plays its scene animation and
// runs its rows, and the spray's rows make the cutter ready at their end. The cream breaks the
// pattern, since its chain only arms the brush; from then on afterPickUp lets a finger take it,
// and the frame feeds the moves to rub. When the lather runs low, rubbedIn disarms the brush and
// makes the razor ready, whose chain calls finishSequence. Chains and rub callbacks capture this,
// so the screen must outlive them.
const char* const kWorkAnim[4] = {"working_0", "working_1", "working_2", "working_3"};
const Vec2 kBrushHome(72, 450);
constexpr float kFlightHome = 0.2f;
constexpr uint8_t kRubbedBelow = 10;
}  // namespace

// --- creation --------------------------------------------------------------------------------------

bool TrimGame::findGameNodes() {
    brush = dynamic_cast<Sprite*>(need(sceneNode, "brush"));
    brushFoam = dynamic_cast<Sprite*>(need(sceneNode, "brush/fulform"));
    // Null when the row names no work zone or the node isn't a sprite; the check below then fails
    // the creation.
    zone_ = dynamic_cast<Sprite*>(workZone);
    Node* head = need(man, "center/head");
    if (!brush || !brushFoam || !zone_ || !head || !findTrimNodes(head)) return false;
    const char* layouts[4] = {"spray.csb", cutterLayout(), "cream.csb", "razor.csb"};
    for (int i = 0; i < 4; ++i)
        if (!(toolTimeline[i] = hold(LayoutLoader::createTimelineOrEmpty(layouts[i])))) return false;
    // Needs findTrimNodes to have run: the foamPiece pointers are copied into rub.changes here,
    // and later changes to the array wouldn't reach it.
    setUpRub();
    addDraggedStep(rub);  // the only dragged step: moves work it, a release drops it
    return true;
}

void TrimGame::runGameTimelines() {
    for (int i = 0; i < 4; ++i) toolBtn[i]->runAction(toolTimeline[i]);
}

// --- the chains: one row per line of the tables ----------------------------------------------------

Chain TrimGame::chainOf(int tool) {
    switch (tool) {
        case kSpray:
            return sprayRows();
        case kCutter:
            return cutterRows();
        case kCream:
            return creamRows();
        default:
            return razorRows();
    }
}

Chain TrimGame::sprayRows() {
    ActionTimeline* spray = toolTimeline[kSpray];
    // Each delay counts from the row before: the spray starts at 0.83 s, stops at 2.33 s, and the
    // cutter is ready at 3.16 s.
    return {
        {0.83f,
         [this, spray] {
             playEffect("hand-shower.wav", true);
             spray->play("spray", true);
         }},
        {1.5f,
         [this, spray] {
             workDone();
             spray->play("dummy", false);
         }},
        {0.83f,
         [this] {
             muSound();
             excite();
             hint("btnReady_C1");
             ready(kCutter);
         }},
    };
}

Chain TrimGame::creamRows() {
    return {
        {1.0f,
         [this] {
             brushArmed = true;
             hint("btnReady_C3");
             muSound();
             successSound();
             excite();
         }},
    };
}

Chain TrimGame::razorRows() {
    auto snip = [this] { playEffect("scissor.mp3", false); };
    auto shave = [this](int pair) {
        return [this, pair] {
            stopAllEffect();
            for (Node* n : razorPairs[pair]) n->setVisible(false);
        };
    };
    // The pairs vanish 1.2, 1.96 and 2.72 s after the tap, each time with the snip sound stopped;
    // the finish sequence starts at 5.38 s.
    return {
        {0.6f, snip},
        {0.6f, shave(0)},
        {0.16f, snip},
        {0.6f, shave(1)},
        {0.16f, snip},
        {0.6f, shave(2)},
        {0.16f, nullptr},  // this line of the table waits twice: 0.16 s, then 1.5 s
        {1.5f, [this] { playEffect("whooshOut.mp3", false); }},
        {0.5f, [this] { workDone(); }},
        {0.1f,
         [this] {
             excite();
             whenBDSound();
         }},
        {0.4f, [this] { finishSequence(); }},
    };
}

Chain TrimGame::rubbedRows() {
    return {
        {0, [this] { hint("btnReady_C4"); }},
        {0,
         [this] {
             ready(kRazor);
             toolTimeline[kRazor]->play("indication", true);
         }},
    };
}

void TrimGame::workDone() {
    stopAllEffect();
    burstFx->resetSystem();
    playEffect("treatment_board.mp3", false);
}

void TrimGame::muSound() { playEffect(randomSound("sounds/mu_", 4).c_str(), false); }

void TrimGame::successSound() { playEffect(randomSound("sounds/success_", 3).c_str(), false); }

void TrimGame::whenBDSound() { playEffect(randomSound("whenBD_", 2).c_str(), false); }

void TrimGame::excite() { reactTimeline->play("excite", false); }

void TrimGame::hint(const char* anim) { pointerTimeline->play(anim, true); }

// Makes the same offer as offerTool but without showToolHint, because the rows here name their own
// hints, such as "btnReady_C1".
void TrimGame::ready(int i) {
    toolReady[i] = true;
    currentTool = i;
}

void TrimGame::offerCream() {
    hint("btnReady_C2");
    ready(kCream);
    // Loops past the tap on the cream, until a finger takes the brush and afterPickUp plays
    // "dummy".
    toolTimeline[kCream]->play("indication", true);
}

// --- the brush -------------------------------------------------------------------------------------

void TrimGame::setUpRub() {
    rub.tool = brush;
    rub.loopSound = "foam-rubbing.mp3";
    rub.follow = [this](Vec2 p) { brush->setPosition(inBrushSpace(p)); };
    rub.counts = [this](Vec2) { return checkCollosion(brush, zone_) && brushFoam->getOpacity() != 0; };
    rub.changes = {{brushFoam, -1}};
    for (Sprite* s : foamPiece) rub.changes.push_back({s, +1});
    // The lather has to reach 9 before this holds: from a full 255 that takes 246 counted moves,
    // after which rubbedIn clears the rest.
    rub.done = [this] { return brushFoam->getOpacity() < kRubbedBelow; };
    rub.finish = [this] { rubbedIn(); };
    // brushHome is read at the release, not here, so the value set at the cutter's tap is used.
    rub.wayHome = [this] { return moveTo(kFlightHome, brushHome); };
    rub.afterHome = [this] { hint("btnReady_C3"); };
}

void TrimGame::rubbedIn() {
    brushFoam->setOpacity(0);
    for (Sprite* s : opaqueWhenRubbed) s->setOpacity(255);
    for (Node* n : hiddenWhenRubbed) n->setVisible(false);
    brushArmed = false;
    stepReward([this] { sceneTimeline->play("working_2_1", false); });
    runChain(this, rubbedRows());
}

Vec2 TrimGame::inBrushSpace(Vec2 p) const { return brush->getParent()->convertToNodeSpace(convertToWorldSpace(p)); }

// --- touches ---------------------------------------------------------------------------------------

bool TrimGame::pickUpTool(int i, Touch*, Vec2) {
    sceneTimeline->play(kWorkAnim[i], false);
    pointerTimeline->play("dumyPos", false);
    if (i == kCutter) brushHome = kBrushHome;
    if (i == kRazor) toolTimeline[kRazor]->play("dummy", false);
    runChain(this, chainOf(i));
    // Lets afterPickUp see the same touch; on the cream's tap nothing is taken, since the brush is
    // armed 1 s later.
    return false;
}

void TrimGame::afterPickUp(Touch* touch, Vec2 p) {
    // The brush's box lies in its parent's space, so the layer point is converted first; rub.held
    // keeps a second finger from taking over the brush.
    if (!brushArmed || rub.held || !brush->getBoundingBox().containsPoint(inBrushSpace(p))) return;
    takeStep(rub, touch);
    toolTimeline[kCream]->play("dummy", false);
    pointerTimeline->play("dumyPos", false);
}
