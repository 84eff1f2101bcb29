// Every test runs headless: SDL's offscreen video and silent audio unless the caller chose others;
// and the engine knows the game's name and design size, as the game tells it at start.
#include "app/GameInfo.h"

#include <cstdlib>

namespace {
struct HeadlessEnv {
    HeadlessEnv() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        engine::setGameInfo(tuftwickGameInfo());
    }
} g_headlessEnv;
}  // namespace
