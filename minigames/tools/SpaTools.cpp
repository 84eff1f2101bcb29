/*
 * Builds the spa tools in two ways: the jar and the dryer run a timed chain on the game after one
 * tap, while the brush and the shower fill in a DraggedStep with callbacks and leave the frame to
 * run it. Their setUp() comes before the other calls, since it stores the nodes those use. The
 * brush's and the shower's callbacks capture the tool's own address, so the tool must stay in
 * place, neither copied nor moved, from setUp() on.
 */
#include "minigames/tools/SpaTools.h"

#include "minigames/MiniGameFrame.h"
#include "minigames/tools/TimedChain.h"

#include <engine/actions/Actions.h>
#include <engine/events/Touch.h>
#include <engine/fx/ParticleSystem.h>
#include <engine/layout/ActionTimeline.h>
#include <engine/layout/LayoutLoader.h>
#include <engine/scene/Sprite.h>

#include <algorithm>

using namespace engine;

namespace {
constexpr const char* kDryerLayout = "spaDryer.csb";
constexpr float kSoundLead = 0.5f;  // from the tap to the work sound
constexpr float kJarWork = 2.5f;
constexpr float kDryerWork = 6.16f;
constexpr float kFinishDelay = 0.5f;
// A mask that starts at 0 passes this with its 241st counted move.
constexpr uint8_t kPaintedAbove = 240;
constexpr uint8_t kWashedBelow = 10;
constexpr float kNextOfferDelay = 0.5f;
constexpr float kFlight = 0.2f;
constexpr int kRestFrame = 360;
constexpr float kShowerStopX = 480;  // the shower follows the finger only left of this
constexpr float kSprayBelowButton = 20;
constexpr float kSprayOpen = 0.4f;
constexpr float kSprayClose = 0.3f;
constexpr float kNextHintDelay = 1.0f;
const Vec2 kSprayPark(120, 780);
const Vec2 kShowerButtonPark(120, 795);
}  // namespace

// --- automatic tools -------------------------------------------------------------------------------

void startJar(MiniGameFrame& game, const char* workAnim, std::function<void()> armBrush) {
    game.sceneTimeline->play(workAnim, false);
    game.pointerTimeline->play("dumyPos", false);
    // The rows run after this function has returned, so they keep the game's address and their own
    // armBrush, which is called untested and must be set.
    MiniGameFrame* g = &game;
    runChain(&game, {
                        {kSoundLead, [g] { g->playEffect("spreading_mask.mp3", true); }},
                        {kJarWork,
                         [g, arm = std::move(armBrush)] {
                             g->burstFx->resetSystem();
                             g->playEffect("treatment_board.mp3", false);
                             g->reactTimeline->play("excite", false);
                             g->stopAllEffect();
                             arm();
                         }},
                    });
}

bool SpaDryer::setUp(Node* dryerNode) {
    node = dryerNode;
    timeline = LayoutLoader::createTimelineOrEmpty(kDryerLayout);
    return node && timeline;
}

void SpaDryer::runTimeline() {
    node->runAction(timeline.get());
    // Holds the dryer still until start() plays "drying".
    timeline->gotoFrameAndPause(0);
}

// The delays add up: sound at 0.5 s, cheers at 6.66 s, finish sequence at 7.16 s after the tap.
// `blowing` may be empty.
void SpaDryer::start(MiniGameFrame& game, std::function<void()> blowing) {
    game.sceneTimeline->play("working_2", false);
    game.pointerTimeline->play("dumyPos", false);
    timeline->play("drying", false);
    MiniGameFrame* g = &game;
    runChain(&game, {
                        {kSoundLead,
                         [g, blowing = std::move(blowing)] {
                             g->playEffect("dryer.mp3", true);
                             if (blowing) blowing();
                         }},
                        {kDryerWork,
                         [g] {
                             g->stopAllEffect();
                             g->sceneTimeline->play("working_3", false);
                             g->burstFx->resetSystem();
                             g->playEffect(MiniGameFrame::randomSound("whenBD_", 2).c_str(), false);
                             g->playEffect(MiniGameFrame::randomSound("sounds/success_", 3).c_str(), false);
                             g->reactTimeline->play("excite", false);
                         }},
                        {kFinishDelay, [g] { g->finishSequence(); }},
                    });
}

// --- the brush -------------------------------------------------------------------------------------

void SpaBrush::setUp(MiniGameFrame& game, Node* brushNode, Node* jarButton, Sprite* painted, Look look) {
    game_ = &game;
    brush = brushNode;
    button = jarButton;
    mask = painted;
    look_ = look;
    step.tool = brush;
    step.loopSound = look.loopSound;
    step.follow = [this](Vec2 p) { brush->setPosition(inButtonSpace(p)); };
    // The finger, not the brush's outline, has to be over the work zone.
    step.counts = [this](Vec2 p) {
        return game_->workZone->getBoundingBox().containsPoint(p) && mask->getOpacity() != 255;
    };
    step.changes = {{mask, +1}};
    step.done = [this] { return mask->getOpacity() > kPaintedAbove; };
    // Snapping the mask from 241 to 255 also makes counts() refuse further moves, and clearing
    // `armed` keeps the brush from being taken again.
    step.finish = [this] {
        mask->setOpacity(255);
        armed = false;
        game_->stepReward();
        game_->sceneTimeline->play(look_.doneAnim, false);
        game_->runAction(
            sequence({delayTime(kNextOfferDelay), callFunc([this] { game_->offerTool(look_.nextTool); })}));
    };
    // `home` is set by the time this runs: a release needs a hold, and tryTake() refuses one
    // before arm().
    step.wayHome = [this] { return moveTo(kFlight, home); };
    step.afterHome = [this] { game_->pointerTimeline->play(look_.hint, true); };
}

