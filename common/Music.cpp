// Music: the mixin of every screen (see Music.h). Sections: audio; sound button; touch gate;
// leaving the screen (goTo and the one transition); node utilities.
#include "common/Music.h"

#include "common/SettingsKeys.h"

#include <engine/actions/Actions.h>
#include <engine/base/GameRandom.h>
#include <engine/base/Log.h>
#include <engine/events/EventDispatcher.h>
#include <engine/platform/AudioEngine.h>
#include <engine/platform/SettingsStore.h>
#include <engine/scene/Director.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Sprite.h>
#include <engine/ui/Menu.h>

using namespace engine;

namespace {
constexpr float kTransitionSeconds = 0.5f;
const Vec2 kDesignTopRight(640, 960);
}  // namespace

// The two flags are this object's own copies, read once here; toggleSound later updates isSoundOn
// and the store together. Setting the volume makes the shared audio engine match the stored choice
// whenever a screen is built.
Music::Music() {
    settingsStore = SettingsStore::getInstance();
    isSoundOn = settingsStore->getBool(keys::soundState, true);
    isEffectOn = settingsStore->getBool(keys::effectState, true);
    AudioEngine::getInstance()->setBackgroundMusicVolume(isSoundOn ? 1.0f : 0.0f);
}

// --- audio ----------------------------------------------------------------------------------------

void Music::playbackGroundMusic(const char* file) {
    // With the sound off no track is started, not even silently, which is why toggleSound has to
    // start one when it switches the sound on.
    log("sound is on?? %d", isSoundOn);
    if (isSoundOn) AudioEngine::getInstance()->playBackgroundMusic(file, true);
}

void Music::stopbackGroundMusic() {
    if (isSoundOn) AudioEngine::getInstance()->stopBackgroundMusic();
}

void Music::setbackGroundMusicVolume(float v) { AudioEngine::getInstance()->setBackgroundMusicVolume(v); }

bool Music::isBackGroundMusicPlaying() { return AudioEngine::getInstance()->isBackgroundMusicPlaying(); }

unsigned Music::playEffect(const char* file, bool loop) {
    return AudioEngine::getInstance()->playEffect(file, loop, 1.0f, 0.0f, 1.0f);
}

void Music::pauseEffect(unsigned id) { AudioEngine::getInstance()->pauseEffect(id); }
void Music::resumeEffect(unsigned id) { AudioEngine::getInstance()->resumeEffect(id); }
void Music::stopEffect(unsigned id) { AudioEngine::getInstance()->stopEffect(id); }
void Music::stopAllEffect() { AudioEngine::getInstance()->stopAllEffects(); }

// The number runs from 0 to variants - 1: with prefix "yes" and 3 variants the result is yes0.mp3,
// yes1.mp3 or yes2.mp3. Each call uses up one draw of the shared generator, so an extra call
// shifts the draws that follow.
std::string Music::randomSound(const char* prefix, int variants) {
    return prefix + std::to_string(GameRandom::shared().nextBelow(variants)) + ".mp3";
}

void Music::playEffectWithDelay(const char* file, float delay, Layer* layer) {
    // Keep our own copy of the name: the caller's string may not outlive the delay.
    std::string name = file ? file : "";
    layer->runAction(sequence({delayTime(delay), callFunc([name] {
                                   AudioEngine::getInstance()->playEffect(name, false, 1.0f, 0.0f, 1.0f);
                               })}));
}

// --- sound button ---------------------------------------------------------------------------------

void Music::addSoundButton(Vec2 position, Layer* layer) {
    const char* image = isSoundOn ? "soundOn.png" : "soundOff.png";
    // The callback captures this, so the Music object must live as long as the button can be
    // tapped.
    soundButton = MenuItemImage::create(image, image, [this](Ref* sender) { menuSoundCallback(sender); });
    soundButton->setPosition(position);
    soundMenu = Menu::create({soundButton});
    // With the menu at the origin, the button's position reads directly as a position in the
    // layer.
    soundMenu->setPosition(Vec2(0, 0));
    layer->addChild(soundMenu, 1);
}

void Music::addSoundButton(float x, float y, Layer* layer) { addSoundButton(Vec2(x, y), layer); }

void Music::menuSoundCallback(Ref* sender) {
    if (sender == soundButton) toggleSound();
}

