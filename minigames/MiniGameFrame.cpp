// MiniGameFrame: the part every mini-game adds to the screen frame (see MiniGameFrame.h).
// Sections: creation (the character, tools, pointer and work zone); entry (the start sound, the
// first offer); touches (the default composition of the frame's steps); dragged steps (take, work,
// release); reward and finish (stepReward, sendToolHome, finishSequence).
#include "minigames/MiniGameFrame.h"

#include <engine/actions/Actions.h>
#include <engine/events/Touch.h>
#include <engine/fx/ParticleSystem.h>
#include <engine/layout/ActionTimeline.h>
#include <engine/layout/LayoutLoader.h>
#include <engine/scene/Sprite.h>

#include <algorithm>

using namespace engine;

namespace {
// Runs a mini-game screen from its entry to its level-complete board. A timed first offer makes
// one tool ready; a touch on it clears the offer and hands over to the game's pickUpTool, and if
// that returns false the touch goes on to afterPickUp. Moves and releases pass through the list of
// dragged steps, where the finger id decides which step reacts. Two flags tie the parts together:
// busy refuses new touches while a tool flies home, and loopOn keeps a work sound from being
// started twice.
constexpr const char* kCharacterLayout = "char_boy_spa.csb";
constexpr float kEyeReach = 2.0f;
constexpr float kFirstOfferDelay = 1.66f;
const Vec2 kShowerPark(120, 780);
constexpr int kShowerZ = 6;
constexpr float kBoardScale = 0.75f;
constexpr float kBoardTween = 0.3f;
constexpr float kBoardHold = 1.5f;
}  // namespace

// --- creation --------------------------------------------------------------------------------------

void MiniGameFrame::resetState() {
    currentTool = 0;
    toolReady.fill(false);
    busy = false;
    loopOn = false;
}

bool MiniGameFrame::createOwnEffects() {
    showerFx = hold(ParticleSystem::createOrEmpty("particles/spaShower.plist"));
    return showerFx != nullptr;
}

bool MiniGameFrame::findOwnNodes() {
    if (const char* pointer = row().pointerLayout) {
        handPointer = need(sceneNode, "handPointer");
        pointerTimeline = hold(LayoutLoader::createTimelineOrEmpty(pointer));
        if (!handPointer || !pointerTimeline) return false;
    }
    // workZone stays null when the row names none, and workArea() dereferences it, so a tool that
    // asks for the work area needs a row with a zone.
    if (const char* zone = row().workZone)
        if (!(workZone = need(sceneNode, zone))) return false;
    man = need(sceneNode, "man");
    if (!man) return false;
    for (int i = 0; i < 4; ++i)
        if (!(toolBtn[i] = need(sceneNode, "btn_" + std::to_string(i)))) return false;
    eyeLens = need(man, "center/head/eyesLens/lens");
    if (!eyeLens) return false;
    // Taken before a touch can shift the lens; eyesRest puts it back here when a touch ends.
    eyeRest = eyeLens->getPosition();
    // Comes after man, toolBtn and workZone are set because overrides read them: TrimGame casts
    // workZone and searches under man.
    if (!findGameNodes()) return false;
    // Two timelines from the same layout let the breathing loop run on one while a reaction plays
    // on the other.
    idleTimeline = hold(LayoutLoader::createTimeline(kCharacterLayout));
    reactTimeline = hold(LayoutLoader::createTimeline(kCharacterLayout));
    return idleTimeline && reactTimeline;
}

// --- entry -----------------------------------------------------------------------------------------

void MiniGameFrame::placeOwnEffects() {
    showerFx->setPosition(kShowerPark);
    showerFx->setScaleX(0);  // runs unseen until a shower opens it
    addChild(showerFx, kShowerZ);
}

void MiniGameFrame::runOwnTimelines() {
    if (pointerTimeline) {
        handPointer->runAction(pointerTimeline);
        pointerTimeline->gotoFrameAndPause(0);
    }
    runGameTimelines();
    man->runAction(idleTimeline);
    man->runAction(reactTimeline);
}

void MiniGameFrame::onEnterTransitionDidFinish() {
    ScreenFrame::onEnterTransitionDidFinish();
    playEffect(row().startSound, false);
    afterStartSound();
    sceneTimeline->play("inComing", false);
    idleTimeline->play("breathing", true);
    scheduleFirstOffer();
}

void MiniGameFrame::scheduleFirstOffer() {
    runAction(sequence({delayTime(kFirstOfferDelay), callFunc([this] { offerTool(0); })}));
}

// Earlier ready flags are left as they are, but pickUpOffered looks only at currentTool, so the
// latest offer is the one that can be tapped. i indexes arrays of four without a check and must be
// 0 to 3.
void MiniGameFrame::offerTool(int i) {
    toolReady[i] = true;
    showToolHint(i);
    currentTool = i;
}

void MiniGameFrame::showToolHint(int i) {
    if (pointerTimeline) pointerTimeline->play("btnReady_" + std::to_string(i), true);
}

// --- touches ---------------------------------------------------------------------------------------

void MiniGameFrame::eyesFollow(Vec2 p) { iMover(kEyeReach, eyeLens, eyeRest, p); }

void MiniGameFrame::eyesRest() { eyeLens->setPosition(eyeRest); }

