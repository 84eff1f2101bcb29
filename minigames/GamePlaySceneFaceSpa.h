// GamePlaySceneFaceSpa: the first mini-game (level 1). A face treatment with four tools offered one
// after another: the mask jar and its brush paint a mask on, the shower washes it off and leaves
// drops, the towel dries the drops, the dryer finishes by itself. The progress of the dragged steps
// is the opacity of the mask and drops sprites, changed by exactly 1 per counted move event.
#pragma once

#include "minigames/MiniGameFrame.h"
#include "minigames/tools/SpaTools.h"

class GamePlaySceneFaceSpa : public MiniGameFrame {
public:
    static engine::Scene* createScene() { return makeScene<GamePlaySceneFaceSpa>(); }

private:
    engine::Sprite* mask = nullptr;   // "center/head/mask" under the guest
    engine::Sprite* drops = nullptr;  // "center/head/drops"
    engine::Node* brush = nullptr;    // "btn_0/brush"
    engine::Node* towel = nullptr;    // "towel"
    SpaDryer dryer;

    SpaBrush brushTool;
    SpaShower shower;
    DraggedStep towelStep;

    bool findGameNodes() override;
    void runGameTimelines() override;
    void afterStartSound() override;
    void showToolHint(int i) override;
    bool pickUpTool(int i, engine::Touch* touch, engine::Vec2 p) override;
    void afterPickUp(engine::Touch* touch, engine::Vec2 p) override;

    void setUpTowel();
    bool pickUpTowel(engine::Touch* touch, engine::Vec2 p);
    engine::FiniteTimeAction* towelWayHome();
};
