// GamePlaySceneSelection: the level-selection map.
// Placeholder: not built yet; an empty screen under its own name until its own work lands.
#pragma once

#include "common/PlaceholderScreen.h"

class GamePlaySceneSelection : public PlaceholderScreen {
public:
    static engine::Scene* createScene() { return makeScene<GamePlaySceneSelection>("GamePlaySceneSelection"); }
};
