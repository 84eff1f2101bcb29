// FrameLoop: what differs between the platforms the SDL backend's Runner runs on. The desktop
// (backend/desktop/FrameLoop.cpp) runs the frames in a loop that sleeps to keep the interval; the
// browser (backend/web/FrameLoop.cpp) is called back by the page's animation frame and never
// returns to the caller. Private to the engine.
#pragma once

#include <functional>
#include <optional>

namespace engine {

struct RendererOptions;

/// The platform's say on the surface the Runner opens (the browser: its canvas, at the screen's
/// pixel density).
void adjustRendererOptions(RendererOptions& options);

/// Calls `step` once a frame, every `interval()` seconds (back to back when `fast`), until it
/// returns an exit status; then returns `finish(status)`. In a browser the page calls the frames
/// and this never returns: `finish`'s status goes to the page (window.tuftwickExit), and the
/// caller's stack frame, with everything `step` and `finish` refer to, stays as it is.
int runFrames(bool fast, const std::function<double()>& interval, const std::function<std::optional<int>()>& step,
              const std::function<int(int)>& finish);

}  // namespace engine
