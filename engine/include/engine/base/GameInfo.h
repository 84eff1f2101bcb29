// What the game tells the engine about itself before anything else runs: its program name and its
// design area. The engine knows no game; until the game says, both are empty.
//
// The name is the command line's program name (usage, messages), the data folder's name, the
// prefix of temporary run folders and the keyword of the texture opacity chunk the asset build
// writes ("<name>-opacity"). The design size is the view's design resolution until the game sets
// one, the visible size without a view, and the default window size.
#pragma once

#include <engine/base/Geometry.h>

#include <string>

namespace engine {

struct GameInfo {
    /// The program's name, lower case, no spaces.
    std::string name;
    /// The design area in design units (portrait or landscape).
    Size designSize;
};

/// Main thread, at start (the host's start-up call; on the desktop before the command line).
void setGameInfo(GameInfo info);
/// What the game said (empty name and zero size before setGameInfo).
const GameInfo& gameInfo();

}  // namespace engine
