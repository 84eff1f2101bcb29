// The SDL2 renderer: a window (or a hidden offscreen one) with a design-size target texture.
// Each frame the draw list is drawn into that target with SDL_RenderGeometry (two triangles a
// quad, consecutive quads of one texture and blend mode batched into one call), then the target
// is stretched over the whole window (exact fit).
//
// Sections: PNG helpers, texture upload, drawing, open/close, read-back and capture.
//
// Textures live in Texture2D::backendData as a GpuTexture tagged with the renderer's generation:
// SDL_DestroyRenderer frees every texture it made, so a texture from a closed renderer is never
// destroyed again and is uploaded afresh by the next one.
#include <engine/base/Log.h>
#include <engine/render/Renderer.h>
#include <engine/scene/Director.h>
#include <engine/scene/DrawList.h>
#include <engine/scene/Texture.h>

#include <SDL.h>
#include <SDL_image.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace engine {

namespace {

// At most one renderer is open in the process. open() refuses while this is set, which is why a
// single live generation number is enough to tell usable textures from stale ones.
Renderer* g_current = nullptr;
uint64_t g_liveGeneration = 0;  // generation of the open renderer; 0 when none is open
// Counts from 1 and is never reused, so a generation taken from here never equals the 0 that means
// no renderer is open.
uint64_t g_nextGeneration = 1;

// Ties an uploaded texture to the renderer that made it. The size is kept beside it so that a
// cache hit in textureFor needs no SDL query.
struct GpuTexture {
    SDL_Texture* texture;
    uint64_t generation;
    int width, height;
};

// Deleter handed to Texture2D together with the GpuTexture. It can run after the renderer has
// closed or been reopened; then the generations differ, the SDL texture is already gone, and only
// the small record is freed.
void destroyGpuTexture(void* data) {
    auto* g = static_cast<GpuTexture*>(data);
    if (g->texture && g->generation == g_liveGeneration) SDL_DestroyTexture(g->texture);
    delete g;
}

// Callers may pass a null error pointer when they don't want the text, so failure paths report
// through here rather than writing to it directly.
void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

// --- PNG helpers --------------------------------------------------------------------------------

Image::Pixel Image::at(int x, int y) const {
    // Outside the image the result is a default Pixel, not an error. Inside, rows are packed
    // without padding: in an image 10 wide, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
    // This relies on rgba holding width * height * 4 bytes.
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    const uint8_t* p = rgba.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

namespace {
// An SDL_RWops that appends to a byte vector, so that the PNG is encoded in memory first and
// every error of the file write is seen (SDL_image does not report failed writes).
struct MemoryOut {
    // The write position is separate from the size, since a seek may move it back over bytes
    // already written or past the end.
    std::vector<uint8_t> bytes;
    std::size_t pos = 0;
};

// The stream keeps a bare pointer to `out`, so `out` must outlive it. Closing the stream frees
// only the SDL_RWops; the collected bytes stay with the caller.
SDL_RWops* memoryWriter(MemoryOut& out) {
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return nullptr;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = &out;
    rw->size = [](SDL_RWops* c) -> Sint64 {
        return Sint64(static_cast<MemoryOut*>(c->hidden.unknown.data1)->bytes.size());
    };
    rw->seek = [](SDL_RWops* c, Sint64 offset, int whence) -> Sint64 {
        auto* m = static_cast<MemoryOut*>(c->hidden.unknown.data1);
        Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? Sint64(m->pos) : Sint64(m->bytes.size());
        // A seek before the start fails and leaves the position as it was. A seek past the end is
        // accepted, and nothing grows until the next write.
        if (base + offset < 0) return -1;
        m->pos = std::size_t(base + offset);
        return Sint64(m->pos);
    };
    rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    rw->write = [](SDL_RWops* c, const void* data, size_t size, size_t count) -> size_t {
        auto* m = static_cast<MemoryOut*>(c->hidden.unknown.data1);
        std::size_t n = size * count;
        // Grows only when the write reaches past the end, so rewriting earlier bytes keeps the
        // tail. With 10 bytes held and the position at 8, writing 4 resizes to 12; a gap left by a
        // seek past the end is filled with zeros.
        if (m->bytes.size() < m->pos + n) m->bytes.resize(m->pos + n);
        std::memcpy(m->bytes.data() + m->pos, data, n);
        m->pos += n;
        return count;
    };
    rw->close = [](SDL_RWops* c) -> int {
        SDL_FreeRW(c);
        return 0;
    };
    return rw;
}

// Writes `bytes` to a new file beside `path`, flushes it to disk and renames it over `path`: a
// failed write leaves whatever stood under `path` before, and no partial file.
bool replaceFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    static unsigned counter = 0;
    // Process id plus counter keeps names apart between processes and between calls. The temporary
    // file sits in the same folder as the target because rename cannot cross file systems.
    std::string temp = path + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    // O_EXCL makes the open fail if the temporary name already exists, so a file that belongs to
    // something else is never overwritten.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        setError(error, "cannot write \"" + path + "\": " + std::strerror(errno));
        return false;
    }
    int err = 0;
    // write may take only part of the data: if 6 of 10 bytes go out, the next pass starts at
    // offset 6 with 4 left. An interrupted call is retried with nothing counted, and a return of 0
    // becomes EIO so the loop cannot spin forever.
    for (std::size_t done = 0; done < bytes.size() && !err;) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            err = n < 0 ? errno : EIO;
        else
            done += std::size_t(n);
    }
    // From here each step runs only if the earlier ones succeeded, except close, which must always
    // release the descriptor. The first error is the one kept. Syncing before the rename means the
    // new name does not appear ahead of data that failed to reach the disk.
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && std::rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (err) {
        std::remove(temp.c_str());
        setError(error, "cannot write \"" + path + "\": " + std::strerror(err));
        return false;
    }
    return true;
}
}  // namespace

