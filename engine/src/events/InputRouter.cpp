/*
 * Feeds touches, keys, app lifecycle changes and accelerometer readings from the platform into the
 * engine. A touch is converted from view to design coordinates, paired with its previous position
 * and handed to the Director's dispatcher. The last position per touch id is kept in one map that
 * all routers share. Touches and keys are traced even when a scene transition keeps them from
 * being dispatched.
 */
#include <engine/base/Ref.h>
#include <engine/base/Trace.h>
#include <engine/events/EventDispatcher.h>
#include <engine/events/InputRouter.h>
#include <engine/platform/Application.h>
#include <engine/scene/Director.h>
#include <engine/scene/GLView.h>

#include <map>

namespace engine {

namespace {
// Holds an entry per touch id from its first non-ending phase until it ends or is cancelled. The
// map is built on first use.
std::map<int, Vec2>& lastPoints() {
    static std::map<int, Vec2> m;
    return m;
}
const char* phaseName(TouchPhase p) {
    switch (p) {
        case TouchPhase::Began:
            return "began";
        case TouchPhase::Moved:
            return "moved";
        case TouchPhase::Ended:
            return "ended";
        case TouchPhase::Cancelled:
            return "cancelled";
    }
    return "?";
}
}  // namespace

bool InputRouter::touch(TouchPhase phase, int id, Vec2 viewPoint) {
    Director* d = Director::getInstance();
    GLView* view = d->getOpenGLView();
    Vec2 design = view ? view->viewToDesign(viewPoint) : viewPoint;
    Vec2 previous = design;
    auto it = lastPoints().find(id);
    if (it != lastPoints().end()) previous = it->second;
    // The map changes before dispatch, so a handler that calls touchesDown() already sees a new
    // finger and no longer sees a lifted one. The old position was copied out above, before it is
    // erased or overwritten.
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled)
        lastPoints().erase(id);
    else
        lastPoints()[id] = design;

    bool claimed = false;
    RefPtr<Touch> t(new Touch(id, design, viewPoint, previous));
    t->release();  // the RefPtr holds it
    // The touch's line goes ahead of what its handlers write, though its claim is known only after.
    Trace::beginHold([&] {
        Trace::Line line = Trace::event("touch");
        line.str("phase", phaseName(phase)).num("x", design.x).num("y", design.y);
        if (phase == TouchPhase::Began) line.boolean("claimed", claimed);
    });
    // Without a running scene, or during a transition, the touch stays unclaimed, but its position
    // has still been recorded.
    if (!d->isInTransition() && d->getRunningScene()) claimed = d->getEventDispatcher()->dispatchTouch(phase, t.get());
    Trace::endHold();
    return claimed;
}

// Converts to view coordinates because touch() expects them and converts back, so both entry
// points share one path.
bool InputRouter::touchAtDesign(TouchPhase phase, int id, Vec2 designPoint) {
    GLView* view = Director::getInstance()->getOpenGLView();
    return touch(phase, id, view ? view->designToView(designPoint) : designPoint);
}

std::vector<Vec2> InputRouter::touchesDown() {
    std::vector<Vec2> points;
    for (const auto& [id, p] : lastPoints()) points.push_back(p);
    return points;
}

void InputRouter::keyReleased(const std::string& name) {
    Trace::event("key").str("name", name);
    KeyCode code = name == "back" ? KeyCode::Back : name == "backspace" ? KeyCode::Backspace : KeyCode::Other;
    // Like touches, keys wait out a scene fade: a back key then would open the new screen's popup
    // before that screen has even started.
    Director* d = Director::getInstance();
    if (!d->isInTransition()) d->getEventDispatcher()->dispatchKeyReleased(code, name);
}

void InputRouter::background() {
    Trace::event("app").str("op", "background");
    if (Application* app = Application::getInstance()) app->applicationDidEnterBackground();
}

void InputRouter::foreground() {
    Trace::event("app").str("op", "foreground");
    if (Application* app = Application::getInstance()) app->applicationWillEnterForeground();
}

void InputRouter::acceleration(double x, double y, double z) {
    // Stamped with the Director's game time, not the wall clock.
    Acceleration a{x, y, z, Director::getInstance()->getGameTime()};
    Director::getInstance()->getEventDispatcher()->dispatchAcceleration(a);
}

}  // namespace engine
