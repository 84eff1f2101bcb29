// What the frame needs of the platform it runs on. A backend (the SDL one in engine/src/backend/sdl,
// with its desktop and browser rooms beside it) owns the window or canvas, the input devices and
// the surface frames are drawn on, and calls FrameStep::step once per frame: from a loop that
// sleeps to keep the interval (desktop) or from the page's animation-frame call-back (a browser).
// The page docs/backends.md lists what a backend must do and what it may leave out.
#pragma once

namespace engine {

class DrawList;

/// What one frame's drawing did (for frame statistics; zeros from a backend that keeps none).
struct RenderFrameStats {
    bool drawn = false;             // false: no list, or drawing deferred
    int commands = 0, skipped = 0;  // draw commands, and those that show nothing
    int uploads = 0;                // textures uploaded
    double decodeWaitMs = 0;        // time spent waiting for (or doing) texture decoding
    int captures = 0;               // screen captures taken
};

class Backend {
public:
    virtual ~Backend() = default;
    /// Hands the input that arrived since the last frame to the InputRouter (touches in view
    /// pixels, keys by name, background and foreground) and keeps the view's frame size on the
    /// surface's. False when the user closed the game (the run then ends with status 0). Must not
    /// wait for input.
    virtual bool deliverInput() = 0;
    /// Draws `list` and shows it; null shows the last frame again (the frame loop is stopped, and
    /// the last list's textures may be gone). Must not wait for the display's refresh.
    virtual void showFrame(const DrawList* list) = 0;
    /// What the last showFrame did.
    virtual RenderFrameStats lastFrameStats() const { return {}; }
};

}  // namespace engine
