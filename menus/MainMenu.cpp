// MainMenu: the title screen (see MainMenu.h). Sections: creation (the edge box, listeners,
// layout, timelines, the privacy note); entry (the theme, timelines, the title's and the boy's
// timers); touch (the eyes, moreFun and the note, play, the title).
#include "menus/MainMenu.h"

#include "common/ScreenKit.h"
#include "common/Screens.h"
#include "common/SettingsKeys.h"
#include "promo/Root.h"

#include <engine/actions/Actions.h>
#include <engine/base/Log.h>
#include <engine/events/EventDispatcher.h>
#include <engine/fx/ParticleSystem.h>
#include <engine/layout/ActionTimeline.h>
#include <engine/layout/LayoutLoader.h>
#include <engine/physics/PhysicsWorld.h>
#include <engine/platform/SettingsStore.h>
#include <engine/scene/Director.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/Texture.h>

using namespace engine;

namespace {
constexpr int kBanner = 1;
constexpr float kEyeReach = 2.0f;
constexpr const char* kLayout = "mainMenu.csb";
// This path is looked up below both boyNode and girlNode, so the two character layouts have to
// nest their nodes alike. A character without it keeps still eyes; the rest of the menu works on.
constexpr const char* kLensPath = "center/head/eyesLens/lens";
constexpr const char* kTapSound = "sounds/selection.mp3";
constexpr const char* kWelcome = "sounds/welcome.mp3";

const Vec2 kStarsPos(320, 738);   // over the title
const Vec2 kHeartsPos(320, 454);  // over the play button
constexpr int kParticleZ = 6;
const Vec2 kSoundPos(580, 60);
constexpr float kMoreFunX = 200;

const Vec2 kPanelPos(320, 480);
constexpr int kPanelZ = 50;
constexpr float kPanelOpenScale = 0.8f;
const Vec2 kAcceptPos(300, 40);
constexpr float kAcceptScale = 0.2f;
const Vec2 kClosePos(550, 20);
constexpr float kCloseScale = 0.4f;
constexpr int kPanelButtonZ = 51;
constexpr float kPolicyCooldown = 0.7f;  // after closing, moreFun and play stay quiet this long

constexpr float kFirstDelay = 1.0f;        // after the entry fade, before the title and the boy move
constexpr float kBoyMainDelay = 2.33f;     // then the boy's idle loop starts
constexpr float kTitleReadyDelay = 1.3f;   // after "inComing" until the title may be tapped
constexpr float kTitleRestSeconds = 2.0f;  // after a title tap until the next
constexpr float kPlayDelay = 2.0f;         // from the play tap to the fade

/// Whether the design point `w` lies in `node`'s bounding box (in its parent's space).
bool hits(Node* node, Vec2 w) {
    // getBoundingBox gives a box in the parent's space, so the point is converted there and not
    // into the node's own space. A null node, a node without a parent and a failed conversion all
    // count as a miss.
    if (!node || !node->getParent()) return false;
    Vec2 local;
    return node->getParent()->tryConvertToNodeSpace(w, local) && node->getBoundingBox().containsPoint(local);
}
}  // namespace

// --- creation --------------------------------------------------------------------------------------

Scene* MainMenu::createScene() {
    Scene* scene = Scene::createWithPhysics();
    return screenScene<MainMenu>(scene, scene->getPhysicsWorld());
}

const char* MainMenu::typeName() const { return screenName<MainMenu>(); }

