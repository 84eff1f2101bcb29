// A screen that is not built yet: an empty, softly coloured layer under the screen's own class
// name, so the scene order can already run through it. Each placeholder says so in its header.
#pragma once

#include "promo/loadAd.h"

#include <engine/scene/Layer.h>

#include <string>

namespace engine {
class Scene;
}

/// Builds the scene of a placeholder layer `L` (which derives from PlaceholderScreen) named `name`.
class PlaceholderScreen : public engine::Layer, public loadAd {
public:
    bool init();
    template <class L>
    static engine::Scene* makeScene(const char* name);

private:
    static engine::Scene* wrap(engine::Layer* layer, const char* name);
};

template <class L>
engine::Scene* PlaceholderScreen::makeScene(const char* name) {
    return wrap(engine::makeRef<L>(), name);
}
