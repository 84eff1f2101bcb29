// ScreenKit: the pieces every screen is wired with, written once: its scene, named after its row of
// the table, its listeners (the one-by-one touch listener and the still acceleration listener) and
// the look-up of its layout's nodes.
// A screen calls these from its createScene and its init and keeps only its own steps.
#pragma once

#include "common/Screens.h"

#include <engine/base/Log.h>
#include <engine/base/Ref.h>
#include <engine/events/EventDispatcher.h>
#include <engine/scene/Director.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Node.h>

#include <string>
#include <utility>

/// The name of T's row of the table (its class name, as the trace and --scene know it).
template <class T>
const char* screenName() {
    const ScreenRow* row = screenRowOf(&T::createScene);
    return row ? row->name : "";
}

/// `scene`, named after the row of T's createScene, holding a new layer of type T made by
/// makeRef<T>(args...). A layer that fails to build leaves the scene empty.
template <class T, class... Args>
engine::Scene* screenScene(engine::Scene* scene, Args&&... args) {
    scene->setScreenName(screenName<T>());
    if (T* layer = engine::makeRef<T>(std::forward<Args>(args)...)) scene->addChild(layer);
    return scene;
}

/// A swallowing one-by-one touch listener for `screen` (in front-to-back order of the tree) that
/// hands began, moved and ended to the screen's handlers; a cancel is handled as an end.
template <class T>
void listenToTouches(T* screen, bool (T::*began)(engine::Touch*), void (T::*moved)(engine::Touch*),
                     void (T::*ended)(engine::Touch*)) {
    auto* touch = engine::EventListenerTouchOneByOne::create();
    touch->setSwallowTouches(true);
    touch->onTouchBegan = [screen, began](engine::Touch* t) { return (screen->*began)(t); };
    touch->onTouchMoved = [screen, moved](engine::Touch* t) { (screen->*moved)(t); };
    touch->onTouchEnded = [screen, ended](engine::Touch* t) { (screen->*ended)(t); };
    touch->onTouchCancelled = [screen, ended](engine::Touch* t) { (screen->*ended)(t); };
    engine::Director::getInstance()->getEventDispatcher()->addListener(touch, screen);
}

/// The accelerometer on, with a listener for `screen` that does nothing (the screens keep still).
inline void listenToTilt(engine::Node* screen) {
    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    dispatcher->setAccelerometerEnabled(true);
    dispatcher->addListener(engine::EventListenerAcceleration::create([](const engine::Acceleration&) {}), screen);
}

/// The node at `path` ("bg/home") below `root`, a node of the layout file `layout`; null, with a
/// warning naming the file and the path (and `lost`, what the screen goes without, when given),
/// when the layout lacks it.
inline engine::Node* layoutNode(engine::Node* root, const char* layout, const std::string& path,
                                const char* lost = nullptr) {
    engine::Node* n = root ? root->findByPath(path) : nullptr;
    if (!n && lost) engine::warn("layout \"%s\" has no node \"%s\": %s", layout, path.c_str(), lost);
    if (!n && !lost) engine::warn("layout \"%s\" has no node \"%s\"", layout, path.c_str());
    return n;
}
