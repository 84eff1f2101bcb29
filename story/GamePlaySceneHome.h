// GamePlaySceneHome: the closing story after the dress-up. Two speech panels, one after the other
// (the baby girl, then Daddy), each voiced and read by the sparkle; then the level-complete popup for
// level 5, without its next button, drives the game. Home goes back to the main menu.
#pragma once

#include "story/StoryScene.h"

class GamePlaySceneHome : public StoryScene {
public:
    static engine::Scene* createScene() { return makeScene<GamePlaySceneHome>(); }
    void onEnter() override;

protected:
    const StoryScript& script() const override;
    void endStory() override;
};
