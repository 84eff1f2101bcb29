// GamePlaySceneDressUp: the dress-up (see GamePlaySceneDressUp.h). Sections: creation (the guest's
// parts, the shelf, the 48 item images); entry; the shelf (pages of four); touches (the screen's own
// order of the frame's steps); the photo (capture, answer, the picture that flies off).
#include "minigames/GamePlaySceneDressUp.h"

#include "promo/Root.h"
#include "promo/exitMenu.h"

#include <engine/actions/Actions.h>
#include <engine/base/Log.h>
#include <engine/fx/ParticleSystem.h>
#include <engine/layout/ActionTimeline.h>
#include <engine/platform/Capture.h>
#include <engine/platform/FileUtils.h>
#include <engine/scene/Director.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/Texture.h>

using namespace engine;

namespace {
// One row per family: where its item images are, their scale on the shelf, the guest's part they
// dress, and whether dressing shows that part (the dress is always shown, as the layout has it).
struct Family {
    const char* name;  // its items are "dressup/<name>/btn_<n>.png"
    float gridScale;
    const char* part;  // under "man"
    bool showPart;
};
constexpr Family kFamily[GamePlaySceneDressUp::kFamilies] = {
    {"dress", 0.1f, "center/dress", false},
    {"glasses", 0.3f, "center/head/glasses", true},
    {"beard", 0.3f, "center/head/beard", true},
    {"cap", 0.2f, "center/head/cap", true},
};

constexpr int kHostBanner = 1;
const Vec2 kCapturePos(420, 790);
constexpr int kCaptureZ = 1;
constexpr float kWaitingDelay = 0.833f, kWaitingRest = 3.0f;

// The photo: shown at half the screen, then after a second it shrinks and flies off the bottom.
const Vec2 kPhotoPos(320, 480);
const Vec2 kPhotoAway(480, -130);
constexpr int kPhotoZ = 5;
constexpr float kPhotoShown = 0.5f, kPhotoSmall = 0.15f;
constexpr float kPhotoHold = 1.0f, kPhotoFly = 0.5f, kPhotoShrink = 1.0f, kPhotoTail = 0.2f;
}  // namespace

// --- creation --------------------------------------------------------------------------------------

void GamePlaySceneDressUp::afterTextureCacheEmptied() { Root::getInstance()->hideAds(kHostBanner); }

bool GamePlaySceneDressUp::findGameNodes() {
    for (int f = 0; f < kFamilies; ++f)
        if (!(partNode[f] = dynamic_cast<Sprite*>(need(man, kFamily[f].part)))) return false;
    gridNode = need(sceneNode, "grid");
    if (!gridNode) return false;
    upBtn = need(gridNode, "up");
    downBtn = need(gridNode, "down");
    if (!upBtn || !downBtn) return false;
    for (int s = 0; s < kSlots; ++s) {
        if (!(slotBtn[s] = need(gridNode, "gBtn_" + std::to_string(s)))) return false;
        slotPos[s] = slotBtn[s]->getPosition();
    }
    for (int f = 0; f < kFamilies; ++f)
        for (int n = 0; n < kItems; ++n) {
            std::string file = formatString("dressup/%s/btn_%d.png", kFamily[f].name, n);
            if (!(familyItems[f][n] = hold(Sprite::create(file)))) return false;
        }
    return true;
}

// --- entry -----------------------------------------------------------------------------------------

void GamePlaySceneDressUp::onEnter() {
    captureBtn->setPosition(kCapturePos);
    captureBtn->setScale(1);
    addChild(captureBtn, kCaptureZ);
    for (int f = 0; f < kFamilies; ++f)
        for (int n = 0; n < kItems; ++n) {
            Sprite* item = familyItems[f][n];
            item->setPosition(slotPos[n % kSlots]);
            item->setVisible(false);
            item->setScale(kFamily[f].gridScale);
            gridNode->addChild(item);
        }
    MiniGameFrame::onEnter();
}

// In place of the first tool's offer: the second timeline's "waiting" and the guest's "excite",
// every 3.833 s for as long as the screen runs.
void GamePlaySceneDressUp::scheduleFirstOffer() {
    runAction(repeatForever(sequence({delayTime(kWaitingDelay), callFunc([this] {
                                          extraTimelines[0]->play("waiting", false);
                                          reactTimeline->play("excite", true);
                                      }),
                                      delayTime(kWaitingRest)})));
}

// --- the shelf -------------------------------------------------------------------------------------

void GamePlaySceneDressUp::gridFun() {
    for (auto& family : familyItems)
        for (Sprite* item : family) item->setVisible(false);
    for (int s = 0; s < kSlots; ++s) {
        stopAllEffect();
        familyItems[currentFamily][inView * kSlots + s]->setVisible(true);
    }
    nextBtn->setScale(0);
}

void GamePlaySceneDressUp::gridFunOut() {
    for (auto& family : familyItems)
        for (Sprite* item : family) item->setVisible(false);
    nextBtn->setScale(1);
    playEffect("whooshOut.mp3", false);
    sceneTimeline->play("gridOut", false);
}

// --- touches ---------------------------------------------------------------------------------------

bool GamePlaySceneDressUp::touchBegan(Touch* touch) {
    if (!gateOpen()) return false;
    Vec2 p = touchPoint(touch);
    if (busy) return false;
    eyesFollow(p);
    // Once home or next has started leaving, nothing else of this touch acts: the camera (whose box
    // overlaps home's) would close the gate under the screen that follows.
    if (leaveByButtons(p)) {
        sparkleAt(p);
        return true;
    }
    if (captureBtn->getBoundingBox().containsPoint(p)) takePhoto();
    if (hitsFamily(p) || hitsArrows(p)) return false;  // not claimed: no sparkle, no moves follow
    hitsSlot(p);
    sparkleAt(p);
    return true;
}

