// Touch marks: a fingertip-sized mark over the frame wherever a touch is down, so that a watcher of
// a scripted run in a window (the demo) sees what the script's finger touches.
#pragma once

namespace engine {
class DrawList;
}

namespace engine::qa {

/// Adds a mark for every touch that is down now to `list` (an overlay for Director::setOverlay).
void drawTouchMarks(DrawList& list);

}  // namespace engine::qa
