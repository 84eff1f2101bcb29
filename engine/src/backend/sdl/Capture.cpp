/*
 * Turns capture requests into PNG files through the open renderer, in three ways. One queues the
 * request until a frame is drawn and answers through the main thread queue; one reads, encodes and
 * writes before returning; one reads the pixels at once and leaves encoding and writing to a
 * worker.
 */
#include <engine/backend/sdl/Renderer.h>
#include <engine/base/Log.h>
#include <engine/base/MainThreadQueue.h>
#include <engine/base/Trace.h>
#include <engine/platform/Capture.h>
#include <engine/platform/FileUtils.h>

namespace engine {

namespace {
// The game's callback runs at the next frame start, like every other callback the platform hands
// back, so it never runs in the middle of drawing.
void deliver(std::function<void(bool, const std::string&)> done, bool ok, std::string path) {
    if (!done) return;
    MainThreadQueue::post([done = std::move(done), ok, path = std::move(path)] { done(ok, path); });
}
}  // namespace

void captureScreen(std::function<void(bool ok, const std::string& path)> done, const std::string& fileName) {
    std::string path = FileUtils::getInstance()->getWritablePath() + fileName;
    Renderer* r = Renderer::current();
    // An empty name would leave path as the bare writable directory, so it is refused before
    // reaching the renderer.
    if (fileName.empty() || !r) {
        warn("screen capture of \"%s\" failed: %s", path.c_str(),
             fileName.empty() ? "no file name" : "no renderer is open");
        deliver(std::move(done), false, path);
        return;
    }
    // The lambda is mutable because it moves done out, which relies on the renderer calling it
    // once per request.
    r->requestCapture(path, [done = std::move(done), path, fileName](bool ok) mutable {
        if (ok) Trace::event("file").str("op", "write").str("path", fileName);
        deliver(std::move(done), ok, path);
    });
}

bool captureFrameTo(const std::string& absolutePath) {
    Renderer* r = Renderer::current();
    std::string err;
    if (!r)
        err = "no renderer is open";
    else if (r->saveDesignFrame(absolutePath, &err))
        return true;
    warn("capture to \"%s\" failed: %s", absolutePath.c_str(), err.c_str());
    return false;
}

// True means only that the pixels were read and the write queued; a later write error reaches
// failed from a following renderFrame or close. When this returns false, failed is not called.
bool captureFrameLater(const std::string& absolutePath, std::function<void(const std::string& why)> failed) {
    Renderer* r = Renderer::current();
    std::string err;
    if (!r)
        err = "no renderer is open";
    else if (r->writeDesignFrame(
                 absolutePath,
                 [absolutePath, failed = std::move(failed)](bool ok, const std::string& why) {
                     if (ok) return;
                     warn("capture to \"%s\" failed: %s", absolutePath.c_str(), why.c_str());
                     if (failed) failed(why);
                 },
                 &err))
        return true;
    warn("capture to \"%s\" failed: %s", absolutePath.c_str(), err.c_str());
    return false;
}

}  // namespace engine
