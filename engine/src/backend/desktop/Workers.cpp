#include "backend/sdl/Workers.h"

#include <SDL.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace engine::render {

namespace {

class Pool {
public:
    Pool() {
        // The machine is shared with llvmpipe's own threads: a few workers are enough to decode a
        // screen's images in parallel.
        unsigned n = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
        for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { work(); });
    }
    ~Pool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    std::future<void> run(std::function<void()> job, bool first) {
        std::packaged_task<void()> task(std::move(job));
        std::future<void> done = task.get_future();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (first)
                queue_.push_front(std::move(task));
            else
                queue_.push_back(std::move(task));
        }
        wake_.notify_one();
        return done;
    }

private:
    void work() {
        for (;;) {
            std::packaged_task<void()> task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (queue_.empty()) {
                    // stopping, and every queued job has run. SDL keeps per-thread data (its error
                    // text) for threads it did not start: freed here, or it leaks with the thread.
                    lock.unlock();
                    SDL_TLSCleanup();
                    return;
                }
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace

namespace {
Pool& pool() {
    static Pool p;
    return p;
}
}  // namespace

std::future<void> runOnWorker(std::function<void()> job) { return pool().run(std::move(job), false); }

std::future<void> runOnWorkerFirst(std::function<void()> job) { return pool().run(std::move(job), true); }

void runAhead(std::function<void()> job) { pool().run(std::move(job), false); }

}  // namespace engine::render
