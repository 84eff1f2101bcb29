/*
 * Puts an opaque cream layer at z -1 behind other children, and wraps a layer in a named scene,
 * left empty for null.
 */
#include "common/PlaceholderScreen.h"

#include <engine/scene/Layer.h>

using namespace engine;

bool PlaceholderScreen::init() {
    if (!Layer::init()) return false;
    addChild(LayerColor::create(Color4B{250, 232, 214, 255}), -1);
    return true;
}

Scene* PlaceholderScreen::wrap(Layer* layer, const char* name) {
    Scene* scene = Scene::create();
    scene->setScreenName(name);
    if (layer) scene->addChild(layer);
    return scene;
}
