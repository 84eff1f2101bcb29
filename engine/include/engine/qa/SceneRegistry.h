// The screens that `--scene NAME` can start, by name (the screen's class name). The game
// registers its screens at start-up; the engine's samples register as "Sample", "SampleNext" and
// "SampleLayout".
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {
class Scene;
}

namespace engine::qa {

class SceneRegistry {
public:
    /// Registers (or replaces, with a warning) the factory for `name`. The factory returns an
    /// autoreleased scene, or null when it cannot be made.
    static void registerScene(const std::string& name, std::function<Scene*()> factory);
    /// A new scene of that name (autoreleased), or null when the name is unknown or the factory
    /// failed. A scene left with the default screen name gets `name` as its screen name.
    static Scene* create(const std::string& name);
    static bool has(const std::string& name);
    /// Every registered name, in the order of registration (a game registers its screens in play order).
    static std::vector<std::string> names();
    /// Forgets every registration (tests).
    static void clear();
};

/// Registers the engine's sample screens: "Sample" (coloured squares that react to touches, a
/// "next" square that fades to "SampleNext"), "SampleNext" (back key or a tap returns) and
/// "SampleLayout" (the sample layout file playing its timelines).
void registerSampleScenes();

}  // namespace engine::qa
