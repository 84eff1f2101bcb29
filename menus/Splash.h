// Splash: the first scene. One full-screen title image for three seconds while the promotion
// client starts its requests; it resets the per-run promotion keys, empties the texture cache and
// then fades to the main menu. No input, no sound.
#pragma once

#include "promo/loadAd.h"

#include <engine/scene/Layer.h>

namespace engine {
class ParticleSystem;
class Scene;
class Sprite;
}  // namespace engine

class Splash : public engine::Layer, public loadAd {
public:
    /// An empty scene holding the splash layer (its initialisation runs now).
    static engine::Scene* createScene();
    bool init();
    const char* typeName() const override;

    /// Schedules the move to the main menu (1 s, then the fade); a second call does nothing.
    void loadNextScene();
    /// The splash timer, 2 s after initialisation: shuts the HTTP client down, then loadNextScene.
    void onSplashTimer();

private:
    engine::Sprite* splashImage = nullptr;
    engine::ParticleSystem* podiumParticles = nullptr;  // made stopped: it shows nothing
    engine::ParticleSystem* candyParticles = nullptr;   // the same
};
