// Splash: the splash shown at start.
// Placeholder: not built yet; an empty screen under its own name until its own work lands.
#pragma once

#include "common/PlaceholderScreen.h"

class Splash : public PlaceholderScreen {
public:
    static engine::Scene* createScene() { return makeScene<Splash>("Splash"); }
};
