// GamePlaySceneDressUp: the fifth and last mini-game (level 5). The guest is dressed from four
// families of items (dress, glasses, beard, cap), twelve each, shown four at a time on a shelf with
// three pages; a camera button takes a photo of the screen ("GalleryImageName.png" in the writable
// directory), which then shows as a picture that shrinks and flies off the bottom. No tools, no step
// reward, no finish: next leads to the home story, home to the level map.
//
// The touch handling composes the frame's steps in this screen's own order: no pick-up, and no
// sparkle on the family buttons and the shelf's arrows (those touches are not claimed).
#pragma once

#include "minigames/MiniGameFrame.h"

#include <engine/base/Ref.h>

#include <array>
#include <string>

class GamePlaySceneDressUp : public MiniGameFrame {
public:
    static engine::Scene* createScene() { return makeScene<GamePlaySceneDressUp>(); }

    static constexpr int kFamilies = 4, kItems = 12, kSlots = 4, kPages = kItems / kSlots;
    /// The photo's file, relative to the writable directory; each photo replaces the last.
    static constexpr const char* kPhotoFile = "GalleryImageName.png";

    void onEnter() override;

protected:
    void afterTextureCacheEmptied() override;
    bool findGameNodes() override;
    void scheduleFirstOffer() override;
    bool touchBegan(engine::Touch* touch) override;

private:
    /// Shows page `inView` of family `currentFamily` (the next button shrinks away meanwhile).
    void gridFun();
    /// Closes the shelf: the items hide, the next button comes back, "gridOut" plays.
    void gridFunOut();
    /// The screen capture's completion: `ok` false when no photo was written.
    void onScreenShot(bool ok, const std::string& path);

    bool hitsFamily(engine::Vec2 p);
    bool hitsArrows(engine::Vec2 p);
    bool hitsSlot(engine::Vec2 p);
    void dress(int slot);
    void takePhoto();
    void showPhoto();
    void setControlsVisible(bool visible);

    // --- members ----------------------------------------------------------------------------------
    int currentFamily = 0;
    int inView = 0;
    /// The item images, made at creation and kept on the shelf (non-owning: children of gridNode).
    std::array<std::array<engine::Sprite*, kItems>, kFamilies> familyItems{};
    engine::Node* gridNode = nullptr;
    engine::Node* upBtn = nullptr;
    engine::Node* downBtn = nullptr;
    std::array<engine::Node*, kSlots> slotBtn{};
    std::array<engine::Vec2, kSlots> slotPos{};
    /// The guest's part per family: "center/dress", "center/head/glasses", ".../beard", ".../cap".
    std::array<engine::Sprite*, kFamilies> partNode{};
    /// The photo showing or flying (non-owning); null once it has flown off and gone.
    engine::Sprite* photo = nullptr;
};