// Builds everything but adds only the edge node and the note's panel to the layer; the layout and
// the particles join it in onEnter. A missing particle system, layout, named node or timeline
// makes it return false. A null `world` is allowed: the edge node is then added without a box.
bool MainMenu::init(PhysicsWorld* world) {
    if (!Layer::init()) return false;
    Director* director = Director::getInstance();
    // The cache is emptied before the particles, layout and panel sprites below are made, so it
    // loses what earlier screens left there and not what this one loads.
    director->getTextureCache()->removeAllTextures();
    SettingsStore::getInstance()->setBool(keys::bannerAllowed, true);
    Root::getInstance()->hideAds(kBanner);
    isPolicyOpen = false;
    isTitleTouchable = false;

    // A static box around the screen, reaching 100 units above and below it.
    Size visible = director->getVisibleSize();
    screenEdge = Node::create();
    screenEdge->setPosition(Vec2(visible.width / 2, visible.height / 2));
    if (world) world->addEdgeBox(screenEdge, Size(visible.width, visible.height + 200), PhysicsMaterial{}, 3.0f);
    addChild(screenEdge);

    listenToTilt(this);
    listenToTouches<MainMenu>(this, &MainMenu::onTouchBegan, &MainMenu::onTouchMoved, &MainMenu::onTouchEnded);

    starsParticles = ParticleSystem::createOrEmpty("particles/starsExplosion.plist");
    heartParticles = ParticleSystem::createOrEmpty("particles/playHeart.plist");
    layoutRoot = LayoutLoader::createNode(kLayout);
    if (!starsParticles || !heartParticles || !layoutRoot) return false;
    auto child = [this](const char* name) { return layoutNode(layoutRoot, kLayout, name); };
    titleNode = child("title");
    playButton = child("playBtn");
    moreFunButton = child("moreFun");
    boyNode = child("boy");
    girlNode = child("girl");
    if (!titleNode || !playButton || !moreFunButton || !boyNode || !girlNode) return false;
    // Only x is overridden; y stays as the layout file has it.
    moreFunButton->setPositionX(kMoreFunX);

    mainTimeline = LayoutLoader::createTimeline(kLayout);
    titleTimeline = LayoutLoader::createTimeline("title.csb");
    moreFunTimeline = LayoutLoader::createTimeline("moreFun.csb");
    playTimeline = LayoutLoader::createTimeline("playBtn.csb");
    boyTimeline = LayoutLoader::createTimeline("char_boy_main.csb");
    girlTimeline = LayoutLoader::createTimeline("char_girl_baby_main.csb");
    // None of the timelines runs on a node yet, so each is held in keepUntilEntry_ as soon as it
    // is checked. The first missing one ends the creation.
    for (ActionTimeline* t : {mainTimeline, titleTimeline, moreFunTimeline, playTimeline, boyTimeline, girlTimeline}) {
        if (!t) return false;
        keepUntilEntry_.emplace_back(t);
    }
    // The title, button and character nodes need no entry of their own, because they belong to the
    // tree under layoutRoot.
    for (Ref* r : std::initializer_list<Ref*>{starsParticles, heartParticles, layoutRoot})
        keepUntilEntry_.emplace_back(r);

    buildPolicyPanel();
    return true;
}

// The panel is built once and stays a child of the layer for good. Open and closed differ only in
// its scale, which openPolicy and closePolicy set, and in isPolicyOpen.
void MainMenu::buildPolicyPanel() {
    policyPanel = Sprite::create("policyBg.png");
    policyPanel->setName("policyBg");
    policyPanel->setAnchorPoint(Vec2(0.5f, 0.5f));
    policyPanel->setPosition(kPanelPos);
    addChild(policyPanel, kPanelZ);
    policyPanel->setScale(0);  // closed
    // Positions and scales are relative to the panel, so the buttons shrink and vanish with it. On
    // the open panel, at 0.8, the accept button shows at 0.2 * 0.8 = 0.16 of its image size and
    // the cross at 0.4 * 0.8 = 0.32.
    auto button = [this](const char* name, const char* file, Vec2 at, float scale) {
        Sprite* s = Sprite::create(file);
        s->setName(name);
        s->setAnchorPoint(Vec2(0.5f, 0.5f));
        s->setPosition(at);
        s->setScale(scale);
        policyPanel->addChild(s, kPanelButtonZ);
        return s;
    };
    acceptButton = button("accept", "accept.png", kAcceptPos, kAcceptScale);
    closeButton = button("cross", "cross.png", kClosePos, kCloseScale);
}

// --- entry -----------------------------------------------------------------------------------------

void MainMenu::onEnter() {
    Layer::onEnter();
    playbackGroundMusic("sounds/bg.mp3");
    playEffect(kWelcome, false);

    for (auto [p, at] : {std::pair{starsParticles, kStarsPos}, std::pair{heartParticles, kHeartsPos}}) {
        p->setPosition(at);
        addChild(p, kParticleZ);
        // Both systems wait for a resetSystem call: the stars get theirs at the end of playTitle's
        // sequence, the hearts in startPlay.
        p->stopSystem();
    }

    addChild(layoutRoot, 0);
    layoutRoot->runAction(mainTimeline);
    girlNode->runAction(girlTimeline);
    boyNode->runAction(boyTimeline);
    addSoundButton(kSoundPos, this);
    titleNode->runAction(titleTimeline);
    playButton->runAction(playTimeline);
    moreFunButton->runAction(moreFunTimeline);
    // The layout and particles are now children of the layer, and every timeline runs on its node,
    // so these extra references can go. Clearing them before those calls could free the objects
    // too early.
    keepUntilEntry_.clear();

    // The rest positions are read before a touch can move the lenses; onTouchEnded puts the lenses
    // back there. Code that uses a lens has to check it for null, since a missing one only causes
    // a warning here.
    boyLens = boyNode->findByPath(kLensPath);
    girlLens = girlNode->findByPath(kLensPath);
    if (!boyLens || !girlLens) warn("the characters of \"%s\" have no node \"%s\"", kLayout, kLensPath);
    if (boyLens) boyLensRest = boyLens->getPosition();
    if (girlLens) girlLensRest = girlLens->getPosition();
}

