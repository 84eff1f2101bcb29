#include "app/ScreenRegistry.h"

#include "menus/GamePlaySceneSelection.h"
#include "menus/MainMenu.h"
#include "menus/Splash.h"
#include "minigames/GamePlaySceneBClean.h"
#include "minigames/GamePlaySceneBeardSpa.h"
#include "minigames/GamePlaySceneDressUp.h"
#include "minigames/GamePlaySceneFaceSpa.h"
#include "minigames/GamePlaySceneMC.h"
#include "story/GamePlaySceneHome.h"
#include "story/GamePlaySceneIntro.h"

#include <engine/qa/CommandLine.h>
#include <engine/qa/SceneRegistry.h>

#include <cstdio>

using engine::Scene;
using engine::qa::SceneRegistry;

void registerScreens() {
    struct Entry {
        const char* name;
        Scene* (*factory)();
    };
    static const Entry screens[] = {
        {"Splash", &Splash::createScene},
        {"MainMenu", &MainMenu::createScene},
        {"GamePlaySceneIntro", &GamePlaySceneIntro::createScene},
        {"GamePlaySceneSelection", &GamePlaySceneSelection::createScene},
        {"GamePlaySceneFaceSpa", &GamePlaySceneFaceSpa::createScene},
        {"GamePlaySceneBeardSpa", &GamePlaySceneBeardSpa::createScene},
        {"GamePlaySceneMC", &GamePlaySceneMC::createScene},
        {"GamePlaySceneBClean", &GamePlaySceneBClean::createScene},
        {"GamePlaySceneDressUp", &GamePlaySceneDressUp::createScene},
        {"GamePlaySceneHome", &GamePlaySceneHome::createScene},
    };
    for (const Entry& e : screens)
        if (!SceneRegistry::has(e.name)) SceneRegistry::registerScene(e.name, e.factory);
}

Scene* createScreen(const std::string& name) {
    registerScreens();
    return SceneRegistry::create(name);
}

Scene* firstScreen() {
    const std::string& wanted = engine::qa::options().scene;
    if (wanted.empty()) return Splash::createScene();
    Scene* scene = createScreen(wanted);
    if (!scene) {
        std::string known;
        for (const std::string& n : SceneRegistry::names()) known += " " + n;
        std::fprintf(stderr, "tuftwick: --scene: no screen named \"%s\" (screens:%s)\n", wanted.c_str(), known.c_str());
    }
    return scene;
}
