/*
 * Builds and runs the shared part of a mini-game scene, with the derived class supplying its table
 * row and hooks. Creation loads every asset and holds the loose nodes and timelines by reference;
 * entry places them in the tree and attaches the timelines; the end of the transition starts sound
 * and animation and schedules the first offer. From then on touches drive the game: currentTool,
 * toolReady and busy decide whether a touch may pick up a tool, and the derived hooks do the work.
 * Initialisation must succeed before entry, because entry uses the members without checking them
 * again.
 */
#include "minigames/GamePlayFrame.h"

#include "menus/GamePlaySceneSelection.h"
#include "menus/LevelUp.h"
#include "promo/exitMenu.h"

#include <engine/actions/Actions.h>
#include <engine/base/Log.h>
#include <engine/events/EventDispatcher.h>
#include <engine/fx/ParticleSystem.h>
#include <engine/layout/ActionTimeline.h>
#include <engine/layout/LayoutLoader.h>
#include <engine/physics/PhysicsWorld.h>
#include <engine/scene/Director.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/Texture.h>

#include <cstdlib>

using namespace engine;

namespace {
constexpr const char* kBoardLayout = "scene1Complete.csb";
constexpr const char* kPointerLayout = "indicatorFaceSpa.csb";
constexpr const char* kCharacterLayout = "char_boy_spa.csb";
constexpr float kEyeReach = 2.0f;
constexpr float kFirstOfferDelay = 1.66f;
const Vec2 kCentre(320, 480);
const Vec2 kHomePos(500, 790);
const Vec2 kNextPos(580, 790);
const Vec2 kSoundPos(580, 60);
const Vec2 kShowerPark(120, 780);
const Vec2 kHandPos(627, 315);
const Vec2 kHandPush(720, 276);
constexpr float kBoardScale = 0.75f;
constexpr float kBoardTween = 0.3f;
constexpr float kBoardHold = 1.5f;
}  // namespace

Scene* GamePlayFrame::newPhysicsScene(const char* name) {
    Scene* scene = Scene::createWithPhysics();
    scene->setScreenName(name);
    return scene;
}

// Takes over the raw layer: on failure it is deleted here, on success it goes to autorelease and
// the scene becomes its owner. The null test comes first because makeScene allocates with nothrow.
Scene* GamePlayFrame::adopt(Scene* scene, GamePlayFrame* layer) {
    if (!layer || !layer->initWithWorld(scene->getPhysicsWorld())) {
        delete layer;
        warn("could not build the screen \"%s\"", scene->getScreenName().c_str());
        return scene;  // an empty scene rather than none: the game goes on
    }
    layer->autorelease();
    scene->addChild(layer);
    return scene;
}

// A null root counts as a missing node, so the result of one lookup can be passed straight into
// the next. The caller decides whether null is fatal.
Node* GamePlayFrame::need(Node* root, const std::string& path, const char* file) {
    Node* n = root ? root->findByPath(path) : nullptr;
    if (!n) warn("layout \"%s\" has no node \"%s\"", file, path.c_str());
    return n;
}

// The numbers run from 0 to variants - 1, so 3 variants of "sounds/success_" give success_0.mp3 to
// success_2.mp3. Variants must not be zero, since it is the divisor.
std::string GamePlayFrame::randomSound(const char* prefix, int variants) {
    return prefix + std::to_string(std::rand() % variants) + ".mp3";
}

// --- creation --------------------------------------------------------------------------------------

