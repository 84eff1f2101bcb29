// ScreenFrame: the shared part of every framed screen (see ScreenFrame.h for what it holds).
// Sections: creation (the scene, the shared nodes, the layout, the hints); entry (placing and
// running them, the exit popup); touch steps (home and next through goTo); the level is complete
// (completeLevel and its board steps); the sparkle.
#include "frame/ScreenFrame.h"

#include "common/ScreenKit.h"
#include "popups/LevelUp.h"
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

using namespace engine;

namespace {
constexpr const char* kBoardLayout = "scene1Complete.csb";
constexpr const char* kLeaveSound = "sounds/selection.mp3";
const Vec2 kCentre(320, 480);
const Vec2 kSoundPos(580, 60);
const Vec2 kHandPos(627, 315);
const Vec2 kHandPush(720, 276);
// The scene layout goes in at 0, below all of these; the band, the photo frame and the level popup
// share 20, over the completion board at 6.
constexpr int kButtonZ = 1, kHintZ = 3, kBurstZ = 5, kBoardZ = 6, kSparkleZ = 6, kBandZ = 20, kPhotoFrameZ = 20,
              kLevelPopupZ = 20;
}  // namespace

Scene* ScreenFrame::newPhysicsScene(const ScreenRow* row) {
    Scene* scene = Scene::createWithPhysics();
    scene->setScreenName(row ? row->name : "");
    return scene;
}

Scene* ScreenFrame::adopt(Scene* scene, ScreenFrame* layer, const ScreenRow* row) {
    // The row must be set before initWithWorld, because loadLayout reads it through row(), which
    // dereferences the pointer unchecked.
    if (layer) layer->row_ = row;
    if (!layer || !layer->initWithWorld(scene->getPhysicsWorld())) {
        // The layer is not yet autoreleased or in the tree, so it is deleted directly; for a null
        // layer this does nothing.
        delete layer;
        warn("could not build the screen \"%s\"", scene->getScreenName().c_str());
        return scene;  // an empty scene rather than none: the game goes on
    }
    layer->autorelease();
    scene->addChild(layer);
    return scene;
}

Node* ScreenFrame::need(Node* root, const std::string& path) { return layoutNode(root, row().layout, path); }

// A null node counts as not hit, so callers need no check of their own.
bool ScreenFrame::hits(const Node* n, Vec2 p) { return n && n->hitTest(p); }

// --- creation --------------------------------------------------------------------------------------

bool ScreenFrame::initWithWorld(PhysicsWorld* world) {
    if (!Layer::init()) return false;
    // Emptied before this screen creates its first sprite; any later, and the entries for its own
    // images would go as well.
    Director::getInstance()->getTextureCache()->removeAllTextures();
    afterTextureCacheEmptied();
    resetState();
    setPhyWorld(world);
    addListeners();
    // The order matters: findOwnNodes searches the layout that loadLayout has just made. The first
    // failure ends the build, and adopt then deletes the layer.
    if (!createSharedNodes() || !loadLayout() || !findOwnNodes()) return false;
    createHintsAndBand();
    return true;
}

void ScreenFrame::setPhyWorld(PhysicsWorld* world) {
    phyWorld = world;
    // Without a world only the pointer is stored and the screen gets no edge box.
    if (!world) return;
    Size visible = Director::getInstance()->getVisibleSize();
    Node* edgeNode = Node::create();
    // The edge node sits in the middle of the visible area, at (320, 480) for 640 x 960, and the
    // box has that area's full size.
    edgeNode->setPosition(Vec2(visible.width / 2, visible.height / 2));
    world->addEdgeBox(edgeNode, visible, PhysicsMaterial{0.1f, 0.5f, 0.5f}, 3.0f);
    addChild(edgeNode);
}

void ScreenFrame::addListeners() {
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    auto* contact = EventListenerPhysicsContact::create();
    contact->onContactBegin = [](PhysicsContact&) { return false; };
    contact->onContactPreSolve = [](PhysicsContact&) { return false; };
    contact->onContactPostSolve = [](PhysicsContact&) {};
    dispatcher->addListener(contact, this);
    listenToTilt(this);
    // The three handlers are pure virtual here; calls through these member pointers reach the
    // overrides of the actual screen.
    listenToTouches<ScreenFrame>(this, &ScreenFrame::touchBegan, &ScreenFrame::touchMoved, &ScreenFrame::touchEnded);
}

