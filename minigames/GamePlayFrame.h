// GamePlayFrame: what every mini-game scene shares, written once. Creation with the physics world
// and its edge box, the shared nodes at their places, the entry sequence, the touch preambles (touch
// gate, eyes that follow the finger, home and next, a sparkle under the finger), the tool offer and
// pick-up, the step reward and the finish sequence into the level-complete popup.
//
// A mini-game derives from this class, fills in its row of the table (MiniGameInfo) and its own
// tools through the hooks at the bottom. The story scenes reuse the member names.
#pragma once

#include "promo/loadAd.h"

#include <engine/base/Geometry.h>
#include <engine/scene/Layer.h>

#include <array>
#include <functional>
#include <string>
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

/// One mini-game's row of the shared table.
struct MiniGameInfo {
    const char* screenName;         // the class name (trace, --scene)
    const char* layoutFile;         // the scene layout
    const char* startSound;         // played when the entry transition has finished
    const char* bookImage;          // set on the completion board's "bg"; null keeps the board's own
    int levelNumber;                // handed to the level-complete popup
    engine::Scene* (*nextScene)();  // where the next button leads
};

class GamePlayFrame : public engine::Layer, public loadAd {
public:
    /// A scene with a physics world holding a new mini-game layer of type T (null when it fails).
    template <class T>
    static engine::Scene* makeScene();
    /// Builds the shared part; false (with a warning naming the file and node) when an asset is missing.
    bool initWithWorld(engine::PhysicsWorld* world);
    void setPhyWorld(engine::PhysicsWorld* world);
    void onEnter() override;
    void onEnterTransitionDidFinish() override;

    bool onTouchBegan(engine::Touch* touch);
    void onTouchMoved(engine::Touch* touch);
    void onTouchEnded(engine::Touch* touch);

    /// Offers tool i: it may be picked up, and its hint shows.
    void offerTool(int i);
    /// The reward of a finished dragged step.
    void stepReward();
    /// The release of a dragged tool before its step is done: busy while `tool` runs `wayHome`
    /// (the loop sound stops, "whooshOut.mp3" plays), then not busy and `showHint` shows the
    /// tool's hint again. The progress made so far stays.
    void sendToolHome(engine::Node* tool, engine::FiniteTimeAction* wayHome, std::function<void()> showHint);
    /// The last step is done: the popup, the board, and on to the next mini-game.
    void finishSequence();
    /// A sound name of the form prefix + (rand() % variants) + ".mp3".
    static std::string randomSound(const char* prefix, int variants);

    // --- shared members ---------------------------------------------------------------------------
    engine::PhysicsWorld* phyWorld = nullptr;
    engine::Sprite* homeBtn = nullptr;
    engine::Sprite* nextBtn = nullptr;
    engine::Sprite* captureBtn = nullptr;
    engine::Sprite* photoFrame = nullptr;
    engine::Node* sceneNode = nullptr;
    engine::ActionTimeline* sceneTimeline = nullptr;
    std::array<engine::ActionTimeline*, 3> extraTimelines{};
    engine::Node* completeBoard = nullptr;
    engine::ActionTimeline* completeTimeline = nullptr;
    engine::Node* handPointer = nullptr;
    engine::ActionTimeline* pointerTimeline = nullptr;
    engine::Node* workZone = nullptr;
    engine::Node* man = nullptr;
    engine::ActionTimeline* idleTimeline = nullptr;
    engine::ActionTimeline* reactTimeline = nullptr;
    engine::Node* eyeLens = nullptr;
    engine::Vec2 eyeRest;
    std::array<engine::Node*, 4> toolBtn{};
    engine::ParticleSystem* burstFx = nullptr;
    engine::ParticleSystem* touchFx = nullptr;
    engine::ParticleSystem* showerFx = nullptr;
    engine::Sprite* hintHand = nullptr;
    std::array<engine::Sprite*, 4> hintArrows{};
    exitMenu* exitPopup = nullptr;
    LevelUp* levelPopup = nullptr;

    // --- step state -------------------------------------------------------------------------------
    int currentTool = 0;
    std::array<bool, 4> toolReady{};
    bool busy = false;
    bool loopOn = false;

protected:
    virtual const MiniGameInfo& info() const = 0;
    /// Finds the mini-game's own layout children; false when one is missing.
    virtual bool findOwnNodes() { return true; }
    /// Runs the mini-game's own timelines on their nodes (entry).
    virtual void runOwnTimelines() {}
    /// Called right after the start sound (the face spa opens the touch gate here).
    virtual void afterStartSound() {}
    /// The first offer 1.66 s after the entry transition (the dress-up replaces it).
    virtual void scheduleFirstOffer();
    /// Tool `i` was just picked up at P (its ready flag is cleared, "pick.mp3" played). Return true
    /// when the handler ends here (the touch is claimed at once).
    virtual bool pickUpTool(int i, engine::Vec2 p) { return false; }
    /// The mini-game's own checks after the pick-up in a touch began.
    virtual void afterPickUp(engine::Vec2 p) {}
    virtual void workMove(engine::Vec2 p) {}
    virtual void releaseTool(engine::Vec2 p) {}
    /// The hint of tool i while it is offered.
    virtual void showToolHint(int i);

    /// A layout child by name (or path), warning with the layout's name when it is missing.
    engine::Node* need(engine::Node* root, const std::string& path, const char* file);

    /// Keeps a node or timeline made at creation alive until entry puts it in the tree.
    template <class T>
    T* hold(T* p) {
        heldUntilEntry_.emplace_back(p);
        return p;
    }

private:
    std::vector<engine::RefPtr<engine::Ref>> heldUntilEntry_;
    void leaveTo(engine::Scene* next);
    static engine::Scene* newPhysicsScene(const char* name);
    static engine::Scene* adopt(engine::Scene* scene, GamePlayFrame* layer);
};

template <class T>
engine::Scene* GamePlayFrame::makeScene() {
    engine::Scene* scene = newPhysicsScene(T::gameInfo().screenName);
    T* layer = new (std::nothrow) T();
    return adopt(scene, layer);
}
