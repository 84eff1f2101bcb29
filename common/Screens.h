// Screens: the one table of the game's screens. Each row is written once: the class name, its scene
// factory, its level number, and for the screens built on the screen frame where its layout, sounds
// and buttons are and what it does on entry, leave and finish. The screen registry (--scene), the
// frame, the next and home buttons and the level-up order are all read from here.
#pragma once

#include <engine/base/Geometry.h>

#include <string>
#include <vector>

namespace engine {
class Scene;
}

using SceneFactory = engine::Scene* (*)();

struct ScreenRow {
    const char* name = nullptr;     // the class name (trace, --scene)
    SceneFactory create = nullptr;  // its static createScene
    int level = 0;                  // 1..5 for the mini-games, in play order; 0 for the others
    // --- screens on the screen frame ---------------------------------------------------------------
    const char* layout = nullptr;      // the scene layout
    const char* startSound = nullptr;  // played when the entry transition has finished; null: none
    const char* bookImage = nullptr;   // set on the completion board's "bg"; null keeps the board's own
    const char* next = nullptr;        // the screen the next button leads to
    const char* home = nullptr;        // the screen the home button leads to
    const char* pointerLayout = "indicatorFaceSpa.csb";  // the pointing hand's timeline; null: no hand
    const char* workZone = "dummy";                      // the layout child over the work; null: no work zone
    engine::Vec2 homePos{500, 790};
    engine::Vec2 nextPos{580, 790};
    bool prepareAd = true;            // the interstitial's loading overlay goes up on entry
    bool closeGateOnLeave = true;     // home and next close the touch gate before leaving
    bool stopEffectsAtFinish = true;  // the finish sequence starts by stopping every effect
};

/// Every screen, in the order of the game.
const std::vector<ScreenRow>& screenRows();
/// The row named `name`, or null.
const ScreenRow* screenRow(const std::string& name);
/// The row whose factory is `create`, or null.
const ScreenRow* screenRowOf(SceneFactory create);
/// The row of mini-game `level` (1..5), or null for any other number.
const ScreenRow* screenForLevel(int level);
/// A new scene of the screen `name`, or null when no screen has that name.
engine::Scene* createScreen(const std::string& name);
