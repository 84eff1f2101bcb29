// GamePlaySceneBClean: the beard trim and clean (level 4).
// Placeholder: not built yet; an empty screen under its own name until its own work lands.
#pragma once

#include "common/PlaceholderScreen.h"

class GamePlaySceneBClean : public PlaceholderScreen {
public:
    static engine::Scene* createScene() { return makeScene<GamePlaySceneBClean>("GamePlaySceneBClean"); }
};
