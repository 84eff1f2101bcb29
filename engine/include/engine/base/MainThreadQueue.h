// The one way back to the main thread. Work done on other threads (HTTP responses, finished
// downloads, written screen captures) posts its call-back here, and the frame runs what was posted
// once a frame, at its start (Director::mainLoop), so every call-back the game gets runs on the
// main thread between two frames' worth of game code, never in the middle of one. A backend needs
// nothing of its own for this: it only has to step the frame.
//
// Work posted by a call-back while the queue is drained waits for the next frame, so call-backs
// that post again cannot hold a frame up. Nothing is dropped while the frame loop is stopped
// (background): it waits for the next frame that runs.
#pragma once

#include <cstddef>
#include <functional>

namespace engine {

class MainThreadQueue {
public:
    /// Any thread: `fn` runs on the main thread at the start of the next frame.
    static void post(std::function<void()> fn);
    /// Main thread: runs what was posted before this call, in the order it was posted.
    static void drain();
    /// How many call-backs wait (any thread).
    static std::size_t pending();
};

}  // namespace engine