// Encodes into memory and hands the bytes to replaceFile, so an encoding failure never touches the
// disk. The size check matters because SDL would read width * height * 4 bytes from the buffer
// whatever its real length.
bool savePng(const Image& image, const std::string& path, std::string* error) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != std::size_t(image.width) * std::size_t(image.height) * 4) {
        setError(error, "empty or inconsistent image for \"" + path + "\"");
        return false;
    }
    // SDL_image keeps the surface read-only here; the cast only satisfies the C signature.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image.rgba.data()), image.width,
                                                        image.height, 32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        setError(error, std::string("cannot make a surface: ") + SDL_GetError());
        return false;
    }
    MemoryOut png;
    SDL_RWops* rw = memoryWriter(png);
    // The last argument tells SDL_image to close the stream, which frees it, so there is no
    // separate cleanup of `rw`. The surface borrows the pixels of `image` and freeing it leaves
    // them alone.
    int rc = rw ? IMG_SavePNG_RW(s, rw, 1) : -1;
    SDL_FreeSurface(s);
    if (rc != 0 || png.bytes.empty()) {
        setError(error, "cannot encode \"" + path + "\": " + IMG_GetError());
        return false;
    }
    return replaceFile(path, png.bytes, error);
}

// `out` is changed only after both loading and conversion have succeeded, so on failure the caller
// keeps its earlier image.
bool loadPng(const std::string& path, Image& out, std::string* error) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) {
        setError(error, "cannot read \"" + path + "\": " + IMG_GetError());
        return false;
    }
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!s) {
        setError(error, "cannot convert \"" + path + "\": " + SDL_GetError());
        return false;
    }
    out.width = s->w;
    out.height = s->h;
    out.rgba.resize(std::size_t(s->w) * std::size_t(s->h) * 4);
    SDL_LockSurface(s);
    // Copied row by row because a surface's pitch may be larger than width * 4, while Image has no
    // padding between rows.
    for (int y = 0; y < s->h; ++y)
        std::memcpy(out.rgba.data() + std::size_t(y) * std::size_t(s->w) * 4,
                    static_cast<const uint8_t*>(s->pixels) + std::size_t(y) * std::size_t(s->pitch),
                    std::size_t(s->w) * 4);
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    return true;
}

// --- state --------------------------------------------------------------------------------------

