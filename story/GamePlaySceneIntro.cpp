#include "story/GamePlaySceneIntro.h"

using namespace engine;

namespace {
// The sparkle's path follows the five text lines of the panel in "intro.csb".
const StoryScript kScript{
    .startSound = "sounds/start_00.mp3",
    .panels = {{.inAnim = "inComing",
                .speakAfter = 3.0f,
                .speakAnim = "speaking",
                .voice = "boy-popup.mp3",
                .start = {270, 525},
                .lineEnds = {{492, 525}, {502, 494}, {498, 464}, {380, 434}, {470, 406}},
                .lineStarts = {{270, 494}, {270, 464}, {270, 434}, {270, 406}},
                .flourish = 0.3f,
                .fade = 0.5f,
                .outAnim = "outGoing"}},
    .endAfter = 1.33f,
};
}  // namespace

const StoryScript& GamePlaySceneIntro::script() const { return kScript; }

void GamePlaySceneIntro::endStory() {
    stopAllEffect();  // the story falls silent, then leaves by itself
    goTo(this, row().next, {.closeGate = true});
}
