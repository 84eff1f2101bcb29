// Screens: the row of the game's table of screens and the lookups into it. Each row is written once:
// the class name, its scene factory, its level number, where its next and home lead (the flow of
// the game), and for the screens built on the screen frame where its layout, sounds and buttons are
// and what it does on entry, leave and finish. The screen registry (--scene), the frame, every way
// out of a screen and the level-up order read the table through these lookups.
//
// The table itself is written where every screen is known, at the top (app/ScreenTable.cpp): this
// floor names no screen.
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
    // --- screens on the screen frame (layout, startSound, bookImage) ------------------------------
    const char* layout = nullptr;      // the scene layout
    const char* startSound = nullptr;  // played when the entry transition has finished; null: none
    const char* bookImage = nullptr;   // set on the completion board's "bg"; null keeps the board's own
    // --- every screen: the flow of the game ------------------------------------------------------
    const char* next = nullptr;  // the screen that follows this one (its next button, or its end)
    const char* home = nullptr;  // the screen its home button leads to
    // --- screens on the screen frame ---------------------------------------------------------------
    const char* pointerLayout = "indicatorFaceSpa.csb";  // the pointing hand's timeline; null: no hand
    const char* workZone = "dummy";                      // the layout child over the work; null: no work zone
    engine::Vec2 homePos{500, 790};
    engine::Vec2 nextPos{580, 790};
    bool prepareAd = true;            // the interstitial's loading overlay goes up on entry
    bool closeGateOnLeave = true;     // home and next close the touch gate before leaving
    bool stopEffectsAtFinish = true;  // the finish sequence starts by stopping every effect
};

/// Every screen, in the order of the game (the table, defined in app/ScreenTable.cpp).
const std::vector<ScreenRow>& screenRows();
/// The row named `name`, or null.
const ScreenRow* screenRow(const std::string& name);
/// The row whose factory is `create`, or null.
const ScreenRow* screenRowOf(SceneFactory create);
/// The row of mini-game `level` (1..5), or null for any other number.
const ScreenRow* screenForLevel(int level);
/// A new scene of the screen `name`, or null when no screen has that name.
engine::Scene* createScreen(const std::string& name);
