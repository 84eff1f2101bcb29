#include "story/GamePlaySceneHome.h"

#include "popups/LevelUp.h"

#include <engine/actions/Actions.h>
#include <engine/fx/ParticleSystem.h>
#include <engine/scene/Sprite.h>

using namespace engine;

namespace {
constexpr int kLastLevel = 5;
constexpr int kPopupZ = 20;
constexpr float kPopupDelay = 0.2f;

// The sparkle's path follows the one text line of each panel in "homeC.csb".
const StoryScript kScript{
    .startSound = nullptr,
    .panels = {{.inAnim = "inComing",
                .speakAfter = 3.0f,
                .speakAnim = "speakingG",
                .voice = "girl-popup.mp3",
                .start = {247, 447},
                .lineEnds = {{541, 447}},
                .lineStarts = {},
                .flourish = 0.2f,
                .fade = 0.2f,
                .outAnim = "outGoingG"},
               {.inAnim = "inComingB",
                .speakAfter = 0.833f,
                .speakAnim = "speakingB",
                .voice = "thankyou.mp3",
                .start = {261, 466},
                .lineEnds = {{531, 466}},
                .lineStarts = {},
                .flourish = 0.2f,
                .fade = 0.2f,
                .outAnim = "outGoingB"}},
    .endAfter = 0,
};
}  // namespace

const StoryScript& GamePlaySceneHome::script() const { return kScript; }

void GamePlaySceneHome::onEnter() {
    StoryScene::onEnter();
    nextBtn->setScale(0);  // there is no level after the last: the next button never shows here
}

void GamePlaySceneHome::endStory() {
    levelPopup = LevelUp::createLevelUp(nullptr, this, kLastLevel);
    // The story's own buttons go only once the popup exists to lead on (a damaged layout may
    // leave none); the popup offers no next, as there is no level after the last.
    if (levelPopup) {
        addChild(levelPopup, kPopupZ);
        nextBtn->setScale(0);
        homeBtn->setScale(0);
        if (levelPopup->nextButton) levelPopup->nextButton->setVisible(false);
    }
    playEffect(randomSound("sounds/success_", 3).c_str(), false);
    completeBoard->runAction(sequence({
        delayTime(kPopupDelay),
        callFunc([this] { playEffect(randomSound("sounds/mu_", 4).c_str(), false); }),
        callFunc([this] { burstFx->resetSystem(); }),
        callFunc([this] {
            if (levelPopup) levelPopup->showLevel();
        }),
    }));
}
