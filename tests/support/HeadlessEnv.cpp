// Every test runs headless: SDL's offscreen video and silent audio unless the caller chose others.
#include <cstdlib>

namespace {
struct HeadlessEnv {
    HeadlessEnv() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
} g_headlessEnv;
}  // namespace
