// GamePlaySceneBeardSpa: the second mini-game (level 2). A beard treatment with two masks, one after
// the other: the first jar and its brush paint the pink cream on, the shower washes it off and leaves
// drops in the beard, the second jar and its brush paint the golden honey on, the shower washes that
// off too, and the dryer finishes by itself while the drops fade. Progress of the dragged steps is the
// opacity of the two mask sprites and the drops, changed by exactly 1 per counted move event.
// The tools are the spa tools both spas share (minigames/tools/SpaTools.h); there is no towel here.
#pragma once

#include "minigames/MiniGameFrame.h"
#include "minigames/tools/SpaTools.h"

class GamePlaySceneBeardSpa : public MiniGameFrame {
public:
    static engine::Scene* createScene() { return makeScene<GamePlaySceneBeardSpa>(); }

private:
    std::array<engine::Sprite*, 2> maskBeard{};  // "maskBreard_0", "maskBreard_1"
    engine::Sprite* drops = nullptr;
    engine::Node* towel = nullptr;  // in the layout, never used here
    SpaDryer dryer;

    std::array<SpaBrush, 2> brushTool;  // the first jar's brush, the second jar's brush
    SpaShower shower;
    int washCount = 0;  // washes done

    bool findGameNodes() override;
    void runGameTimelines() override;
    void showToolHint(int i) override;
    bool pickUpTool(int i, engine::Touch* touch, engine::Vec2 p) override;
    void afterPickUp(engine::Touch* touch, engine::Vec2 p) override;

    void washed();
    void offerAfterWash();
};
