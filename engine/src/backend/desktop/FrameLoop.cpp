// The desktop's frame loop: step, then sleep until the next frame is due.
#include "backend/sdl/FrameLoop.h"
#include "platform/Threads.h"

#include <engine/backend/sdl/Renderer.h>

#include <chrono>
#include <thread>

namespace engine {

bool platformHasThreads() { return true; }

void adjustRendererOptions(RendererOptions&) {}

int runFrames(bool fast, const std::function<double()>& interval, const std::function<std::optional<int>()>& step,
              const std::function<int(int)>& finish) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline = Clock::now();
    for (;;) {
        if (std::optional<int> end = step()) return finish(*end);
        if (fast) continue;
        deadline += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval()));
        Clock::time_point now = Clock::now();
        // After a long stall (a breakpoint, a slow load) start again from now instead of
        // rushing through the frames that were missed.
        if (now > deadline + std::chrono::milliseconds(250))
            deadline = now;
        else
            std::this_thread::sleep_until(deadline);
    }
}

}  // namespace engine
