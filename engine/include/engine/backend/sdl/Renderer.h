// Renderer: draws the Director's draw list with SDL2. When the window is the design size (always
// headless) it draws straight into the window; otherwise into a design-size frame that is
// stretched over the whole window (exact fit: x and y scaled apart, no borders). In a
// window, or headless on a hidden offscreen window (GL over EGL, or SDL's software renderer when GL
// is not available).
//
// Only fill that shows is done, and every pixel comes out as if each quad were blended with linear
// filtering: quads with no area, wholly off the frame, fully transparent (by colour or by the
// texture's recorded opacity) are dropped before their texture is loaded; opaque textures at full
// opacity are drawn without blending; upright quads that map texels 1:1 onto whole pixels are
// sampled nearest. Textures are decoded on worker threads from the moment the cache adds them.
//
// One renderer is open at a time; screen capture and the platform runner find it through
// Renderer::current(). All calls are main-thread only.
#pragma once

#include <engine/backend/Backend.h>
#include <engine/base/Geometry.h>

#include <engine/platform/Application.h>
#include <cstdint>
#include <functional>
#include <memory>

#include <string>
#include <vector>

namespace engine {

class DrawList;

struct RendererOptions {
    /// Hidden offscreen window (SDL_VIDEODRIVER=offscreen unless the environment says otherwise).
    bool headless = false;
    /// Window size in pixels; any size, the design frame is stretched over it. 0 x 0: the game's
    /// design size (GameInfo).
    int windowWidth = 0, windowHeight = 0;
    std::string title;
    /// The rendering surface's colour, depth and stencil bits and multisampling, asked of GL.
    SurfaceAttributes surface;
    /// The last frame must stay readable after present() (QA captures between frames). A visible
    /// GL window may lose its back buffer at present, so at the design size it then draws through
    /// an offscreen frame too; headless surfaces keep their pixels and draw straight on.
    bool keepLastFrame = false;
    /// The surface has the display's own pixel density (a browser's canvas on a high-density
    /// screen: more pixels than the window's size in points).
    bool highDensity = false;
};

/// Pixels read back from a frame: 8-bit RGBA, rows top to bottom, `width * 4` bytes a row.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    /// The pixel at (x, y) from the top-left corner; {0,0,0,0} outside the image.
    struct Pixel {
        uint8_t r = 0, g = 0, b = 0, a = 0;
    };
    Pixel at(int x, int y) const;
};

/// Writes `image` as an 8-bit RGBA PNG (fast: zlib level 1, one filter for every row), replacing
/// `path` whole and flushed to disk, or (on failure) not at all. False (with `error` set) when it
/// cannot be written. Any thread.
bool savePng(const Image& image, const std::string& path, std::string* error = nullptr);
/// Reads a PNG (any kind: palette, grey, 16-bit, interlaced) into RGBA. False (with `error` set:
/// cannot be opened, not a PNG, cut short, damaged, over TextureCache::kMaxImageSide a side). Any thread.
bool loadPng(const std::string& path, Image& out, std::string* error = nullptr);

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// The open renderer, or null. Non-owning.
    static Renderer* current();

    /// Opens the window (or the offscreen surface) and its renderer. Fails when another renderer
    /// is open or SDL cannot make a window; `error` says why.
    bool open(const RendererOptions& options, std::string* error = nullptr);
    /// Closes the window; textures loaded by it are dropped (reloaded by the next renderer).
    void close();
    bool isOpen() const;

    /// Draws `list` (in order) into the design frame, or keeps the last frame when `list` is null;
    /// then reads the screen captures asked for (their PNGs are encoded on a worker: see
    /// finishCaptures), and stretches the frame over the window when it is not the design size.
    /// The design size is the Director's design resolution. Call present() to show it.
    /// With deferred drawing, `list` (which must stay unchanged until the next renderFrame) is only
    /// drawn when something reads the frame; its textures are loaded now all the same.
    void renderFrame(const DrawList* list);
    /// Shows the window's back buffer and flushes the GL pipeline (one frame never queues behind
    /// another). Nothing to do for a deferred frame.
    void present();
    /// Waits for the captures being encoded and calls their `written`, in the order asked. The
    /// run loop calls it before the next frame's input; renderFrame and close call it too.
    /// QA writes (writeDesignFrame) are delivered here once written, never waited for.
    void finishCaptures();
    /// Waits for every capture and QA write still being written and calls their call-backs: at
    /// the end of a run, and from close.
    void finishAllCaptures();
    /// Frames are drawn only when read (a capture, a read-back): for headless runs that show no
    /// frame. Off by default.
    void setDeferDrawing(bool defer);
    const RenderFrameStats& lastFrameStats() const;
    /// Bytes of texture pixels uploaded and alive now, and the most there have been.
    static std::size_t textureBytes();
    static std::size_t peakTextureBytes();

    /// Window size in pixels (what the GLView's frame size must be).
    Size windowSize() const;
    void setWindowSize(int width, int height);
    /// The SDL window id (to match window events), 0 when closed.
    uint32_t windowId() const;
    /// The SDL render driver in use ("opengl", "opengles2", "software"), "" when closed.
    std::string driverName() const;

    /// The last design frame, as drawn.
    bool readDesignFrame(Image& out);
    /// The window's pixels as stretched by the last renderFrame (read before present()).
    bool readWindow(Image& out);

    /// Asks for the design frame to be written as PNG to `absolutePath` at the end of the next
    /// renderFrame; `written(ok)` is called once the file is written, from finishCaptures.
    void requestCapture(std::string absolutePath, std::function<void(bool ok)> written);
    /// Writes the last design frame as PNG now.
    bool saveDesignFrame(const std::string& absolutePath, std::string* error = nullptr);
    /// Reads the last design frame now and writes it as PNG on a worker, so the frame does not
    /// wait for the encoding; `written(ok, why)` comes from a later finishCaptures (or
    /// finishAllCaptures) once the file is written or has failed. False (with `error` set, and no
    /// call-back) when there is no frame to read.
    bool writeDesignFrame(const std::string& absolutePath, std::function<void(bool ok, const std::string& why)> written,
                          std::string* error = nullptr);

    /// One pixel of the window (x, y from the top-left); waits for drawing queued so far.
    Image::Pixel readWindowPixel(int x, int y);

    /// Images drawn so far that could not be loaded (each warned about once).
    std::size_t failedImageCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
