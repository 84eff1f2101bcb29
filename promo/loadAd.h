// loadAd: the mixin between Music and most screens. loadInterAd puts a full-screen loading overlay
// with a filling bar over the screen, asks the host to load the interstitial, asks it to show the
// ad a little later, and removes the overlay when the bar is full.
#pragma once

#include "common/Music.h"

namespace engine {
class ProgressTimer;
}

class loadAd : public Music {
public:
    void loadInterAd(engine::Layer* layer, engine::Menu* menu);
    void showImage();
    /// Closes the overlay early (the host's "ad closed" path); acts only while "isOnLoading" is true.
    void onCloseReturn();
    void returnFromAD();

    engine::Layer* hostLayer = nullptr;  // non-owning
    engine::Menu* hostMenu = nullptr;    // non-owning, may be null
    engine::Sprite* loadingScreen = nullptr;
    engine::Sprite* loadingStrip = nullptr;
    engine::Vec2 barPosition;
    engine::ProgressTimer* loadingBar = nullptr;
};