void MainMenu::onEnterTransitionDidFinish() {
    Layer::onEnterTransitionDidFinish();
    enableSceneTouch();
    moreFunTimeline->play("moreAni", true);
    playTimeline->play("playAni", true);
    boyTimeline->play("start", false);
    girlTimeline->play("start", true);
    // Counted from the end of the entry fade, the boy plays "start" once and changes to his
    // looping "mainAni" after 1.0 + 2.33 = 3.33 s. The girl loops "start" from the beginning.
    runAction(sequence(
        {delayTime(kFirstDelay), delayTime(kBoyMainDelay), callFunc([this] { boyTimeline->play("mainAni", true); })}));
    // The title comes in after 1.0 s and accepts taps after 1.0 + 1.3 = 2.3 s, so a tap cannot cut
    // its entrance short.
    runAction(sequence({delayTime(kFirstDelay), callFunc([this] { titleTimeline->play("inComing", false); }),
                        delayTime(kTitleReadyDelay), callFunc([this] { isTitleTouchable = true; })}));
}

// --- touch -----------------------------------------------------------------------------------------

void MainMenu::lookAt(Vec2 p) {
    if (boyLens) iMover(kEyeReach, boyLens, boyLensRest, p);
    if (girlLens) iMover(kEyeReach, girlLens, girlLensRest, p);
}

bool MainMenu::onTouchBegan(Touch* touch) {
    if (!isSceneTouchEnable()) return false;
    Vec2 w = touch->getLocation();
    Vec2 p = convertToNodeSpace(w);
    lookAt(p);

    if (!isPolicyOpen) {
        if (hits(moreFunButton, w)) openPolicy();
        // openPolicy has set isPolicyOpen if the touch hit moreFun, so the flag is asked again:
        // where the two boxes overlap, one touch must not open the note and start the game as
        // well.
        if (!isPolicyOpen && hits(playButton, w)) {
            startPlay();
            return false;
        }
    }
    if (isTitleTouchable && hits(titleNode, w)) playTitle();
    if (isPolicyOpen && (hits(acceptButton, w) || hits(closeButton, w))) closePolicy();
    return true;
}

void MainMenu::onTouchMoved(Touch* touch) { lookAt(convertToNodeSpace(touch->getLocation())); }

void MainMenu::onTouchEnded(Touch*) {
    if (boyLens) boyLens->setPosition(boyLensRest);
    if (girlLens) girlLens->setPosition(girlLensRest);
}

void MainMenu::openPolicy() {
    // The effects are stopped before the tap sound starts; in the other order the tap sound would
    // be silenced too.
    stopAllEffect();
    playEffect(kTapSound, false);
    isPolicyOpen = true;
    policyPanel->setScale(kPanelOpenScale);
}

void MainMenu::closePolicy() {
    stopAllEffect();
    playEffect(kTapSound, false);
    policyPanel->setScale(0);  // hidden at once; the buttons beneath wake up a little later
    // isPolicyOpen outlasts the visible panel, so it means that moreFun and play are blocked, not
    // that the note can be seen. A tap on play 0.5 s after closing does nothing; one after 0.8 s
    // works.
    runAction(sequence({delayTime(kPolicyCooldown), callFunc([this] { isPolicyOpen = false; })}));
}

void MainMenu::playTitle() {
    // The flag stays down until the sequence below raises it 2 s later, so two title animations
    // never overlap. The stars are stopped at the tap and start afresh only when that rest is
    // over.
    isTitleTouchable = false;
    starsParticles->stopSystem();
    playEffect(kWelcome, false);
    titleNode->runAction(sequence({callFunc([this] { titleTimeline->play("touchingAni", false); }),
                                   delayTime(kTitleRestSeconds), callFunc([this] {
                                       isTitleTouchable = true;
                                       starsParticles->resetSystem();
                                   })}));
}

void MainMenu::startPlay() {
    stopAllEffect();
    playEffect(kTapSound, false);
    // The hearts burst over the play button for 2 s; then the whole menu falls still and the next
    // screen comes.
    goTo(this, screenRowOf(&createScene)->next,
         {.closeGate = true, .after = kPlayDelay, .waitOn = playButton, .quietAtEnd = true});
    heartParticles->resetSystem();
}
