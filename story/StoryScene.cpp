#include "story/StoryScene.h"

#include <engine/actions/Actions.h>
#include <engine/fx/ParticleSystem.h>
#include <engine/layout/ActionTimeline.h>
#include <engine/layout/LayoutLoader.h>
#include <engine/scene/Sprite.h>

using namespace engine;

namespace {
constexpr const char* kBabyLayout = "char_baby_intro.csb";
constexpr const char* kTextSpark = "particles/textSpark.plist";
constexpr int kTextFxZ = 6;
constexpr float kLineRead = 2.0f;    // the sparkle reads a line in this long
constexpr float kLineReturn = 0.2f;  // and goes back to the start of the next in this long
const Vec2 kFlourish(100, 0);
}  // namespace

bool StoryScene::createOwnEffects() {
    textFx = hold(ParticleSystem::createOrEmpty(kTextSpark));
    return textFx != nullptr;
}

bool StoryScene::findOwnNodes() {
    babyNode = need(sceneNode, "baby");
    babyTimeline = hold(LayoutLoader::createTimelineOrEmpty(kBabyLayout));
    return babyNode && babyTimeline;
}

// The script needs at least one panel, since front() on an empty vector is undefined. The emitter
// stays stopped until the first panel speaks.
void StoryScene::placeOwnEffects() {
    textFx->setPosition(script().panels.front().start);
    addChild(textFx, kTextFxZ);
    textFx->stopSystem();
}

void StoryScene::runOwnTimelines() {
    babyNode->runAction(babyTimeline);
    babyTimeline->gotoFrameAndPause(0);
}

// --- the scene timeline ----------------------------------------------------------------------------

void StoryScene::onEnterTransitionDidFinish() {
    ScreenFrame::onEnterTransitionDidFinish();
    const StoryScript& s = script();
    if (s.startSound) playEffect(s.startSound, false);
    babyTimeline->play("introAni", false);
    sceneTimeline->play(s.panels.front().inAnim, false);
    std::vector<FiniteTimeAction*> steps;
    for (std::size_t i = 0; i < s.panels.size(); ++i) appendPanel(steps, s.panels[i], i == 0);
    if (s.endAfter > 0) steps.push_back(delayTime(s.endAfter));
    steps.push_back(callFunc([this] {
        if (!isLeaving()) endStory();  // a leave by home or next during the fade has the last word
    }));
    textFx->runAction(sequence(steps));
}

void StoryScene::appendPanel(std::vector<FiniteTimeAction*>& steps, const SpeechPanel& panel, bool first) {
    // The first panel's coming in is started by onEnterTransitionDidFinish itself, so only later
    // panels need these steps.
    if (!first) {
        // A zero-length move jumps from where the last flourish ended to the first line of this
        // panel.
        steps.push_back(moveTo(0, panel.start));
        // The last panel faded the sparkle out: it shows again for this one.
        steps.push_back(fadeIn(0));
        steps.push_back(callFunc([this, anim = panel.inAnim] { sceneTimeline->play(anim, false); }));
    }
    steps.push_back(delayTime(panel.speakAfter));
    steps.push_back(callFunc([this, anim = panel.speakAnim, voice = panel.voice] {
        sceneTimeline->play(anim, true);
        textFx->resetSystem();
        playEffect(voice, false);
    }));
    for (std::size_t i = 0; i < panel.lineEnds.size(); ++i) {
        steps.push_back(moveTo(kLineRead, panel.lineEnds[i]));
        // The last line has no return: five ends and four starts take 5 × 2 + 4 × 0.2 = 10.8 s.
        if (i < panel.lineStarts.size()) steps.push_back(moveTo(kLineReturn, panel.lineStarts[i]));
    }
    // A spawn lasts as long as its longest part, so a flourish of 0.3 and a fade of 0.5 delay the
    // going out by 0.5 s.
    steps.push_back(spawn({moveBy(panel.flourish, kFlourish), fadeOut(panel.fade)}));
    steps.push_back(callFunc([this, anim = panel.outAnim] {
        sceneTimeline->pause();
        sceneTimeline->play(anim, false);
        textFx->stopSystem();
    }));
}

// --- touches ---------------------------------------------------------------------------------------

bool StoryScene::touchBegan(Touch* touch) {
    if (!gateOpen()) return false;
    Vec2 p = touchPoint(touch);
    if (hits(homeBtn, p)) {
        textFx->stopAllActions();  // the scene timeline goes with it: no automatic change follows
        goTo(this, row().home, buttonExit());
    } else if (hits(nextBtn, p)) {  // the first hit wins: one touch, one scene change
        goTo(this, row().next, buttonExit());
    }
    sparkleAt(p);
    return true;
}

void StoryScene::touchMoved(Touch* touch) { sparkleFollow(touchPoint(touch)); }

void StoryScene::touchEnded(Touch*) { sparkleStop(); }