bool ScreenFrame::createSharedNodes() {
    // hold() keeps a reference to each of these, since they join the tree only in onEnter, which
    // may come well after creation.
    homeBtn = hold(Sprite::create("home.png"));
    nextBtn = hold(Sprite::create("next_btn.png"));
    captureBtn = hold(Sprite::create("capture.png"));
    // Named after their members, so QA scripts and dumps can find them (`tap @homeBtn`).
    homeBtn->setName("homeBtn");
    nextBtn->setName("nextBtn");
    captureBtn->setName("captureBtn");
    addSoundButton(kSoundPos, this);
    burstFx = hold(ParticleSystem::createOrEmpty("particles/explosion.plist"));
    touchFx = hold(ParticleSystem::createOrEmpty("particles/tinyExp.plist"));
    if (!burstFx || !touchFx || !createOwnEffects()) return false;
    photoFrame = hold(Sprite::create("frame.png"));
    return true;
}

bool ScreenFrame::loadLayout() {
    const char* layout = row().layout;
    sceneNode = hold(LayoutLoader::createNode(layout));
    if (!sceneNode) return false;
    sceneTimeline = hold(LayoutLoader::createTimeline(layout));
    // Separate instances of the same timeline, so that a screen can run several animations of one
    // layout at once. A null one doesn't fail the build: onEnter skips it, while the other two
    // timelines and both nodes are required.
    for (auto& t : extraTimelines) t = hold(LayoutLoader::createTimeline(layout));
    completeBoard = hold(LayoutLoader::createNode(kBoardLayout));
    completeTimeline = hold(LayoutLoader::createTimeline(kBoardLayout));
    return sceneTimeline && completeBoard && completeTimeline;
}

void ScreenFrame::createHintsAndBand() {
    hintHand = Sprite::create("hand-XS.png");
    hintHand->setVisible(false);
    for (auto& a : hintArrows) {
        a = Sprite::create("arrow.png");
        a->setVisible(false);
    }
    Sprite* band = Sprite::create("black.png");
    // With its bottom left corner at y = 960 the band starts where the 960 high screen ends, and
    // its z of 20 lets it cover lower nodes that reach past the top.
    band->setAnchorPoint(Vec2(0, 0));
    band->setScale(9.8f, 10.0f);
    band->setPosition(Vec2(0, 960));
    addChild(band, kBandZ);
}

// --- entry -----------------------------------------------------------------------------------------

void ScreenFrame::onEnter() {
    homeBtn->setPosition(row().homePos);
    addChild(homeBtn, kButtonZ);
    nextBtn->setPosition(row().nextPos);
    nextBtn->setScale(1);
    addChild(nextBtn, kButtonZ);

    if (row().prepareAd) loadInterAd(this, nullptr);

    completeBoard->setPosition(kCentre);
    completeBoard->setAnchorPoint(Vec2(0.5f, 0.5f));
    // Scale 0 keeps the board out of sight; nothing in the frame scales it up again, which is left
    // to the steps a screen passes to completeLevel.
    completeBoard->setScale(0);
    addChild(completeBoard, kBoardZ);
    completeBoard->runAction(completeTimeline);
    // The timeline is started on the board and then held at frame 0, so it is ready but doesn't
    // play by itself.
    completeTimeline->gotoFrameAndPause(0);
    // A board without a sprite named "bg" keeps the picture of its layout.
    if (row().bookImage)
        if (auto* bg = dynamic_cast<Sprite*>(completeBoard->getChildByName("bg"))) bg->setTexture(row().bookImage);

    burstFx->setPosition(kCentre);
    addChild(burstFx, kBurstZ);
    // Stopped on entry, so that nothing bursts until burstStep resets the system; touchFx likewise
    // waits for sparkleAt.
    burstFx->stopSystem();
    touchFx->setPosition(kCentre);
    addChild(touchFx, kSparkleZ);
    touchFx->stopSystem();
    placeOwnEffects();

    photoFrame->setPosition(Vec2(0, 0));
    photoFrame->setAnchorPoint(Vec2(0, 0));
    photoFrame->setVisible(false);
    addChild(photoFrame, kPhotoFrameZ);

    sceneNode->setPosition(kCentre);
    sceneNode->setAnchorPoint(Vec2(0.5f, 0.5f));
    addChild(sceneNode, 0);
    sceneNode->runAction(sceneTimeline);
    for (auto* t : extraTimelines)
        if (t) sceneNode->runAction(t);
    sceneTimeline->gotoFrameAndPause(0);
    // Runs after the layout's timelines have been started on sceneNode and the main one paused at
    // frame 0, so a screen can build on that state.
    runOwnTimelines();

    placeHints();

    exitPopup = exitMenu::addOver(this);
    Layer::onEnter();
    heldUntilEntry_.clear();  // the tree and the action manager own them from here on
}