bool GamePlayFrame::initWithWorld(PhysicsWorld* world) {
    // Any false return makes adopt delete the layer, which also drops the references held so far.
    // The texture cache is emptied before the first sprite is created, so this scene's own images
    // are loaded after the purge.
    if (!Layer::init()) return false;
    Director* director = Director::getInstance();
    director->getTextureCache()->removeAllTextures();

    currentTool = 0;
    toolReady.fill(false);
    busy = false;
    loopOn = false;
    setPhyWorld(world);

    EventDispatcher* dispatcher = director->getEventDispatcher();
    auto* contact = EventListenerPhysicsContact::create();
    // The default handlers refuse a contact at its beginning and again before solving.
    contact->onContactBegin = [](PhysicsContact&) { return false; };
    contact->onContactPreSolve = [](PhysicsContact&) { return false; };
    contact->onContactPostSolve = [](PhysicsContact&) {};
    dispatcher->addListener(contact, this);
    dispatcher->setAccelerometerEnabled(true);
    dispatcher->addListener(EventListenerAcceleration::create([](const Acceleration&) {}), this);
    auto* touch = EventListenerTouchOneByOne::create();
    // A touch claimed by onTouchBegan is swallowed and goes no further to listeners behind this
    // one. Cancellation is routed to the same handler as a normal end, so a dragged tool is still
    // released when the system interrupts the touch.
    touch->setSwallowTouches(true);
    touch->onTouchBegan = [this](Touch* t) { return onTouchBegan(t); };
    touch->onTouchMoved = [this](Touch* t) { onTouchMoved(t); };
    touch->onTouchEnded = [this](Touch* t) { onTouchEnded(t); };
    touch->onTouchCancelled = [this](Touch* t) { onTouchEnded(t); };
    dispatcher->addListener(touch, this);

    homeBtn = Sprite::create("home.png");
    nextBtn = Sprite::create("next_btn.png");
    captureBtn = Sprite::create("capture.png");
    hold(homeBtn);
    hold(nextBtn);
    hold(captureBtn);
    addSoundButton(kSoundPos, this);
    burstFx = ParticleSystem::create("particles/explosion.plist");
    touchFx = ParticleSystem::create("particles/tinyExp.plist");
    showerFx = ParticleSystem::create("particles/spaShower.plist");
    photoFrame = Sprite::create("frame.png");
    if (!burstFx || !touchFx || !showerFx) return false;
    for (Node* n : std::initializer_list<Node*>{burstFx, touchFx, showerFx, photoFrame}) hold(n);

    const MiniGameInfo& game = info();
    sceneNode = LayoutLoader::createNode(game.layoutFile);
    if (!sceneNode) return false;
    hold(sceneNode);
    sceneTimeline = LayoutLoader::createTimeline(game.layoutFile);
    // Further timelines of the same layout let a mini-game run several of its animations side by
    // side. Unlike the main timeline they are optional, so a null entry is tolerated here and at
    // entry.
    for (auto& t : extraTimelines) t = LayoutLoader::createTimeline(game.layoutFile);
    completeBoard = LayoutLoader::createNode(kBoardLayout);
    completeTimeline = LayoutLoader::createTimeline(kBoardLayout);
    if (!sceneTimeline || !completeBoard || !completeTimeline) return false;
    hold(completeBoard);
    hold(sceneTimeline);
    for (auto* t : extraTimelines)
        if (t) hold(t);
    hold(completeTimeline);

    handPointer = need(sceneNode, "handPointer", game.layoutFile);
    pointerTimeline = LayoutLoader::createTimeline(kPointerLayout);
    workZone = need(sceneNode, "dummy", game.layoutFile);
    man = need(sceneNode, "man", game.layoutFile);
    // findOwnNodes runs once the shared nodes exist, so an override can search below sceneNode and
    // man; toolBtn and eyeLens are not filled yet.
    if (!handPointer || !pointerTimeline || !workZone || !man || !findOwnNodes()) return false;
    hold(pointerTimeline);
    // Two timelines of one character file keep the looping "breathing" apart from the one-shot
    // "excite" that stepReward plays.
    idleTimeline = LayoutLoader::createTimeline(kCharacterLayout);
    reactTimeline = LayoutLoader::createTimeline(kCharacterLayout);
    if (!idleTimeline || !reactTimeline) return false;
    hold(idleTimeline);
    hold(reactTimeline);

    for (int i = 0; i < 4; ++i)
        if (!(toolBtn[i] = need(sceneNode, "btn_" + std::to_string(i), game.layoutFile))) return false;
    eyeLens = need(man, "center/head/eyesLens/lens", game.layoutFile);
    if (!eyeLens) return false;
    // The layout position is the eyes' neutral point: iMover receives it with each touch, and
    // onTouchEnded puts the lens back there.
    eyeRest = eyeLens->getPosition();

    hintHand = Sprite::create("hand-XS.png");
    hintHand->setVisible(false);
    for (auto& a : hintArrows) {
        a = Sprite::create("arrow.png");
        a->setVisible(false);
    }
    // The band is anchored at its lower left corner at y = 960, so it covers what lies above that
    // height, in front of the board and the effects.
    Sprite* band = Sprite::create("black.png");
    band->setAnchorPoint(Vec2(0, 0));
    band->setScale(9.8f, 10.0f);
    band->setPosition(Vec2(0, 960));
    addChild(band, 20);
    return true;
}

void GamePlayFrame::setPhyWorld(PhysicsWorld* world) {
    phyWorld = world;
    // Without a world the scene simply gets no edge box. With one, the edge node sits at the
    // middle of the visible area, and the box takes the visible size.
    if (!world) return;
    Size visible = Director::getInstance()->getVisibleSize();
    Node* edgeNode = Node::create();
    edgeNode->setPosition(Vec2(visible.width / 2, visible.height / 2));
    world->addEdgeBox(edgeNode, visible, PhysicsMaterial{0.1f, 0.5f, 0.5f}, 3.0f);
    addChild(edgeNode);
}

