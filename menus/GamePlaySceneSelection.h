// GamePlaySceneSelection: the level map. An animated landscape with six swaying trees, drifting
// clouds and five level buttons, one per mini-game (all always open). A level tap cheers, plays
// that level's map animation and starts the mini-game; the home button returns to the main menu.
#pragma once

#include "promo/loadAd.h"

#include <engine/scene/Layer.h>
#include <engine/ui/Button.h>

#include <array>

namespace engine {
class ActionTimeline;
class MenuItemImage;
class Scene;
}  // namespace engine

class exitMenu;

class GamePlaySceneSelection : public engine::Layer, public loadAd {
public:
    /// A plain scene (no physics) holding the map layer.
    static engine::Scene* createScene();
    bool init();
    const char* typeName() const override;
    void onEnterTransitionDidFinish() override;

    /// The home button's tap handler.
    void eventHandler(engine::Ref* sender);
    /// Any touch event of level button `index` (0..4). A touch that began while the gate was
    /// closed chooses nothing, whatever the gate says by its end.
    void onLevelTouched(engine::Ref* sender, int index, engine::Button::TouchEvent event);

    static constexpr int kTreeCount = 6;
    static constexpr int kLevelCount = 5;

    engine::MenuItemImage* homeButton = nullptr;
    engine::Menu* buttonMenu = nullptr;
    exitMenu* exitPopup = nullptr;
    int selectedLevel = 0;  // the level button touched last (0..4)

private:
    engine::Node* layoutRoot = nullptr;  // "selection.csb"
    engine::ActionTimeline* mapTimeline = nullptr;
    std::array<engine::Node*, kTreeCount> trees{};
    std::array<engine::ActionTimeline*, kTreeCount> treeTimelines{};
    engine::Node* cloudNode = nullptr;
    engine::ActionTimeline* cloudTimeline = nullptr;

    /// Per level button: its touch began under the closed gate (the exit popup's "no" lies over
    /// the map, and the gate reopens 1.5 s after it while the finger may still be down).
    std::array<bool, kLevelCount> beganUnderClosedGate_{};

    void attachLevelButtons();
    void swayTreesForever();
};