void ScreenFrame::placeHints() {
    for (int i = 0; i < 4; ++i) {
        Sprite* a = hintArrows[i];
        a->setPosition(i < 3 ? Vec2(0, 20) : Vec2(470, 430));
        a->setScale(i < 3 ? 0.8f : 0.75f);
        addChild(a, kHintZ);
        shakeNodeEase(a, 0, 10, 0.3f);
    }
    hintHand->setPosition(kHandPos);
    hintHand->setScale(0.7f);
    addChild(hintHand, kHintZ);
    shakeNodeEase(hintHand, 0, 5, 0.3f);
    // The hand glides 93 right and 39 down in 0.8 s, then returns in 0.01 s, which looks like a
    // jump, so the push is seen in one direction only.
    hintHand->runAction(repeatForever(sequence({easeCubicInOut(moveTo(0.8f, kHandPush)), moveTo(0.01f, kHandPos)})));
}

// --- touch steps -----------------------------------------------------------------------------------

Vec2 ScreenFrame::touchPoint(Touch* touch) const { return convertToNodeSpace(touch->getLocation()); }

// `p` must be in this layer's space, as touchPoint gives it, because the buttons are direct
// children of the layer. Home is tested first and wins where the two meet. The result is also true
// when the screen was already leaving before this touch, even if no button was hit.
bool ScreenFrame::leaveByButtons(Vec2 p) {
    if (hits(homeBtn, p))
        goTo(this, row().home, buttonExit());
    else if (hits(nextBtn, p))
        goTo(this, row().next, buttonExit());
    return isLeaving();
}

Music::Exit ScreenFrame::buttonExit() const {
    return {.closeGate = row().closeGateOnLeave, .stopActions = true, .stopEffects = true, .sound = kLeaveSound};
}

// --- the level is complete ------------------------------------------------------------------------

void ScreenFrame::completeLevel(int level, std::vector<FiniteTimeAction*> board) {
    levelPopup = LevelUp::createLevelUp(nullptr, this, level);
    // The popup leads on from here; without one (a damaged layout) home and next stay.
    if (levelPopup) {
        addChild(levelPopup, kLevelPopupZ);
        // Scaled to nothing rather than removed: hits() then refuses the buttons, while the member
        // pointers stay valid.
        nextBtn->setScale(0);
        homeBtn->setScale(0);
    }
    playEffect(randomSound("sounds/success_", 3).c_str(), false);
    // Added last, so the popup shows only after every board step has finished; with an empty
    // `board` it is the only step. `board` is a copy, so the caller's vector doesn't change.
    board.push_back(callFunc([this] {
        if (levelPopup) levelPopup->showLevel();
    }));
    completeBoard->runAction(sequence(board));
}

FiniteTimeAction* ScreenFrame::cheerStep() {
    // The sound is picked inside the callback, so the choice is made when the step runs, not when
    // the sequence is built.
    return callFunc([this] { playEffect(randomSound("sounds/mu_", 4).c_str(), false); });
}

FiniteTimeAction* ScreenFrame::burstStep() {
    // Starts the burst that onEnter left stopped. The callback captures this layer, so the step
    // must not outlive it.
    return callFunc([this] { burstFx->resetSystem(); });
}

// --- the sparkle -----------------------------------------------------------------------------------

void ScreenFrame::sparkleAt(Vec2 p) {
    // Moved before the reset, so that the restarted sparkle begins under the finger and not at its
    // last place.
    touchFx->setPosition(p);
    touchFx->resetSystem();
}

// Only moves the emitter: a sparkle that was stopped stays stopped until the next sparkleAt.
void ScreenFrame::sparkleFollow(Vec2 p) { touchFx->setPosition(p); }

void ScreenFrame::sparkleStop() { touchFx->stopSystem(); }