// --- entry -----------------------------------------------------------------------------------------

void GamePlayFrame::onEnter() {
    auto adopt = [this](Node* n, int z) { addChild(n, z); };
    homeBtn->setPosition(kHomePos);
    adopt(homeBtn, 1);
    nextBtn->setPosition(kNextPos);
    nextBtn->setScale(1);
    adopt(nextBtn, 1);

    loadInterAd(this, nullptr);

    completeBoard->setPosition(kCentre);
    completeBoard->setAnchorPoint(Vec2(0.5f, 0.5f));
    // Scale 0 keeps the board invisible until finishSequence grows it to 0.75.
    completeBoard->setScale(0);
    adopt(completeBoard, 6);
    completeBoard->runAction(completeTimeline);
    // Running a timeline only attaches it to its node; going to frame 0 and pausing holds the
    // first pose until something plays a named animation. The scene and pointer timelines below
    // are treated alike.
    completeTimeline->gotoFrameAndPause(0);
    if (info().bookImage)
        if (auto* bg = dynamic_cast<Sprite*>(completeBoard->getChildByName("bg"))) bg->setTexture(info().bookImage);

    burstFx->setPosition(kCentre);
    adopt(burstFx, 5);
    burstFx->stopSystem();
    touchFx->setPosition(kCentre);
    adopt(touchFx, 6);
    touchFx->stopSystem();
    showerFx->setPosition(kShowerPark);
    // This system is not stopped like the other two; a zero width hides it while it waits at its
    // parking place.
    showerFx->setScaleX(0);
    adopt(showerFx, 6);

    photoFrame->setPosition(Vec2(0, 0));
    photoFrame->setAnchorPoint(Vec2(0, 0));
    photoFrame->setVisible(false);
    adopt(photoFrame, 20);

    sceneNode->setPosition(kCentre);
    sceneNode->setAnchorPoint(Vec2(0.5f, 0.5f));
    adopt(sceneNode, 0);
    sceneNode->runAction(sceneTimeline);
    for (auto* t : extraTimelines) {
        if (!t) continue;
        sceneNode->runAction(t);
    }
    sceneTimeline->gotoFrameAndPause(0);
    handPointer->runAction(pointerTimeline);
    pointerTimeline->gotoFrameAndPause(0);
    runOwnTimelines();
    man->runAction(idleTimeline);
    man->runAction(reactTimeline);

    for (int i = 0; i < 4; ++i) {
        Sprite* a = hintArrows[i];
        // Arrows 0 to 2 start at the same default spot, while arrow 3 has its own place and a
        // smaller scale.
        a->setPosition(i < 3 ? Vec2(0, 20) : Vec2(470, 430));
        a->setScale(i < 3 ? 0.8f : 0.75f);
        addChild(a, 3);
        shakeNodeEase(a, 0, 10, 0.3f);
    }
    hintHand->setPosition(kHandPos);
    hintHand->setScale(0.7f);
    addChild(hintHand, 3);
    shakeNodeEase(hintHand, 0, 5, 0.3f);
    // The hand glides from (627, 315) to (720, 276) in 0.8 s and jumps back in 0.01 s, so the loop
    // reads as a push in one direction.
    hintHand->runAction(repeatForever(sequence({easeCubicInOut(moveTo(0.8f, kHandPush)), moveTo(0.01f, kHandPos)})));

    exitPopup = exitMenu::createExitMenu(nullptr, this);
    if (exitPopup) {
        exitPopup->setGlobalZOrder(10);
        addChild(exitPopup, 30);
    }
    Layer::onEnter();
    heldUntilEntry_.clear();  // the tree and the action manager own them from here on
}

void GamePlayFrame::onEnterTransitionDidFinish() {
    Layer::onEnterTransitionDidFinish();
    // The start sound comes before the hook, so an override of afterStartSound may rely on it
    // having been requested.
    playEffect(info().startSound, false);
    afterStartSound();
    sceneTimeline->play("inComing", false);
    idleTimeline->play("breathing", true);
    scheduleFirstOffer();
}

void GamePlayFrame::scheduleFirstOffer() {
    runAction(sequence({delayTime(kFirstOfferDelay), callFunc([this] { offerTool(0); })}));
}

void GamePlayFrame::offerTool(int i) {
    // Index i must be 0 to 3. The hint is shown before currentTool changes, so an override of
    // showToolHint should use its argument. Touches test currentTool alone, so a later offer
    // replaces the earlier one even if that flag is still set.
    toolReady[i] = true;
    showToolHint(i);
    currentTool = i;
}

// Tool 2, for example, loops the animation "btnReady_2".
void GamePlayFrame::showToolHint(int i) { pointerTimeline->play("btnReady_" + std::to_string(i), true); }

