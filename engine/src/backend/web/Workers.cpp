// The renderer's "workers" in a single-thread browser build. A texture's decode (runAhead) waits
// in a queue that the page's frame loop works through between frames, one image at a time within
// a time budget (runAheadWork), so a screen's images decode during its fade instead of in one
// frame; a frame that draws an image before its turn decodes it itself (the renderer's claim). Any
// other job (a capture's encoding, work a frame is about to need) runs at once, on the main
// thread, and its future is ready when the call returns.
#include "backend/sdl/Workers.h"

#include <emscripten.h>

#include <deque>

namespace engine::render {

namespace {
std::deque<std::function<void()>>& ahead() {
    static std::deque<std::function<void()>> q;
    return q;
}
}  // namespace

std::future<void> runOnWorker(std::function<void()> job) {
    std::packaged_task<void()> task(std::move(job));
    std::future<void> done = task.get_future();
    task();
    return done;
}

// Nothing waits here to be jumped.
std::future<void> runOnWorkerFirst(std::function<void()> job) { return runOnWorker(std::move(job)); }

void runAhead(std::function<void()> job) { ahead().push_back(std::move(job)); }

void runAheadWork(double sinceMs, double budgetMs) {
    while (!ahead().empty() && emscripten_get_now() - sinceMs < budgetMs) {
        std::function<void()> job = std::move(ahead().front());
        ahead().pop_front();
        job();
    }
}

}  // namespace engine::render
