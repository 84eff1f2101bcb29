// Every screen by its class name, for `--scene NAME` and tests; and the first screen of a run.
#pragma once

#include <string>
#include <vector>

namespace engine {
class Scene;
}

/// Registers every screen of the game's table (common/Screens.h) with the engine's scene registry
/// (idempotent).
void registerScreens();
/// The scene launch runs first: the one named by --scene, or the splash; null (with a message on
/// stderr) when --scene names no screen.
engine::Scene* firstScreen();
