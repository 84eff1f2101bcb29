// A touch point: id, and its location in view (pixels, origin top-left) and design space.
#pragma once

#include <engine/base/Geometry.h>
#include <engine/base/Ref.h>

namespace engine {

enum class TouchPhase { Began, Moved, Ended, Cancelled };

class Touch : public Ref {
public:
    Touch(int id, Vec2 design, Vec2 view, Vec2 previousDesign)
        : id_(id), location_(design), view_(view), previous_(previousDesign) {}
    int getId() const { return id_; }
    /// Design coordinates (origin bottom-left).
    Vec2 getLocation() const { return location_; }
    Vec2 getPreviousLocation() const { return previous_; }
    /// View coordinates (pixels, origin top-left).
    Vec2 getLocationInView() const { return view_; }

private:
    int id_;
    Vec2 location_, view_, previous_;
};

/// Keys the game tells apart (key released).
enum class KeyCode { Back, Backspace, Other };

struct Acceleration {
    double x = 0, y = 0, z = 0, timestamp = 0;
};

}  // namespace engine
