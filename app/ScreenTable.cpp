// The table of screens: every screen of the game, in the order of play, one row each. It lives here,
// at the top, because only here are all the screens known; common/Screens.h gives the row type and
// the lookups that every floor below reads it through.
#include "common/Screens.h"

#include "menus/GamePlaySceneSelection.h"
#include "menus/MainMenu.h"
#include "menus/Splash.h"
#include "minigames/GamePlaySceneBClean.h"
#include "minigames/GamePlaySceneBeardSpa.h"
#include "minigames/GamePlaySceneDressUp.h"
#include "minigames/GamePlaySceneFaceSpa.h"
#include "minigames/GamePlaySceneMC.h"
#include "story/GamePlaySceneHome.h"
#include "story/GamePlaySceneIntro.h"

namespace {
constexpr const char* kMap = "GamePlaySceneSelection";
constexpr const char* kMenu = "MainMenu";

std::vector<ScreenRow> makeRows() {
    std::vector<ScreenRow> rows;
    rows.push_back({.name = "Splash", .create = &Splash::createScene, .next = kMenu});
    rows.push_back({.name = kMenu, .create = &MainMenu::createScene, .next = "GamePlaySceneIntro"});
    rows.push_back({.name = "GamePlaySceneIntro",
                    .create = &GamePlaySceneIntro::createScene,
                    .layout = "intro.csb",
                    .next = kMap,
                    .home = kMenu,
                    .homePos = {60, 900},
                    .nextPos = {580, 900},
                    .prepareAd = false});
    // The map's level buttons lead to the mini-games by their level (screenForLevel).
    rows.push_back({.name = kMap, .create = &GamePlaySceneSelection::createScene, .home = kMenu});
    rows.push_back({.name = "GamePlaySceneFaceSpa",
                    .create = &GamePlaySceneFaceSpa::createScene,
                    .level = 1,
                    .layout = "faceSpa.csb",
                    .startSound = "sounds/start_0.mp3",
                    .next = "GamePlaySceneBeardSpa",
                    .home = kMap});
    rows.push_back({.name = "GamePlaySceneBeardSpa",
                    .create = &GamePlaySceneBeardSpa::createScene,
                    .level = 2,
                    .layout = "beardSpa.csb",
                    .startSound = "sounds/start_1.mp3",
                    .bookImage = "books/book_1.png",
                    .next = "GamePlaySceneMC",
                    .home = kMap});
    // The moustache trim leaves the gate as it was on home and next, and keeps its effects playing
    // into the finish.
    rows.push_back({.name = "GamePlaySceneMC",
                    .create = &GamePlaySceneMC::createScene,
                    .level = 3,
                    .layout = "mCutting.csb",
                    .startSound = "sounds/start_2.mp3",
                    .bookImage = "books/book_2.png",
                    .next = "GamePlaySceneBClean",
                    .home = kMap,
                    .closeGateOnLeave = false,
                    .stopEffectsAtFinish = false});
    rows.push_back({.name = "GamePlaySceneBClean",
                    .create = &GamePlaySceneBClean::createScene,
                    .level = 4,
                    .layout = "bCutting.csb",
                    .startSound = "sounds/start_3.mp3",
                    .bookImage = "books/book_3.png",
                    .next = "GamePlaySceneDressUp",
                    .home = kMap,
                    .stopEffectsAtFinish = false});
    rows.push_back({.name = "GamePlaySceneDressUp",
                    .create = &GamePlaySceneDressUp::createScene,
                    .level = 5,
                    .layout = "dressUp.csb",
                    .startSound = "sounds/start_7.mp3",
                    .next = "GamePlaySceneHome",
                    .home = kMap,
                    .pointerLayout = nullptr,
                    .workZone = nullptr});
    rows.push_back({.name = "GamePlaySceneHome",
                    .create = &GamePlaySceneHome::createScene,
                    .layout = "homeC.csb",
                    .next = kMap,
                    .home = kMenu,
                    .homePos = {60, 790},
                    .nextPos = {580, 790},
                    .prepareAd = false});
    return rows;
}
}  // namespace

const std::vector<ScreenRow>& screenRows() {
    static const std::vector<ScreenRow> rows = makeRows();
    return rows;
}
