// MainMenu: the title screen. The title, two characters whose eyes follow the finger, a play
// button into the intro story, a "moreFun" button that opens the privacy note for parents, and the
// sound button. It starts the theme, hides the host's banner and opens the global touch gate. It has
// no key listener: the back key does nothing here.
#pragma once

#include "common/Music.h"

#include <engine/base/Geometry.h>
#include <engine/base/Ref.h>
#include <engine/scene/Layer.h>

#include <vector>

namespace engine {
class ActionTimeline;
class ParticleSystem;
class PhysicsWorld;
class Scene;
class Sprite;
class Touch;
}  // namespace engine

class MainMenu : public engine::Layer, public Music {
public:
    /// A scene with a physics world holding the menu layer.
    static engine::Scene* createScene();
    /// Builds the layer for a scene whose physics world is `world` (the edge box goes into it).
    bool init(engine::PhysicsWorld* world);
    const char* typeName() const override;

    void onEnter() override;
    void onEnterTransitionDidFinish() override;

    /// The touch handlers (the eyes follow the finger; moreFun, play, the title, the note's buttons).
    bool onTouchBegan(engine::Touch* touch);
    void onTouchMoved(engine::Touch* touch);
    void onTouchEnded(engine::Touch* touch);

private:
    engine::Node* screenEdge = nullptr;
    engine::Node* layoutRoot = nullptr;
    engine::Node* boyLens = nullptr;
    engine::Node* girlLens = nullptr;
    engine::Vec2 boyLensRest;
    engine::Vec2 girlLensRest;
    engine::Node* titleNode = nullptr;
    engine::Node* moreFunButton = nullptr;
    engine::Node* playButton = nullptr;
    engine::Node* girlNode = nullptr;
    engine::Node* boyNode = nullptr;
    engine::ActionTimeline* mainTimeline = nullptr;
    engine::ActionTimeline* titleTimeline = nullptr;
    engine::ActionTimeline* moreFunTimeline = nullptr;
    engine::ActionTimeline* playTimeline = nullptr;
    engine::ActionTimeline* boyTimeline = nullptr;
    engine::ActionTimeline* girlTimeline = nullptr;
    engine::Sprite* policyPanel = nullptr;
    engine::Sprite* acceptButton = nullptr;
    engine::Sprite* closeButton = nullptr;
    bool isPolicyOpen = false;
    bool isTitleTouchable = false;
    engine::ParticleSystem* starsParticles = nullptr;
    engine::ParticleSystem* heartParticles = nullptr;

    void buildPolicyPanel();
    void lookAt(engine::Vec2 p);
    void openPolicy();
    void closePolicy();
    void playTitle();
    void startPlay();
    /// Nodes and timelines made at creation stay alive until entry puts them to work.
    std::vector<engine::RefPtr<engine::Ref>> keepUntilEntry_;
};
