// ScreenFrame: what every framed screen shares, the story scenes as much as the mini-games. Creation
// with the physics world and its edge box and the listeners; the home, next and sound buttons; the
// scene layout with its four timelines; the completion board; the reward burst and the sparkle
// under the finger; the photo frame; the hidden hint sprites; the black band above the screen; the
// exit popup; and leaving through home or next. Where the buttons sit and what the screen does on
// entry, leave and finish come from the screen's row (common/Screens.h).
//
// Touch handling is made of small steps (gateOpen, touchPoint, leaveByButtons, sparkle*) that each
// screen composes in its own order in touchBegan / touchMoved / touchEnded.
#pragma once

#include "common/Screens.h"
#include "promo/loadAd.h"

#include <engine/base/Geometry.h>
#include <engine/base/Ref.h>
#include <engine/scene/Layer.h>

#include <array>
#include <vector>

namespace engine {
class ActionTimeline;
class FiniteTimeAction;
class ParticleSystem;
class PhysicsWorld;
class Scene;
class Sprite;
class Touch;
}  // namespace engine

class exitMenu;
class LevelUp;

class ScreenFrame : public engine::Layer, public loadAd {
public:
    /// A scene with a physics world holding a new layer of type T, built from the row of T's
    /// factory. A layer that fails to build leaves an empty scene (with a warning), never none.
    template <class T>
    static engine::Scene* makeScene();
    /// The same for a layer built from the given row (a screen outside the table, such as a test's).
    template <class T>
    static engine::Scene* makeSceneFor(const ScreenRow* row);

    const char* typeName() const override { return row_ ? row_->name : "ScreenFrame"; }
    /// This screen's row of the table.
    const ScreenRow& row() const { return *row_; }

    /// Builds the shared part; false (with a warning naming the file and node) when an asset is missing.
    bool initWithWorld(engine::PhysicsWorld* world);
    void setPhyWorld(engine::PhysicsWorld* world);
    void onEnter() override;

    // --- what a player meets (non-owning; the node tree owns them) ----------------------------------
    engine::Sprite* homeBtn = nullptr;     // "homeBtn"
    engine::Sprite* nextBtn = nullptr;     // "nextBtn"
    engine::Sprite* captureBtn = nullptr;  // "captureBtn", placed only by the dress-up
    engine::Sprite* photoFrame = nullptr;
    exitMenu* exitPopup = nullptr;  // null when it could not be built
    LevelUp* levelPopup = nullptr;  // null until the level is complete

    /// True when `n` can be hit at `p` (in n's parent's space): it is visible, not scaled to nothing,
    /// and its bounding box holds the point.
    static bool hits(const engine::Node* n, engine::Vec2 p);

protected:
    // --- what the screens build on (non-owning) ----------------------------------------------------
    engine::Node* sceneNode = nullptr;  // the row's layout
    engine::ActionTimeline* sceneTimeline = nullptr;
    std::array<engine::ActionTimeline*, 3> extraTimelines{};  // more instances of the layout's timeline
    engine::Node* completeBoard = nullptr;
    engine::ActionTimeline* completeTimeline = nullptr;
    engine::ParticleSystem* burstFx = nullptr;  // the reward's burst
    engine::ParticleSystem* touchFx = nullptr;  // the sparkle under the finger

    // --- touch steps ------------------------------------------------------------------------------
    virtual bool touchBegan(engine::Touch* touch) = 0;
    virtual void touchMoved(engine::Touch* touch) = 0;
    virtual void touchEnded(engine::Touch* touch) = 0;

    /// The global touch gate: new touches are ignored while it is closed.
    bool gateOpen() { return isSceneTouchEnable(); }
    /// The touch point in this layer's space.
    engine::Vec2 touchPoint(engine::Touch* touch) const;
    /// Home, else next: the first button under `p` leaves the screen (they share an edge), through
    /// goTo with buttonExit(). True when the screen is leaving; the screen decides what else the
    /// touch may still do.
    bool leaveByButtons(engine::Vec2 p);
    /// How home and next leave: the gate closes (where the row says so), the layer's actions and
    /// every effect stop, and "sounds/selection.mp3" plays.
    Exit buttonExit() const;
    void sparkleAt(engine::Vec2 p);
    void sparkleFollow(engine::Vec2 p);
    void sparkleStop();

    // --- the level is complete ---------------------------------------------------------------------
    /// The level-complete popup for `level` goes over the screen (it waits for its showLevel), home
    /// and next go once it is there (a damaged popup leaves them), a success cheer plays, and the completion board runs
    /// `board` and then shows the popup.
    void completeLevel(int level, std::vector<engine::FiniteTimeAction*> board);
    /// Steps for the board: the "mu" cheer; the reward burst.
    engine::FiniteTimeAction* cheerStep();
    engine::FiniteTimeAction* burstStep();

    // --- building hooks ---------------------------------------------------------------------------
    /// Right after the texture cache is emptied.
    virtual void afterTextureCacheEmptied() {}
    /// Right before the physics world is set (step state back to its start).
    virtual void resetState() {}
    /// Creates the screen's own effects beside the burst and the sparkle; false on a missing file.
    virtual bool createOwnEffects() { return true; }
    /// Finds the screen's own layout children (the layout is loaded); false when one is missing.
    virtual bool findOwnNodes() { return true; }
    /// Entry: places the screen's own effects (after the burst and the sparkle).
    virtual void placeOwnEffects() {}
    /// Entry: runs the screen's own timelines (after the layout's four).
    virtual void runOwnTimelines() {}

    /// A layout child by name (or path), warning with the layout's name when it is missing.
    engine::Node* need(engine::Node* root, const std::string& path);
    /// Keeps a node or timeline made at creation alive until entry puts it in the tree.
    template <class T>
    T* hold(T* p) {
        if (p) heldUntilEntry_.emplace_back(p);
        return p;
    }

private:
    const ScreenRow* row_ = nullptr;
    engine::PhysicsWorld* phyWorld = nullptr;
    engine::Sprite* hintHand = nullptr;
    std::array<engine::Sprite*, 4> hintArrows{};
    std::vector<engine::RefPtr<engine::Ref>> heldUntilEntry_;

    void addListeners();
    bool createSharedNodes();
    bool loadLayout();
    void createHintsAndBand();
    void placeHints();
    static engine::Scene* newPhysicsScene(const ScreenRow* row);
    static engine::Scene* adopt(engine::Scene* scene, ScreenFrame* layer, const ScreenRow* row);
};

template <class T>
engine::Scene* ScreenFrame::makeScene() {
    return makeSceneFor<T>(screenRowOf(&T::createScene));
}

template <class T>
engine::Scene* ScreenFrame::makeSceneFor(const ScreenRow* row) {
    engine::Scene* scene = newPhysicsScene(row);
    return adopt(scene, row ? new (std::nothrow) T() : nullptr, row);
}
