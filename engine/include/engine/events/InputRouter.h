// InputRouter: the one way input enters the game, from the window backend and from QA scripts
// alike. Touches arrive in view pixels, are converted to design space through the view, written
// to the trace and dispatched (not while a scene transition runs). Keys and app lifecycle too.
#pragma once

#include <engine/base/Geometry.h>
#include <engine/events/Touch.h>

#include <vector>

#include <string>

namespace engine {

class InputRouter {
public:
    /// One touch phase at a view (pixel) point. Returns, for a began, whether it was claimed.
    static bool touch(TouchPhase phase, int id, Vec2 viewPoint);
    /// Same, at a design point (QA scripts).
    static bool touchAtDesign(TouchPhase phase, int id, Vec2 designPoint);
    /// Key released: "back", "backspace" or another key's name.
    static void keyReleased(const std::string& name);
    /// Where each touch that is down now is, in design coordinates (by touch id).
    static std::vector<Vec2> touchesDown();
    /// The application goes to the background / returns (calls the Application).
    static void background();
    static void foreground();
    static void acceleration(double x, double y, double z);
};

}  // namespace engine
