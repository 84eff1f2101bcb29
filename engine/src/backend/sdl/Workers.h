// A small pool of worker threads for the renderer's CPU work off the frame: decoding textures
// ahead of their first draw and encoding screen captures. Jobs run in the order they were queued
// (runOnWorkerFirst jumps the queue), several at once; a job's result comes back through the
// std::future that runOnWorker returns. The desktop's pool (backend/desktop/Workers.cpp) starts
// with its first job and its threads are joined at process exit; the browser's
// (backend/web/Workers.cpp) runs each job at once on the main thread.
#pragma once

#include <functional>
#include <future>

namespace engine::render {

/// Queues `job` on the pool. Any thread.
std::future<void> runOnWorker(std::function<void()> job);
/// Queues `job` ahead of every job waiting (work a frame is about to need). Any thread.
std::future<void> runOnWorkerFirst(std::function<void()> job);
/// Queues work that a frame does itself if it needs the result first (a texture's decode, which
/// the frame claims): on the pool here; a build without threads does it between frames.
void runAhead(std::function<void()> job);
/// A build without threads only: runs work queued by runAhead, one job at a time, while less
/// than `budgetMs` has passed since `sinceMs` (emscripten_get_now's clock).
void runAheadWork(double sinceMs, double budgetMs);

}  // namespace engine::render
