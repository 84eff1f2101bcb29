// GamePlaySceneIntro: the intro story before the salon. The baby plays its intro, one speech panel
// with five lines is voiced and read by the sparkle, and 15.63 s after the start the game moves on
// to the level selection by itself. Next skips there at once; home goes back to the main menu.
#pragma once

#include "story/StoryScene.h"

class GamePlaySceneIntro : public StoryScene {
public:
    static engine::Scene* createScene() { return makeScene<GamePlaySceneIntro>(); }

protected:
    const StoryScript& script() const override;
    void endStory() override;
};
