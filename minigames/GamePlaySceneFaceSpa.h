// GamePlaySceneFaceSpa: the first mini-game (level 1). A face treatment with four tools offered one
// after another: the mask jar and its brush paint a mask on, the shower washes it off and leaves
// drops, the towel dries the drops, the dryer finishes by itself. The progress of the dragged steps
// is the opacity of the mask and drops sprites, changed by exactly 1 per counted move event.
#pragma once

#include "minigames/GamePlayFrame.h"

class GamePlaySceneFaceSpa : public GamePlayFrame {
public:
    static engine::Scene* createScene() { return makeScene<GamePlaySceneFaceSpa>(); }
    const char* typeName() const override { return "GamePlaySceneFaceSpa"; }
    static const MiniGameInfo& gameInfo();
    const MiniGameInfo& info() const override { return gameInfo(); }

    engine::Sprite* mask = nullptr;
    engine::Sprite* drops = nullptr;
    engine::Node* brush = nullptr;
    engine::Node* towel = nullptr;
    engine::Node* dryer = nullptr;
    engine::ActionTimeline* dryerTimeline = nullptr;
    bool brushArmed = false;
    bool brushHeld = false;
    bool dropsHeld = false;
    bool towelHeld = false;
    engine::Vec2 brushHome;

protected:
    bool findOwnNodes() override;
    void runOwnTimelines() override;
    void afterStartSound() override;
    void showToolHint(int i) override;
    bool pickUpTool(int i, engine::Vec2 p) override;
    void afterPickUp(engine::Vec2 p) override;
    void workMove(engine::Vec2 p) override;
    void releaseTool(engine::Vec2 p) override;

private:
    void startJar();
    bool pickUpShower(engine::Vec2 p);
    bool pickUpTowel(engine::Vec2 p);
    void startDryer();
    void moveBrush(engine::Vec2 p);
    void moveShower(engine::Vec2 p);
    void moveTowel(engine::Vec2 p);
    /// The shower's spray closes and goes back to its place (it keeps emitting, unseen).
    void closeShower();
    /// The shower button's and the towel's ways back to their places.
    engine::FiniteTimeAction* showerWayHome();
    engine::FiniteTimeAction* towelWayHome();
    /// P (layer space) in the space of the jar button, where the brush lives.
    engine::Vec2 inJarSpace(engine::Vec2 p) const;
};