struct Renderer::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* frame = nullptr;  // the design-size target
    // Size of `frame`, or 0 when there is none. draw() also uses the height to flip y.
    int frameWidth = 0, frameHeight = 0;
    uint64_t generation = 0;
    bool software = false;                   // SDL's software renderer (see the rotated-quad note in draw)
    std::unordered_set<std::string> failed;  // image paths that did not load (warned once)

    // The batch being gathered: corners and triangle indices of quads that share batchTexture and
    // batchBlend. flush() sends and empties both, and they keep their capacity from frame to
    // frame.
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    SDL_Texture* batchTexture = nullptr;
    BlendMode batchBlend = BlendMode::Alpha;

    // A screenshot waiting for the next rendered frame. `written` may be empty; otherwise it is
    // told whether the file was saved, or false if the renderer closes first.
    struct PendingCapture {
        std::string path;
        std::function<void(bool)> written;
    };
    std::vector<PendingCapture> captures;

    SDL_Texture* textureFor(Texture2D* t, int& width, int& height);
    bool ensureFrame(int width, int height);
    void draw(const DrawList& list);
    void flush();
    bool readTarget(SDL_Texture* target, Image& out);
};

// --- texture upload -----------------------------------------------------------------------------

SDL_Texture* Renderer::Impl::textureFor(Texture2D* t, int& width, int& height) {
    auto* g = static_cast<GpuTexture*>(t->backendData());
    if (g && g->generation == generation) {
        width = g->width;
        height = g->height;
        return g->texture;
    }
    const std::string& path = t->path();
    if (failed.count(path)) return nullptr;
    SDL_Surface* s = IMG_Load(path.c_str());
    SDL_Texture* tex = nullptr;
    if (s) {
        tex = SDL_CreateTextureFromSurface(renderer, s);
        SDL_FreeSurface(s);
    }
    if (!tex) {
        failed.insert(path);
        warn("cannot load image \"%s\": %s", path.c_str(), s ? SDL_GetError() : IMG_GetError());
        return nullptr;
    }
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    SDL_QueryTexture(tex, nullptr, nullptr, &width, &height);
    t->setBackendData(new GpuTexture{tex, generation, width, height}, destroyGpuTexture);
    return tex;
}

// --- drawing ------------------------------------------------------------------------------------

bool Renderer::Impl::ensureFrame(int width, int height) {
    if (frame && frameWidth == width && frameHeight == height) return true;
    if (frame) SDL_DestroyTexture(frame);
    frame = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
    if (!frame) {
        warn("cannot make the %dx%d frame texture: %s", width, height, SDL_GetError());
        frameWidth = frameHeight = 0;
        return false;
    }
    frameWidth = width;
    frameHeight = height;
    SDL_SetTextureScaleMode(frame, SDL_ScaleModeLinear);
    // No blending, so the copy to the window replaces what is there instead of mixing with it.
    SDL_SetTextureBlendMode(frame, SDL_BLENDMODE_NONE);
    // A new target's content is undefined. Clearing it to opaque black gives renderFrame something
    // defined to show when it is called without a draw list.
    SDL_SetRenderTarget(renderer, frame);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_SetRenderTarget(renderer, nullptr);
    return true;
}

// Sends the gathered quads as one call. Untextured geometry takes its blend mode from the
// renderer, textured geometry from the texture, hence the two branches. With nothing gathered it
// does nothing, so draw() can call it freely.
void Renderer::Impl::flush() {
    if (indices.empty()) return;
    SDL_BlendMode mode = batchBlend == BlendMode::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
    // The blend mode is recorded with each queued draw, so setting it per batch is safe even when
    // one texture is drawn both ways in a frame.
    if (batchTexture)
        SDL_SetTextureBlendMode(batchTexture, mode);
    else
        SDL_SetRenderDrawBlendMode(renderer, mode);
    SDL_RenderGeometry(renderer, batchTexture, vertices.data(), int(vertices.size()), indices.data(),
                       int(indices.size()));
    vertices.clear();
    indices.clear();
}

