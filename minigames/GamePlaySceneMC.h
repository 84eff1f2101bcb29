// GamePlaySceneMC: the moustache trim (level 3).
// Placeholder: not built yet; an empty screen under its own name until its own work lands.
#pragma once

#include "common/PlaceholderScreen.h"

class GamePlaySceneMC : public PlaceholderScreen {
public:
    static engine::Scene* createScene() { return makeScene<GamePlaySceneMC>("GamePlaySceneMC"); }
};
