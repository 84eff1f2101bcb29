// Every screen by its class name, for `--scene NAME` and tests; and the first screen of a run.
#pragma once

#include <string>
#include <vector>

namespace engine {
class Scene;
}

/// Registers every screen of the game with the engine's scene registry (idempotent).
void registerScreens();
/// The scene launch runs first: the one named by --scene, or the splash; null (with a message on
/// stderr) when --scene names no screen.
engine::Scene* firstScreen();
/// A new scene of the screen `name`, or null when no screen has that name.
engine::Scene* createScreen(const std::string& name);
