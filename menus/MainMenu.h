// MainMenu: the main menu.
// Placeholder: not built yet; an empty screen under its own name until its own work lands.
#pragma once

#include "common/PlaceholderScreen.h"

class MainMenu : public PlaceholderScreen {
public:
    static engine::Scene* createScene() { return makeScene<MainMenu>("MainMenu"); }
};
