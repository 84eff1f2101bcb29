#include <engine/events/InputRouter.h>
#include <engine/qa/TouchMarks.h>
#include <engine/scene/DrawList.h>

namespace engine::qa {

void drawTouchMarks(DrawList& list) {
    // A white diamond with a pink one inside, each a square turned 45 degrees about the point.
    const float kTurn = 0.70710678f;  // cos and sin of 45 degrees
    struct Ring {
        float size;
        Color4B color;
    } rings[] = {{40, {255, 255, 255, 210}}, {28, {240, 90, 150, 230}}};
    for (Vec2 p : InputRouter::touchesDown())
        for (const Ring& r : rings) {
            DrawCommand c;
            c.width = c.height = r.size;
            c.color = r.color;
            float h = r.size / 2;
            c.transform = {kTurn, kTurn, -kTurn, kTurn, p.x, p.y - 2 * kTurn * h};
            list.add(c);
        }
}

}  // namespace engine::qa
