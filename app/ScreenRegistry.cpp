#include "app/ScreenRegistry.h"

#include "common/Screens.h"
#include "menus/Splash.h"

#include <engine/qa/CommandLine.h>
#include <engine/qa/SceneRegistry.h>

#include <cstdio>

using engine::Scene;
using engine::qa::SceneRegistry;

void registerScreens() {
    for (const ScreenRow& r : screenRows())
        if (!SceneRegistry::has(r.name)) SceneRegistry::registerScene(r.name, r.create);
}

Scene* firstScreen() {
    const std::string& wanted = engine::qa::options().scene;
    if (wanted.empty()) return Splash::createScene();
    registerScreens();
    Scene* scene = SceneRegistry::create(wanted);
    if (!scene) {
        std::string known;
        for (const std::string& n : SceneRegistry::names()) known += " " + n;
        std::fprintf(stderr, "tuftwick: --scene: no screen named \"%s\" (screens:%s)\n", wanted.c_str(), known.c_str());
    }
    return scene;
}
