/*
 * Holds a pointer to the most recently constructed application, and surface attributes that can be
 * set before one exists.
 */
#include <engine/platform/Application.h>

namespace engine {

namespace {
Application* g_current = nullptr;
SurfaceAttributes g_attrs;
}  // namespace

Application::Application() { g_current = this; }
Application::~Application() {
    // Destroying an older application leaves a newer one's pointer in place.
    if (g_current == this) g_current = nullptr;
}
Application* Application::getInstance() { return g_current; }
void Application::setSurfaceAttributes(const SurfaceAttributes& a) { g_attrs = a; }
SurfaceAttributes Application::getSurfaceAttributes() { return g_attrs; }

}  // namespace engine
