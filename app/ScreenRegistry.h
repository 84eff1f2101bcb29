// The first screen of a run: the splash, or the screen the desktop entry asks for (--scene).
#pragma once

#include <functional>
#include <string>

namespace engine {
class Scene;
}

/// Makes the first scene instead of the splash (the desktop entry's --scene); empty for the splash.
void setFirstScreen(std::function<engine::Scene*()> make);
/// Names the game's screen to run first instead of the splash ("" for the splash).
void setFirstScreenName(const std::string& name);
/// The scene launch runs first: the one asked for, or the splash; null (with a message on stderr)
/// when it cannot be made.
engine::Scene* firstScreen();