bool GamePlaySceneDressUp::hitsFamily(Vec2 p) {
    for (int i = 0; i < kFamilies; ++i) {
        if (!toolBtn[i]->getBoundingBox().containsPoint(p)) continue;
        currentFamily = i;
        sceneTimeline->play("gridIn", false);
        gridFun();
        playEffect(randomSound("sounds/category_", 3).c_str(), false);
        playEffect("whoosh.mp3", false);
        return true;
    }
    return false;
}

bool GamePlaySceneDressUp::hitsArrows(Vec2 p) {
    int step = 0;
    if (getChildRect(gridNode, upBtn).containsPoint(p))
        step = 1;
    else if (getChildRect(gridNode, downBtn).containsPoint(p))
        step = kPages - 1;  // one page back, 0 going round to the last
    if (step == 0) return false;
    inView = (inView + step) % kPages;
    engine::log("inView = %i", inView);
    gridFun();
    return true;
}

bool GamePlaySceneDressUp::hitsSlot(Vec2 p) {
    for (int s = 0; s < kSlots; ++s) {
        if (!getChildRect(gridNode, slotBtn[s]).containsPoint(p)) continue;
        playEffect(randomSound("sounds/sparkle_", 3).c_str(), false);
        playEffect(randomSound("sounds/mu_", 4).c_str(), false);
        playEffect("itemS.mp3", false);
        dress(s);
        gridFunOut();
        return true;
    }
    return false;
}

// Only an item the shelf shows can be put on: a slot tapped while its item is hidden changes nothing.
void GamePlaySceneDressUp::dress(int slot) {
    Sprite* item = familyItems[currentFamily][inView * kSlots + slot];
    if (!item->isVisible()) return;
    Sprite* part = partNode[currentFamily];
    if (kFamily[currentFamily].showPart) part->setVisible(true);
    part->setTexture(item->getTexture());
}

// --- the photo -------------------------------------------------------------------------------------

// The family buttons, the sound button and the shelf: away for the picture, back after it.
void GamePlaySceneDressUp::setControlsVisible(bool visible) {
    for (Node* b : toolBtn) b->setVisible(visible);
    if (visible)
        showSoundBtn();
    else
        hideSoundBtn();
    gridNode->setVisible(visible);
}

void GamePlaySceneDressUp::takePhoto() {
    disableSceneTouch();
    playEffect("sounds/camera.mp3", false);
    playEffect("sounds/completion.mp3", false);

    burstFx->setVisible(false);
    nextBtn->setVisible(false);
    homeBtn->setVisible(false);
    captureBtn->setVisible(false);
    setControlsVisible(false);
    photoFrame->setVisible(true);

    setScale(1.0f);
    Director::getInstance()->getTextureCache()->removeAllTextures();

    // The layer is kept until the capture answers; a screen that has left by then lets it go.
    RefPtr<GamePlaySceneDressUp> self(this);
    captureScreen(
        [self](bool ok, const std::string& path) {
            if (self->isRunning() && !self->isLeaving()) self->onScreenShot(ok, path);
        },
        kPhotoFile);
}

void GamePlaySceneDressUp::onScreenShot(bool ok, const std::string& path) {
    // The exit popup holds the gate while it is open (the back key can come before the answer);
    // it opens the gate itself when it closes.
    if (!exitPopup || !exitPopup->isOpen) enableSceneTouch();
    photoFrame->setVisible(false);
    setControlsVisible(true);
    // Home, next and the camera come back whatever the capture gave: after a failed one the child
    // can try again or go on, rather than face a screen with no way out.
    nextBtn->setVisible(true);
    homeBtn->setVisible(true);
    captureBtn->setVisible(true);
    if (!ok) {
        warn("dress-up: no photo was taken (%s)", path.c_str());
        return;
    }
    showPhoto();
}

// The picture is read back from the writable directory (the texture cache was emptied before the
// capture, so a second photo shows the new file). It is sized against the design screen, the
// space the capture was made in.
void GamePlaySceneDressUp::showPhoto() {
    photo = Sprite::create(FileUtils::getInstance()->getWritablePath() + kPhotoFile);
    photo->setPosition(kPhotoPos);
    addChild(photo, kPhotoZ);
    Size screen = Director::getInstance()->getVisibleSize();
    Rect box = photo->getBoundingBox();
    if (box.size.width <= 0 || box.size.height <= 0) return;  // unreadable: its sprite stays empty
    photo->setScale(screen.width / box.size.width * kPhotoShown, screen.height / box.size.height * kPhotoShown);
    float small = screen.height / box.size.height * kPhotoSmall;
    // Once it has flown off, the photo and its pixels (2.4 MB) go.
    Sprite* shown = photo;
    photo->runAction(sequence({delayTime(kPhotoHold),
                               spawn({easeCubicIn(moveTo(kPhotoFly, kPhotoAway)), scaleTo(kPhotoShrink, small)}),
                               delayTime(kPhotoTail), callFunc([this, shown] {
                                   if (photo == shown) photo = nullptr;
                                   Director::getInstance()->getTextureCache()->removeTexture(shown->getTexture());
                                   shown->removeFromParent();
                               })}));
}
