// The renderer's "workers" in a single-thread browser build: a job runs at once, on the main
// thread, when it is queued, and its future is ready when runOnWorker returns. So a screen's
// images are decoded while the screen is built (the frame that builds it), never at a draw, and a
// capture is encoded when it is taken.
#include "backend/sdl/Workers.h"

namespace engine::render {

std::future<void> runOnWorker(std::function<void()> job) {
    std::packaged_task<void()> task(std::move(job));
    std::future<void> done = task.get_future();
    task();
    return done;
}

// Nothing waits here to be jumped.
std::future<void> runOnWorkerFirst(std::function<void()> job) { return runOnWorker(std::move(job)); }

}  // namespace engine::render