// Turns the commands, in list order, into batches for the current render target. Order decides
// what covers what, so only neighbouring quads are merged: textures A, A, B, A give three calls,
// not two. renderFrame sets the target before calling this.
void Renderer::Impl::draw(const DrawList& list) {
    const float h = float(frameHeight);
    for (const DrawCommand& c : list.commands()) {
        // Fully transparent or zero-sized quads add nothing and are dropped before their texture
        // is looked up, so they neither load an image nor break a batch. Negative sizes still
        // pass.
        if (c.color.a == 0 || c.width == 0 || c.height == 0) continue;
        SDL_Texture* tex = nullptr;
        int tw = 1, th = 1;
        if (c.texture) {
            tex = textureFor(c.texture, tw, th);
            if (!tex) continue;
        }
        // The gathered quads must go out with their own texture and blend mode, so the flush comes
        // before the new values are stored.
        if (tex != batchTexture || c.blend != batchBlend) {
            flush();
            batchTexture = tex;
            batchBlend = c.blend;
        }
        // Node space has y up and the uv rectangle has y down: node (0,0) samples the bottom
        // of the uv rectangle. Negative uv sizes flip naturally.
        float u0 = 0, u1 = 0, vTop = 0, vBottom = 0;
        if (tex) {
            // The uv rectangle is in texture pixels and SDL wants fractions of the texture: x
            // origin 32 and width 64 in a texture 128 wide give u0 = 0.25 and u1 = 0.75.
            u0 = c.uv.origin.x / float(tw);
            u1 = (c.uv.origin.x + c.uv.size.width) / float(tw);
            vTop = c.uv.origin.y / float(th);
            vBottom = (c.uv.origin.y + c.uv.size.height) / float(th);
        }
        const Vec2 corners[4] = {{0, 0}, {c.width, 0}, {c.width, c.height}, {0, c.height}};
        const SDL_FPoint uvs[4] = {{u0, vBottom}, {u1, vBottom}, {u1, vTop}, {u0, vTop}};
        const SDL_Color color{c.color.r, c.color.g, c.color.b, c.color.a};
        // Indices count from the start of the batch, so this quad's corners begin after the
        // vertices already gathered; the second plain quad of a batch has base 4.
        int base = int(vertices.size());
        for (int i = 0; i < 4; ++i) {
            Vec2 p = c.transform.apply(corners[i]);
            // SDL's y runs down from the top, so y is mirrored in the frame: with a height of 960,
            // a point at y = 100 lands at 860.
            vertices.push_back(SDL_Vertex{{p.x, h - p.y}, color, uvs[i]});
        }
        if (software && (c.transform.b != 0 || c.transform.c != 0)) {
            // SDL's software renderer copies two triangles that make an upright rectangle as a
            // plain rectangle, dropping a quarter-turn rotation. A fan around the centre is
            // never taken for a rectangle.
            Vec2 mid = c.transform.apply({c.width / 2, c.height / 2});
            vertices.push_back(SDL_Vertex{{mid.x, h - mid.y}, color, {(u0 + u1) / 2, (vTop + vBottom) / 2}});
            // Index 4 is the centre vertex just added, shared by four triangles, one for each
            // edge. Its uv is the middle of the uv rectangle, so the image looks the same as with
            // two triangles.
            for (int i : {4, 0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0}) indices.push_back(base + i);
        } else {
            for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(base + i);
        }
    }
    flush();
    // Forgets the texture so that no pointer outlives this call; the texture could be destroyed
    // before the next frame.
    batchTexture = nullptr;
}

// --- read-back ----------------------------------------------------------------------------------

bool Renderer::Impl::readTarget(SDL_Texture* target, Image& out) {
    if (SDL_SetRenderTarget(renderer, target) != 0) return false;
    int w = 0, h = 0;
    if (target)
        SDL_QueryTexture(target, nullptr, nullptr, &w, &h);
    else
        SDL_GetRendererOutputSize(renderer, &w, &h);
    out.width = w;
    out.height = h;
    out.rgba.assign(std::size_t(w) * std::size_t(h) * 4, 0);
    bool ok =
        w > 0 && h > 0 && SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, out.rgba.data(), w * 4) == 0;
    SDL_SetRenderTarget(renderer, nullptr);
    if (!ok) warn("cannot read the frame back: %s", SDL_GetError());
    return ok;
}

// --- open/close ---------------------------------------------------------------------------------

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}

Renderer::~Renderer() { close(); }

