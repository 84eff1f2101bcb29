// GamePlaySceneBeardSpa: the beard spa (level 2).
// Placeholder: not built yet; an empty screen under its own name until its own work lands.
#pragma once

#include "common/PlaceholderScreen.h"

class GamePlaySceneBeardSpa : public PlaceholderScreen {
public:
    static engine::Scene* createScene() { return makeScene<GamePlaySceneBeardSpa>("GamePlaySceneBeardSpa"); }
};