bool MiniGameFrame::pickUpOffered(Touch* touch, Vec2 p) {
    int i = currentTool;
    if (!toolReady[i] || !toolBtn[i]->getBoundingBox().containsPoint(p)) return false;
    // Cleared before the game's pick-up runs, so that a second tap can't start the tool again; a
    // tool that stays available sets it again there, as SpaShower::pickUp does.
    toolReady[i] = false;
    // Must precede pickUpTool, which may start a new scene animation that a later pause would
    // freeze.
    sceneTimeline->pause();
    playEffect("pick.mp3", false);
    return pickUpTool(i, touch, p);
}

bool MiniGameFrame::touchBegan(Touch* touch) {
    if (!gateOpen()) return false;
    Vec2 p = touchPoint(touch);
    if (busy) return false;
    eyesFollow(p);
    leaveByButtons(p);
    sparkleAt(p);
    if (pickUpOffered(touch, p)) return true;
    afterPickUp(touch, p);
    return true;
}

void MiniGameFrame::touchMoved(Touch* touch) {
    Vec2 p = touchPoint(touch);
    sparkleFollow(p);
    eyesFollow(p);
    workMove(touch, p);
}

void MiniGameFrame::touchEnded(Touch* touch) {
    Vec2 p = touchPoint(touch);
    sparkleStop();
    eyesRest();
    releaseTool(touch, p);
}

// --- dragged steps ---------------------------------------------------------------------------------

void MiniGameFrame::takeStep(DraggedStep& step, const Touch* touch) {
    step.held = true;
    step.finger = touch->getId();
}

void MiniGameFrame::workStep(DraggedStep& step, const Touch* touch, Vec2 p) {
    if (!step.heldBy(touch->getId())) return;
    // The tool follows before the move is counted, so counts sees the tool where this move has put
    // it; a move that doesn't count still drags it.
    if (step.follow) step.follow(p);
    if (!step.counts(p)) return;
    // The sum is made in int and clamped before the cast: 0 - 1 gives 0 and 255 + 1 gives 255,
    // where storing it unclamped would wrap round.
    for (const OpacityChange& c : step.changes)
        c.sprite->setOpacity(uint8_t(std::clamp(int(c.sprite->getOpacity()) + c.delta, 0, 255)));
    if (!loopOn) {
        loopOn = true;
        playEffect(step.loopSound, true);
    }
    if (!step.done()) return;
    // Cleared before finish so that the finger's later touch end finds nothing held and doesn't
    // send the tool home.
    step.held = false;
    step.finish();
}

bool MiniGameFrame::releaseStep(DraggedStep& step, const Touch* touch) {
    if (!step.heldBy(touch->getId())) return false;
    step.held = false;
    sendToolHome(step.tool, step.wayHome(), step.afterHome);
    return true;
}

// The step's address is kept, so it must stay in place while the frame uses it; adding it twice
// would count each move twice.
void MiniGameFrame::addDraggedStep(DraggedStep& step) { draggedSteps_.push_back(&step); }

const Node* MiniGameFrame::heldTool() const {
    for (const DraggedStep* step : draggedSteps_)
        if (step->held) return step->tool;
    return nullptr;
}

void MiniGameFrame::workMove(Touch* touch, Vec2 p) {
    for (DraggedStep* step : draggedSteps_) workStep(*step, touch, p);
}

void MiniGameFrame::releaseTool(Touch* touch, Vec2) {
    for (DraggedStep* step : draggedSteps_) releaseStep(*step, touch);
}

// --- reward and finish -----------------------------------------------------------------------------

void MiniGameFrame::stepReward(const std::function<void()>& beforeExcite) {
    burstFx->resetSystem();
    // Silences the work loop first; placed after the calls below, it would cut the reward sounds
    // too.
    stopAllEffect();
    loopOn = false;
    playEffect(randomSound("sounds/success_", 3).c_str(), false);
    playEffect(randomSound("sounds/mu_", 4).c_str(), false);
    playEffect("treatment_board.mp3", false);
    playEffect("whooshOut.mp3", false);
    if (beforeExcite) beforeExcite();
    reactTimeline->play("excite", false);
}

void MiniGameFrame::sendToolHome(Node* tool, FiniteTimeAction* wayHome, std::function<void()> showHint) {
    // Lifted by the callback behind wayHome, so the flight has to run to its end before touches
    // are taken again.
    busy = true;
    loopOn = false;
    stopAllEffect();
    playEffect("whooshOut.mp3", false);
    tool->runAction(sequence({wayHome, callFunc([this, showHint = std::move(showHint)] {
                                  busy = false;
                                  if (showHint) showHint();
                              })}));
}

void MiniGameFrame::finishSequence() {
    if (row().stopEffectsAtFinish) stopAllEffect();
    // The board pops in, plays its animation, holds, bursts and goes; then the popup.
    completeLevel(row().level, {
                                   easeCubicInOut(scaleTo(kBoardTween, kBoardScale)),
                                   callFunc([this] { completeTimeline->play("diry", false); }),
                                   cheerStep(),
                                   delayTime(kBoardHold),
                                   burstStep(),
                                   easeCubicInOut(scaleTo(kBoardTween, 0)),
                               });
}
