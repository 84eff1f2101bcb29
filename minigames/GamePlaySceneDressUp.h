// GamePlaySceneDressUp: the dress-up and photo (level 5).
// Placeholder: not built yet; an empty screen under its own name until its own work lands.
#pragma once

#include "common/PlaceholderScreen.h"

class GamePlaySceneDressUp : public PlaceholderScreen {
public:
    static engine::Scene* createScene() { return makeScene<GamePlaySceneDressUp>("GamePlaySceneDressUp"); }
};
