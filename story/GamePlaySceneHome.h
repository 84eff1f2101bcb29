// GamePlaySceneHome: the closing story after the dress-up.
// Placeholder: not built yet; an empty screen under its own name until its own work lands.
#pragma once

#include "common/PlaceholderScreen.h"

class GamePlaySceneHome : public PlaceholderScreen {
public:
    static engine::Scene* createScene() { return makeScene<GamePlaySceneHome>("GamePlaySceneHome"); }
};