// --- touches ---------------------------------------------------------------------------------------

void GamePlayFrame::leaveTo(Scene* next) {
    // The gate closes first, so further touches are refused during the change. Stopping the
    // layer's actions cancels a first offer still waiting, and old effects are stopped before the
    // selection sound, which would otherwise be cut off too.
    disableSceneTouch();
    stopAllActions();
    stopAllEffect();
    playEffect("sounds/selection.mp3", false);
    Director::getInstance()->getEventDispatcher()->removeAllListeners();
    runWithInterScene(next);
}

bool GamePlayFrame::onTouchBegan(Touch* touch) {
    // Returning false leaves the touch unclaimed, so no move or end follows for it. This happens
    // while the gate is closed or a tool is on its way home.
    if (!isSceneTouchEnable()) return false;
    Vec2 p = convertToNodeSpace(touch->getLocation());
    if (busy) return false;
    iMover(kEyeReach, eyeLens, eyeRest, p);
    if (homeBtn->getBoundingBox().containsPoint(p)) leaveTo(GamePlaySceneSelection::createScene());
    if (nextBtn->getBoundingBox().containsPoint(p)) leaveTo(info().nextScene());
    touchFx->setPosition(p);
    touchFx->resetSystem();

    int i = currentTool;
    if (toolReady[i] && toolBtn[i]->getBoundingBox().containsPoint(p)) {
        // Clearing the flag stops a second touch from picking up the same tool until it is made
        // ready again. If pickUpTool returns true, afterPickUp is skipped; otherwise the touch
        // goes on to it.
        toolReady[i] = false;
        sceneTimeline->pause();
        playEffect("pick.mp3", false);
        if (pickUpTool(i, p)) return true;
    }
    afterPickUp(p);
    return true;
}

void GamePlayFrame::onTouchMoved(Touch* touch) {
    Vec2 p = convertToNodeSpace(touch->getLocation());
    touchFx->setPosition(p);
    iMover(kEyeReach, eyeLens, eyeRest, p);
    workMove(p);
}

void GamePlayFrame::onTouchEnded(Touch* touch) {
    Vec2 p = convertToNodeSpace(touch->getLocation());
    touchFx->stopSystem();
    eyeLens->setPosition(eyeRest);
    releaseTool(p);
}

// --- reward and finish -----------------------------------------------------------------------------

void GamePlayFrame::stepReward() {
    burstFx->resetSystem();
    // Old effects, including a working loop, must stop before the reward sounds start; loopOn is
    // cleared to match.
    stopAllEffect();
    loopOn = false;
    playEffect(randomSound("sounds/success_", 3).c_str(), false);
    playEffect(randomSound("sounds/mu_", 4).c_str(), false);
    playEffect("treatment_board.mp3", false);
    playEffect("whooshOut.mp3", false);
    reactTimeline->play("excite", false);
}

void GamePlayFrame::sendToolHome(Node* tool, FiniteTimeAction* wayHome, std::function<void()> showHint) {
    // While busy is set, onTouchBegan refuses new touches. The flag is cleared only by the
    // callback at the end of the chain, so stopping the tool's actions midway would leave the
    // scene blocked. toolReady is not changed here.
    busy = true;
    loopOn = false;
    stopAllEffect();
    playEffect("whooshOut.mp3", false);
    tool->runAction(sequence({wayHome, callFunc([this, showHint = std::move(showHint)] {
                                  busy = false;
                                  showHint();
                              })}));
}

void GamePlayFrame::finishSequence() {
    stopAllEffect();
    // The popup is created now but told to show its level only at the end of the chain, 0.3 + 1.5
    // + 0.3 = 2.1 s later.
    levelPopup = LevelUp::createLevelUp(nullptr, this, info().levelNumber);
    if (levelPopup) addChild(levelPopup, 20);
    // Scaling the buttons to zero hides them and also collapses the bounding boxes that
    // onTouchBegan tests.
    nextBtn->setScale(0);
    homeBtn->setScale(0);
    playEffect(randomSound("sounds/success_", 3).c_str(), false);
    completeBoard->runAction(sequence({
        easeCubicInOut(scaleTo(kBoardTween, kBoardScale)),
        callFunc([this] { completeTimeline->play("diry", false); }),
        callFunc([this] { playEffect(randomSound("sounds/mu_", 4).c_str(), false); }),
        delayTime(kBoardHold),
        callFunc([this] { burstFx->resetSystem(); }),
        easeCubicInOut(scaleTo(kBoardTween, 0)),
        callFunc([this] {
            // Creation may have returned null, in which case the board still plays and nothing
            // follows it.
            if (levelPopup) levelPopup->showLevel();
        }),
    }));
}
