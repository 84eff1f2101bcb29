// GamePlaySceneIntro: the intro story before the salon.
// Placeholder: not built yet; an empty screen under its own name until its own work lands.
#pragma once

#include "common/PlaceholderScreen.h"

class GamePlaySceneIntro : public PlaceholderScreen {
public:
    static engine::Scene* createScene() { return makeScene<GamePlaySceneIntro>("GamePlaySceneIntro"); }
};