void Music::toggleSound() {
    if (!soundButton) return;  // only the sound button's tap calls this
    bool gate = settingsStore->getBool(keys::touchState, true);
    // The bounce runs before the gate is checked, so the button answers a tap even while the gate
    // is closed; only the switch itself is held back.
    soundButton->runAction(sequence({easeCubicInOut(scaleTo(0.2f, 0.8f)), easeCubicInOut(scaleTo(0.2f, 1.0f))}));
    log("is touch :: %d", gate);
    if (!gate) return;

    const char* image;
    if (isSoundOn) {
        // Switching off only mutes: the track keeps running at volume 0. The choice goes to the
        // store so that the next screen's constructor finds it.
        settingsStore->setBool(keys::soundState, false);
        isSoundOn = false;
        setbackGroundMusicVolume(0.0f);
        log("sound off call");
        image = "soundOff.png";
    } else {
        settingsStore->setBool(keys::soundState, true);
        isSoundOn = true;
        setbackGroundMusicVolume(1.0f);
        log("sound on call");
        log("sound is on?? %d", isSoundOn);
        AudioEngine::getInstance()->playBackgroundMusic("bg.mp3", true);
        image = "soundOn.png";
    }
    // One image node serves as both the normal and the pressed image, as the button always had.
    Sprite* face = Sprite::create(image);
    soundButton->setNormalImage(face);
    soundButton->setSelectedImage(face);
}

void Music::showSoundBtn() {
    if (!soundMenu) return;
    soundMenu->setVisible(true);
    soundMenu->setEnabled(true);
}

// Does nothing before addSoundButton has made the menu. Visibility and enabling change together,
// so a hidden button is also a disabled one.
void Music::hideSoundBtn() {
    if (!soundMenu) return;
    soundMenu->setVisible(false);
    soundMenu->setEnabled(false);
}

// --- touch gate -----------------------------------------------------------------------------------

void Music::enableSceneTouch() { settingsStore->setBool(keys::touchState, true); }
// The gate lives in the store, not in this object, so it stays closed after the screen is gone.
// Nothing in Music reopens it by itself: a screen reached through closeGate must have
// enableSceneTouch called.
void Music::disableSceneTouch() { settingsStore->setBool(keys::touchState, false); }
bool Music::isSceneTouchEnable() { return settingsStore->getBool(keys::touchState, true); }

// --- leaving the screen ----------------------------------------------------------------------------

void Music::fadeToScene(Scene* next) { Director::getInstance()->replaceSceneWithFade(next, kTransitionSeconds); }

// A null name and a name that is not in the table both become a null row, which the other overload
// turns down with a warning.
void Music::goTo(Node* from, const char* to, const Exit& how) { goTo(from, to ? screenRow(to) : nullptr, how); }

void Music::goTo(Node* from, const ScreenRow* to, const Exit& how) {
    if (leaving_) return;
    // Checked before leaving_ is set, so a missing row leaves the screen in use and a later goTo
    // can still succeed.
    if (!to) {
        warn("%s: no screen to go to", from->typeName());
        return;
    }
    leaving_ = true;
    if (how.closeGate) disableSceneTouch();
    // Must come before the wait below is started: when the leaving layer carries that wait itself,
    // stopping its actions afterwards would cancel the scene change.
    if (how.stopActions) from->stopAllActions();
    if (how.stopEffects) stopAllEffect();
    // Played after stopAllEffect, which would otherwise cut the leaving sound off too.
    if (how.sound) playEffect(how.sound, false);
    // Every listener goes now, the leaving screen's with the rest; the next screen is built only
    // after this, so that the listeners it registers are its own and stay.
    Director::getInstance()->getEventDispatcher()->removeAllListeners();
    SceneFactory create = to->create;
    // Without a wait, waitOn and quietAtEnd have no effect.
    if (how.after <= 0) {
        fadeToScene(create());
        return;
    }
    Node* carrier = how.waitOn ? how.waitOn : from;
    // The scene change now hangs on the carrier's action. If the carrier's actions are stopped
    // during the wait, the next screen never comes, and leaving_ keeps a second goTo from starting
    // it. The callback also uses from, which must still exist then.
    carrier->runAction(sequence({delayTime(how.after), callFunc([from, create, quiet = how.quietAtEnd] {
                                     if (quiet) from->cleanup();
                                     fadeToScene(create());
                                 })}));
}

// --- node utilities -------------------------------------------------------------------------------

void Music::shakeNodeEase(Node* n, float dx, float dy, float t) {
    // The easing spans the whole out-and-back pair, not each move. The two moves cancel out, so
    // the node doesn't drift however often they repeat.
    n->runAction(repeatForever(easeExponentialInOut(sequence({moveBy(t, Vec2(dx, dy)), moveBy(t, Vec2(-dx, -dy))}))));
}

