#include "story/GamePlaySceneHome.h"

#include "popups/LevelUp.h"

#include <engine/actions/Actions.h>
#include <engine/fx/ParticleSystem.h>
#include <engine/scene/Sprite.h>

using namespace engine;

namespace {
constexpr int kLastLevel = 5;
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
    // The base class goes first, so the zero scale below is the last one set while entering.
    StoryScene::onEnter();
    nextBtn->setScale(0);  // there is no level after the last: the next button never shows here
}

void GamePlaySceneHome::endStory() {
    // No board here: the cheer and the burst, and the popup 0.2 s later.
    completeLevel(kLastLevel, {delayTime(kPopupDelay), cheerStep(), burstStep()});
    // The popup offers no next: there is no level after the last.
    if (levelPopup && levelPopup->nextButton) levelPopup->nextButton->setVisible(false);
}