void SpaBrush::arm(Vec2 homePoint) {
    game_->pointerTimeline->play(look_.hint, true);
    armed = true;
    home = homePoint;
}

bool SpaBrush::tryTake(MiniGameFrame& game, const Touch* touch, Vec2 p) {
    // The brush's box is compared in the jar button's space, so p is converted first.
    if (!armed || step.held || !brush->getBoundingBox().containsPoint(inButtonSpace(p))) return false;
    game.pointerTimeline->play("dumyPos", false);
    game.takeStep(step, touch);
    return true;
}

Vec2 SpaBrush::inButtonSpace(Vec2 p) const { return button->convertToNodeSpace(game_->convertToWorldSpace(p)); }

// --- the shower ------------------------------------------------------------------------------------

void SpaShower::setUp(MiniGameFrame& game, int toolIndex, std::vector<Sprite*> lowers, std::vector<Sprite*> raises,
                      Wash wash) {
    game_ = &game;
    index = toolIndex;
    lowered = std::move(lowers);
    raised = std::move(raises);
    wash_ = std::move(wash);
    Node* button = game.toolBtn[index];
    step.tool = button;
    step.loopSound = "water-sound.mp3";
    step.follow = [this, button](Vec2 p) {
        // Moves at or past the limit are dropped, not clamped: a finger jumping from x 300 to 500
        // leaves the button and the spray at 300.
        if (p.x >= kShowerStopX) return;
        button->setPositionX(p.x);
        game_->showerFx->setPositionX(p.x);
    };
    // Here the button's box is tested, not the finger. One lowered sprite still showing is enough;
    // an empty list never counts.
    step.counts = [this, button](Vec2) {
        bool over = game_->workZone->getBoundingBox().intersectsRect(button->getBoundingBox());
        return over && std::any_of(lowered.begin(), lowered.end(), [](Sprite* s) { return s->getOpacity() > 0; });
    };
    setRaising(true);
    // The most opaque sprite decides: with two starting at 255 and 100, the second is at 0 after
    // 100 moves, but the wash lasts until the 246th.
    step.done = [this] {
        return std::all_of(lowered.begin(), lowered.end(), [](Sprite* s) { return s->getOpacity() < kWashedBelow; });
    };
    step.finish = [this] { done(); };
    // Serves a release before the wash is done; done() closes the spray and sends the button home
    // by itself.
    step.wayHome = [this] {
        closeSpray();
        return wayHome();
    };
    step.afterHome = [this] { showHint(); };
}

void SpaShower::showHint() { game_->sceneTimeline->play("btnReady_2", true); }

// Rebuilds the list from scratch, since appending would lower each sprite by 2 per move after a
// second call. It needs `lowered` and `raised` filled in.
void SpaShower::setRaising(bool on) {
    step.changes.clear();
    for (Sprite* s : lowered) step.changes.push_back({s, -1});
    for (Sprite* s : raised) step.changes.push_back({s, on ? +1 : 0});
}

bool SpaShower::pickUp(const Touch* touch, Vec2 p) {
    // The frame clears this flag at the pick-up; without setting it back, a shower let go early
    // couldn't be taken again.
    game_->toolReady[index] = true;  // the shower stays available
    if (step.held) return true;      // another finger holds it
    game_->takeStep(step, touch);
    game_->sceneTimeline->pause();
    game_->sceneTimeline->gotoFrameAndPause(kRestFrame);
    ParticleSystem* spray = game_->showerFx;
    // A closing begun by a recent release may still be running, and would shrink the spray and
    // jump it to its park position.
    spray->stopAllActions();
    spray->setPosition(Vec2(p.x, game_->toolBtn[index]->getPositionY() - kSprayBelowButton));
    spray->runAction(scaleTo(kSprayOpen, 1, 1));
    return true;
}

void SpaShower::closeSpray() {
    ParticleSystem* spray = game_->showerFx;
    spray->stopAllActions();
    spray->runAction(sequence({scaleTo(kSprayClose, 0, 1), moveTo(0, kSprayPark)}));
}

// Waits out the spray's 0.3 s closing, then flies for 0.2 s.
FiniteTimeAction* SpaShower::wayHome() {
    return sequence({delayTime(kSprayClose), moveTo(kFlight, kShowerButtonPark)});
}

void SpaShower::done() {
    for (Sprite* s : lowered) s->setOpacity(0);
    // Reverses what pickUp() set, so the used shower isn't available until it is offered again.
    game_->toolReady[index] = false;
    game_->stepReward();
    closeSpray();
    if (wash_.washed) wash_.washed();
    // `home` runs 0.5 s after the wash ends and `next` at 1.5 s. `washed` and `home` may be empty,
    // but `next` is called untested and must be set.
    game_->toolBtn[index]->runAction(sequence({
        wayHome(),
        callFunc([this] {
            game_->sceneTimeline->play("btnReady_2", false);
            if (wash_.home) wash_.home();
        }),
        delayTime(kNextHintDelay),
        callFunc([this] { wash_.next(); }),
    }));
}