void Music::shakeNode(Node* n, float dx, float dy, float t) {
    n->runAction(repeatForever(sequence({moveBy(t, Vec2(dx, dy)), moveBy(t, Vec2(-dx, -dy))})));
}

void Music::scaleUpDown(Node* n, float t, float s1, float s2) {
    // One round lasts 4t, 2 seconds for t = 0.5, and the bounce easing bends the time of all four
    // steps, pauses included.
    n->runAction(
        repeatForever(easeBounceInOut(sequence({delayTime(t), scaleTo(t, s1), delayTime(t), scaleTo(t, s2)}))));
}

// The actions stop first, or the new tint would be stopped with them. Position is not restored: a
// node halted in mid-shake keeps its offset.
void Music::reSetNode(Node* n) {
    n->stopAllActions();
    n->runAction(tintTo(0, Color3B::white()));
    n->setScale(1.0f);
}

void Music::eyeBlink(Node* n, float t) {
    // The node shows for t seconds, then stays hidden for 5; with t = 0.2 a round takes 5.3
    // seconds.
    n->runAction(repeatForever(sequence({fadeIn(0.05f), delayTime(t), fadeOut(0.05f), delayTime(5.0f)})));
}

// The two directions don't cover the same images: for count 4, forward gives 1, 2, 3 and reverse
// gives 3, 2, 1, 0.
std::vector<std::string> Music::animationFrames(int count, const char* prefix, bool reverse) {
    std::vector<std::string> frames;
    if (reverse) {
        for (int i = count - 1; i >= 0; --i) frames.push_back(formatString("%s%d.png", prefix, i));
    } else {
        for (int i = 1; i < count; ++i) frames.push_back(formatString("%s%d.png", prefix, i));
    }
    return frames;
}

void Music::playAnimation(Node* n, int count, const char* prefix, float frameDelay, int repeats, bool reverse) {
    // Negative repeats are raised to 0 first, since -1 cast to unsigned would become a huge count.
    n->runAction(repeat(animate(animationFrames(count, prefix, reverse), frameDelay), unsigned(std::max(repeats, 0))));
}

// Tells where b lies as seen from a: 1 up right, 2 up left, 3 down left, 4 down right. Equal x or
// equal y gives 0.
int Music::getQuardent(Vec2 a, Vec2 b) {
    if (a.x < b.x && a.y < b.y) return 1;
    if (a.x > b.x && a.y < b.y) return 2;
    if (a.x > b.x && a.y > b.y) return 3;
    if (a.x < b.x && a.y > b.y) return 4;
    return 0;
}

void Music::iMover(float reach, Node* eye, Vec2 rest, Vec2 target) {
    eye->stopAllActions();
    // The eye's position value taken through its own node-to-world transform.
    Vec2 w = eye->convertToWorldSpace(eye->getPosition());
    log("eye position  = %f,%f", w.x, w.y);
    int quadrant = 0;
    if (target.x > w.x && target.y > w.y)
        quadrant = 1;
    else if (target.x < w.x && target.y > w.y)
        quadrant = 2;
    else if (target.x < w.x && target.y < w.y)
        quadrant = 3;
    else if (target.x > w.x && target.y < w.y)
        quadrant = 4;

    // Level with the eye (quadrant 0) the same formula applies: no offset on the level axis. (Placing
    // the lens at w would put a world point where a local one belongs, far off the face.)
    Vec2 next;
    // The offset is the target's distance as a share of the eye's distance to the top right
    // corner. With reach 10, the eye at (320, 480) and the target at (640, 720), the eye moves 10
    // right and 5 up from rest. Starting from rest, not from the current position, keeps repeated
    // calls from adding up.
    next.x = rest.x + reach * (target.x - w.x) / (kDesignTopRight.x - w.x);
    next.y = rest.y + reach * (target.y - w.y) / (kDesignTopRight.y - w.y);
    eye->setPosition(next);
    // The quadrant is only logged; the signs of the differences already give the direction.
    log("%d", quadrant);
}

Rect Music::getChildRect(Node* parent, Node* child) {
    Rect box = child->getBoundingBox();
    box.origin = parent->getNodeToParentTransform().apply(box.origin);
    return box;
}

void Music::changeTexture(Sprite* s, std::string file) { s->setTexture(file); }

// Each box is in its sprite's parent's coordinates, so the test needs two sprites whose parents
// share one space.
bool Music::checkCollosion(Sprite* a, Sprite* b) { return a->getBoundingBox().intersectsRect(b->getBoundingBox()); }
