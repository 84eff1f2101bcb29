// SpaTools: the tools both spas share (see SpaTools.h). Sections: automatic tools (the jar, the
// dryer); the brush; the shower.
#include "minigames/tools/SpaTools.h"

#include "common/Music.h"
#include "minigames/tools/TimedChain.h"
#include "minigames/tools/ToolHost.h"

#include <engine/actions/Actions.h>
#include <engine/events/Touch.h>
#include <engine/fx/ParticleSystem.h>
#include <engine/layout/ActionTimeline.h>
#include <engine/layout/LayoutLoader.h>
#include <engine/scene/Sprite.h>

#include <algorithm>

using namespace engine;

namespace {
// Runs the spa tools against a screen that implements ToolHost, which supplies the timelines,
// sounds, particles and nodes. The jar and the dryer work alone after one tap, as timed chains on
// the host's layer. The brush and the shower instead fill in a DraggedStep in setUp; once it is
// taken, moves change sprite opacities until the threshold is passed and the finish callback leads
// on to the next tool. Those callbacks capture this, so after setUp the object must stay in place,
// and its host alive, while a step or action can still call back.
constexpr const char* kDryerLayout = "spaDryer.csb";
constexpr float kSoundLead = 0.5f;  // from the tap to the work sound
constexpr float kJarWork = 2.5f;
constexpr float kDryerWork = 6.16f;
constexpr float kFinishDelay = 0.5f;
// 241 is the first value that passes: a mask that starts at 0 needs 241 counted moves, then finish
// sets it to 255.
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

void startJar(ToolHost& game, const char* workAnim, std::function<void()> armBrush) {
    game.sceneAnim().play(workAnim, false);
    game.pointerAnim().play("dumyPos", false);
    // The rows run after this call has returned and reach the host through this pointer, 0.5 s and
    // 3 s after the tap.
    ToolHost* g = &game;
    runChain(&game.toolLayer(), {
                                    {kSoundLead, [g] { g->playSound("spreading_mask.mp3", true); }},
                                    {kJarWork,
                                     [g, arm = std::move(armBrush)] {
                                         g->rewardBurst().resetSystem();
                                         g->playSound("treatment_board.mp3", false);
                                         g->characterAnim().play("excite", false);
                                         g->stopSounds();
                                         // Called without a check, so armBrush must not be empty:
                                         // an empty std::function throws here.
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
    // Uses node and timeline unchecked, so setUp must have returned true; frame 0 holds until
    // start plays "drying".
    node->runAction(timeline.get());
    timeline->gotoFrameAndPause(0);
}

void SpaDryer::start(ToolHost& game, std::function<void()> blowing) {
    game.sceneAnim().play("working_2", false);
    game.pointerAnim().play("dumyPos", false);
    timeline->play("drying", false);
    ToolHost* g = &game;
    // The sound starts at 0.5 s and stops at 6.66 s, and the finish sequence comes at 7.16 s, so
    // the dryer ends the game.
    runChain(&game.toolLayer(), {
                                    {kSoundLead,
                                     [g, blowing = std::move(blowing)] {
                                         g->playSound("dryer.mp3", true);
                                         if (blowing) blowing();
                                     }},
                                    {kDryerWork,
                                     [g] {
                                         g->stopSounds();
                                         g->sceneAnim().play("working_3", false);
                                         g->rewardBurst().resetSystem();
                                         g->playSound(Music::randomSound("whenBD_", 2).c_str(), false);
                                         g->playSound(Music::randomSound("sounds/success_", 3).c_str(), false);
                                         g->characterAnim().play("excite", false);
                                     }},
                                    {kFinishDelay, [g] { g->finishSequence(); }},
                                });
}

// --- the brush -------------------------------------------------------------------------------------

void SpaBrush::setUp(ToolHost& game, Node* brushNode, Node* jarButton, Sprite* painted, Look look) {
    game_ = &game;
    brush = brushNode;
    button = jarButton;
    mask = painted;
    look_ = look;
    step.tool = brush;
    step.loopSound = look.loopSound;
    step.follow = [this](Vec2 p) { brush->setPosition(inButtonSpace(p)); };
    // Tests the finger, not the brush, against the work zone; a mask already at 255 stops
    // counting.
    step.counts = [this](Vec2 p) {
        return game_->workArea().getBoundingBox().containsPoint(p) && mask->getOpacity() != 255;
    };
    step.changes = {{mask, +1}};
    step.done = [this] { return mask->getOpacity() > kPaintedAbove; };
    step.finish = [this] {
        mask->setOpacity(255);
        armed = false;
        game_->rewardStep();
        game_->sceneAnim().play(look_.doneAnim, false);
        game_->toolLayer().runAction(
            sequence({delayTime(kNextOfferDelay), callFunc([this] { game_->offerTool(look_.nextTool); })}));
    };
    // home is read when the brush is let go, so it flies to the point given to the latest arm, in
    // the jar button's space.
    step.wayHome = [this] { return moveTo(kFlight, home); };
    step.afterHome = [this] { game_->pointerAnim().play(look_.hint, true); };
}

void SpaBrush::arm(Vec2 homePoint) {
    game_->pointerAnim().play(look_.hint, true);
    armed = true;
    home = homePoint;
}

bool SpaBrush::tryTake(ToolHost& game, const Touch* touch, Vec2 p) {
    if (!armed || step.held || !brush->getBoundingBox().containsPoint(inButtonSpace(p))) return false;
    game.pointerAnim().play("dumyPos", false);
    game.takeStep(step, touch);
    return true;
}

Vec2 SpaBrush::inButtonSpace(Vec2 p) const {
    return button->convertToNodeSpace(game_->toolLayer().convertToWorldSpace(p));
}

// --- the shower ------------------------------------------------------------------------------------

void SpaShower::setUp(ToolHost& game, int toolIndex, std::vector<Sprite*> lowers, std::vector<Sprite*> raises,
                      Wash wash) {
    game_ = &game;
    index = toolIndex;
    lowered = std::move(lowers);
    raised = std::move(raises);
    wash_ = std::move(wash);
    Node* button = &game.toolButton(index);
    step.tool = button;
    step.loopSound = "water-sound.mp3";
    step.follow = [this, button](Vec2 p) {
        // Past the limit the button stays where the last accepted move left it and isn't clamped:
        // going from x 470 to 500 leaves it at 470.
        if (p.x >= kShowerStopX) return;
        button->setPositionX(p.x);
        game_->showerSpray().setPositionX(p.x);
    };
    step.counts = [this, button](Vec2) {
        bool over = game_->workArea().getBoundingBox().intersectsRect(button->getBoundingBox());
        // With no lowered sprites this is false, so the step never counts and never finishes,
        // although all_of in done would hold for an empty list.
        return over && std::any_of(lowered.begin(), lowered.end(), [](Sprite* s) { return s->getOpacity() > 0; });
    };
    // Builds step.changes from the two lists, so it must follow the moves above.
    setRaising(true);
    // The most opaque sprite decides: with 5 and 12, three more counted moves bring them to 2 and
    // 9, and only then does it hold.
    step.done = [this] {
        return std::all_of(lowered.begin(), lowered.end(), [](Sprite* s) { return s->getOpacity() < kWashedBelow; });
    };
    step.finish = [this] { finishWash(); };
    step.wayHome = [this] {
        closeSpray();
        return flightHome();
    };
    step.afterHome = [this] { showHint(); };
}

void SpaShower::showHint() { game_->sceneAnim().play("btnReady_2", true); }

void SpaShower::setRaising(bool on) {
    // Rebuilt from scratch, so repeated calls don't add double entries; with on false the raised
    // sprites stay listed but keep their opacity.
    step.changes.clear();
    for (Sprite* s : lowered) step.changes.push_back({s, -1});
    for (Sprite* s : raised) step.changes.push_back({s, on ? +1 : 0});
}

bool SpaShower::pickUp(const Touch* touch, Vec2 p) {
    game_->setToolReady(index, true);  // the shower stays available
    if (step.held) return true;        // another finger holds it
    game_->takeStep(step, touch);
    game_->sceneAnim().pause();
    game_->sceneAnim().gotoFrameAndPause(kRestFrame);
    ParticleSystem* spray = &game_->showerSpray();
    // Stops a closing still under way; its last move would otherwise park the spray while it is in
    // use.
    spray->stopAllActions();
    spray->setPosition(Vec2(p.x, game_->toolButton(index).getPositionY() - kSprayBelowButton));
    spray->runAction(scaleTo(kSprayOpen, 1, 1));
    return true;
}

void SpaShower::closeSpray() {
    ParticleSystem* spray = &game_->showerSpray();
    spray->stopAllActions();
    spray->runAction(sequence({scaleTo(kSprayClose, 0, 1), moveTo(0, kSprayPark)}));
}

FiniteTimeAction* SpaShower::flightHome() {
    // Waits 0.3 s while the spray narrows, then flies for 0.2 s, so the button is home after 0.5
    // s.
    return sequence({delayTime(kSprayClose), moveTo(kFlight, kShowerButtonPark)});
}

void SpaShower::finishWash() {
    for (Sprite* s : lowered) s->setOpacity(0);
    game_->setToolReady(index, false);
    game_->rewardStep();
    closeSpray();
    if (wash_.washed) wash_.washed();
    // Goes round sendToolHome, so busy isn't set and touches are still taken during the flight;
    // the cleared ready flag keeps the shower from being picked up. wash_.home runs after 0.5 s
    // and wash_.next, which must not be empty, after 1.5 s.
    game_->toolButton(index).runAction(sequence({
        flightHome(),
        callFunc([this] {
            game_->sceneAnim().play("btnReady_2", false);
            if (wash_.home) wash_.home();
        }),
        delayTime(kNextHintDelay),
        callFunc([this] { wash_.next(); }),
    }));
}