Renderer* Renderer::current() { return g_current; }

bool Renderer::isOpen() const { return impl_->renderer != nullptr; }

// Starts SDL video, then the window, then the renderer, and each failure undoes the steps before
// it, so open() can be tried again. If this renderer is already open it returns true and ignores
// the new options.
bool Renderer::open(const RendererOptions& o, std::string* error) {
    if (isOpen()) return true;
    if (g_current) {
        setError(error, "another renderer is already open");
        return false;
    }
    if (o.windowWidth <= 0 || o.windowHeight <= 0) {
        setError(error, "bad window size " + std::to_string(o.windowWidth) + "x" + std::to_string(o.windowHeight));
        return false;
    }
    // A normal-priority hint: an SDL_VIDEODRIVER set in the environment still wins.
    if (o.headless)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    else
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    // Asking for a render driver by name turns SDL's batching off unless this is set too.
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        setError(error, std::string("cannot start SDL video: ") + SDL_GetError());
        return false;
    }
    IMG_Init(IMG_INIT_PNG);
    const SurfaceAttributes& a = o.surface;
    // These apply only to windows created afterwards, so they have to be set before
    // SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, a.red);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, a.green);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, a.blue);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, a.alpha);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, a.depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, a.stencil);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, a.multisampling > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, a.multisampling);
    Uint32 flags = SDL_WINDOW_RESIZABLE | (o.headless ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    Impl& m = *impl_;
    m.window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.windowWidth,
                                o.windowHeight, flags);
    if (!m.window) {
        setError(error, std::string("cannot open a window: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    m.renderer = SDL_CreateRenderer(m.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    // Fallback for machines without a usable accelerated driver. Both attempts ask for target
    // textures, since every frame is drawn into one first.
    if (!m.renderer) m.renderer = SDL_CreateRenderer(m.window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    if (!m.renderer) {
        setError(error, std::string("cannot make a renderer: ") + SDL_GetError());
        SDL_DestroyWindow(m.window);
        m.window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    SDL_RendererInfo info;
    m.software = SDL_GetRendererInfo(m.renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    // The new number makes every texture uploaded under an earlier renderer stale, so textureFor
    // uploads it again.
    m.generation = g_nextGeneration++;
    g_liveGeneration = m.generation;
    g_current = this;
    SDL_SetRenderDrawColor(m.renderer, 0, 0, 0, 255);
    SDL_RenderClear(m.renderer);
    return true;
}

// Does nothing if not open, so the destructor may call it after an explicit close. Waiting
// captures are answered with false first, while the renderer still exists.
void Renderer::close() {
    Impl& m = *impl_;
    if (!m.renderer) return;
    // Taken out of the member first, so a callback that calls requestCapture cannot disturb the
    // loop.
    auto captures = std::move(m.captures);
    m.captures.clear();
    for (auto& c : captures)
        if (c.written) c.written(false);
    m.vertices.clear();
    m.indices.clear();
    m.failed.clear();
    // SDL_DestroyRenderer frees the frame and every uploaded texture.
    SDL_DestroyRenderer(m.renderer);
    m.renderer = nullptr;
    m.frame = nullptr;
    m.frameWidth = m.frameHeight = 0;
    SDL_DestroyWindow(m.window);
    m.window = nullptr;
    if (g_current == this) g_current = nullptr;
    // From now on destroyGpuTexture frees only its record, because the SDL textures went with the
    // renderer.
    g_liveGeneration = 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// --- frame --------------------------------------------------------------------------------------

void Renderer::renderFrame(const DrawList* list) {
    Impl& m = *impl_;
    if (!m.renderer) return;
    Size design = Director::getInstance()->getVisibleSize();
    // Rounds to the nearest pixel, so 639.6 becomes 640. A size below 1, such as one not set yet,
    // falls back to 640x960.
    int dw = design.width >= 1 ? int(design.width + 0.5f) : 640;
    int dh = design.height >= 1 ? int(design.height + 0.5f) : 960;
    // Without a frame the captures stay queued and are tried again on the next call.
    if (!m.ensureFrame(dw, dh)) return;
    if (list) {
        SDL_SetRenderTarget(m.renderer, m.frame);
        SDL_SetRenderDrawColor(m.renderer, 0, 0, 0, 255);
        SDL_RenderClear(m.renderer);
        m.draw(*list);
        SDL_SetRenderTarget(m.renderer, nullptr);
    }
    if (!m.captures.empty()) {
        // Captures come after drawing, so they hold this frame. A request made inside a callback
        // goes into the emptied member and waits for the next call.
        auto captures = std::move(m.captures);
        m.captures.clear();
        for (auto& c : captures) {
            std::string err;
            bool ok = saveDesignFrame(c.path, &err);
            if (!ok) warn("screen capture: %s", err.c_str());
            if (c.written) c.written(ok);
        }
    }
    SDL_SetRenderTarget(m.renderer, nullptr);
    SDL_SetRenderDrawColor(m.renderer, 0, 0, 0, 255);
    SDL_RenderClear(m.renderer);
    SDL_RenderCopy(m.renderer, m.frame, nullptr, nullptr);
}

void Renderer::present() {
    if (impl_->renderer) SDL_RenderPresent(impl_->renderer);
}

Size Renderer::windowSize() const {
    if (!impl_->window) return {};
    int w = 0, h = 0;
    SDL_GetWindowSize(impl_->window, &w, &h);
    return Size(float(w), float(h));
}

void Renderer::setWindowSize(int width, int height) {
    if (impl_->window && width > 0 && height > 0) SDL_SetWindowSize(impl_->window, width, height);
}

// 0 means no window, as SDL never gives a window that id.
uint32_t Renderer::windowId() const { return impl_->window ? SDL_GetWindowID(impl_->window) : 0; }

std::string Renderer::driverName() const {
    SDL_RendererInfo info;
    if (!impl_->renderer || SDL_GetRendererInfo(impl_->renderer, &info) != 0) return {};
    return info.name;
}

// Counts distinct paths since the renderer was opened, however many textures or frames used them.
std::size_t Renderer::failedImageCount() const { return impl_->failed.size(); }

// The picture at design size, independent of the window's size. False until renderFrame has made a
// frame.
bool Renderer::readDesignFrame(Image& out) {
    if (!impl_->renderer || !impl_->frame) return false;
    return impl_->readTarget(impl_->frame, out);
}

// Reads the stretched picture as it stands in the window's back buffer. Call it after renderFrame
// and before present(), because SDL does not keep the back buffer's content after presenting.
bool Renderer::readWindow(Image& out) {
    if (!impl_->renderer) return false;
    return impl_->readTarget(nullptr, out);
}

// Reads from the current target, which is the window once renderFrame has returned. A closed
// renderer or a failed read gives a default Pixel, which the caller cannot tell apart from a real
// pixel of that value.
Image::Pixel Renderer::readWindowPixel(int x, int y) {
    Image::Pixel p;
    if (!impl_->renderer) return p;
    SDL_Rect r{x, y, 1, 1};
    uint8_t px[4] = {};
    if (SDL_RenderReadPixels(impl_->renderer, &r, SDL_PIXELFORMAT_RGBA32, px, 4) == 0) p = {px[0], px[1], px[2], px[3]};
    return p;
}

// Only queues the request; the file is written during a later renderFrame. With no open renderer
// the callback runs at once, before this returns, so the caller must be ready for that.
void Renderer::requestCapture(std::string absolutePath, std::function<void(bool)> written) {
    if (!impl_->renderer) {
        if (written) written(false);
        return;
    }
    impl_->captures.push_back({std::move(absolutePath), std::move(written)});
}

// Saves the last drawn frame straight away, without waiting for a new one; renderFrame uses it for
// queued captures. The target is back on the window afterwards.
bool Renderer::saveDesignFrame(const std::string& absolutePath, std::string* error) {
    Image img;
    if (!impl_->renderer || !impl_->frame) {
        setError(error, "no frame has been rendered yet for \"" + absolutePath + "\"");
        return false;
    }
    if (!readDesignFrame(img)) {
        setError(error, "cannot read the frame for \"" + absolutePath + "\"");
        return false;
    }
    return savePng(img, absolutePath, error);
}

}  // namespace engine
