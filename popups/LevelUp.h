// LevelUp: the level-complete popup laid over a finished mini-game (and the closing story), with
// the level number, a star animation with bursts, and home / refresh / next (the level's home, the
// level again, the next level in the table's order).
#pragma once

#include "common/Music.h"

#include <engine/scene/Layer.h>

namespace engine {
class ActionTimeline;
class EventListenerTouchOneByOne;
class ParticleSystem;
class Touch;
}  // namespace engine

class LevelUp : public engine::Layer, public Music {
public:
    /// The popup for level `number` over `layer`; `menu` (may be null) is disabled and hidden for good.
    static LevelUp* createLevelUp(engine::Menu* menu, engine::Layer* layer, int number);
    bool init(engine::Menu* menu, engine::Layer* layer, int number);
    const char* typeName() const override { return "LevelUp"; }

    /// Plays the entry and the stars; taps are accepted from here on.
    void showLevel();

    bool onTouchBegan(engine::Touch* touch);

    // --- what a player meets (non-owning; children of the layout, null where it lacks them) ------
    engine::Node* refreshButton = nullptr;
    engine::Node* homeButton = nullptr;
    engine::Node* nextButton = nullptr;
    engine::Node* panel = nullptr;  // "bg", the buttons' parent
    int levelNumber = 0;
    bool isReady = false;  // showLevel has run: taps are accepted

private:
    engine::Layer* hostLayer = nullptr;
    engine::EventListenerTouchOneByOne* touchListener = nullptr;
    engine::Node* layoutRoot = nullptr;
    engine::ActionTimeline* timeline = nullptr;
    engine::ParticleSystem* starParticle1 = nullptr;
    engine::ParticleSystem* starParticle2 = nullptr;
    engine::ParticleSystem* starParticle3 = nullptr;
};
