// The SDL2 renderer: a window (or a hidden offscreen one). At the design size the draw list is
// drawn straight into the window; at any other size into a design-size target texture that is then
// stretched over the whole window (exact fit). Quads go out through SDL_RenderGeometry (two
// triangles a quad, consecutive quads of one texture and blend mode batched into one call).
//
// Sections: textures and their decoding, PNG helpers, drawing, open/close, frame, read-back and
// capture.
//
// Textures live in Texture2D::backendData as a GpuTexture tagged with the renderer's generation:
// SDL_DestroyRenderer frees every texture it made, so a texture from a closed renderer is never
// destroyed again and is uploaded afresh by the next one. A texture added to the cache while a
// renderer is open starts decoding on a worker at once (TextureCache::setPrefetch); its first draw
// uploads the decoded surface, waiting for it if it is not ready.
#include "backend/sdl/PngDecoder.h"
#include "backend/sdl/Workers.h"
#include "platform/PartialFiles.h"

#include <engine/backend/sdl/Renderer.h>
#include <engine/base/GameInfo.h>
#include <engine/base/Log.h>
#include <engine/base/Ref.h>
#include <engine/scene/Director.h>
#include <engine/scene/DrawList.h>
#include <engine/scene/Texture.h>

#include <SDL.h>
#include <SDL_image.h>
#include <png.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace engine {

namespace {

Renderer* g_current = nullptr;
uint64_t g_liveGeneration = 0;  // generation of the open renderer; 0 when none is open
// The same, for the decode workers: a decode queued for a renderer that has closed is dropped (a
// one-frame run would otherwise wait at exit for every image its screens asked for).
std::atomic<uint64_t> g_decodingFor{0};
uint64_t g_nextGeneration = 1;
std::size_t g_textureBytes = 0, g_peakTextureBytes = 0;
// Pixels decoded (or queued to be) ahead of their first draw and not yet uploaded. A screen adds
// textures it may never show (the dress-up's 48 shelf items, a family at a time on screen): past
// this much, the rest wait for a frame that shows them, which decodes them then, beside the workers.
constexpr std::size_t kPrefetchBudget = 8u << 20;
std::size_t g_prefetchedBytes = 0;

/// Pixels decoded on a worker, waiting for their upload.
struct Decoded {
    // Set by whoever decodes: a worker, or the frame that needs the pixels before a worker has
    // come to them (it decodes them itself rather than waiting behind the queue).
    std::atomic<bool> claimed{false};
    std::promise<void> ready;  // set by a worker that has decoded
    std::shared_future<void> done = ready.get_future().share();
    SDL_Surface* surface = nullptr;
    std::string error;  // why the decode failed, when surface is null
    ~Decoded() {
        if (surface) SDL_FreeSurface(surface);
    }
};

struct GpuTexture {
    SDL_Texture* texture = nullptr;
    uint64_t generation = 0;
    int width = 0, height = 0;
    std::size_t bytes = 0;  // counted in g_textureBytes while the texture lives
    SDL_ScaleMode scale = SDL_ScaleModeLinear;
    // The frame in which `nearest` was last worked out, and whether every draw of that frame was 1:1.
    uint64_t planned = 0;
    bool nearest = false;
    std::shared_ptr<Decoded> decoding;  // set while a decode is on its way or unclaimed
    std::size_t prefetched = 0;         // counted in g_prefetchedBytes until uploaded
};

void unprefetch(GpuTexture& g) {
    if (g.generation == g_liveGeneration) g_prefetchedBytes -= g.prefetched;
    g.prefetched = 0;
}

void destroyGpuTexture(void* data) {
    auto* g = static_cast<GpuTexture*>(data);
    unprefetch(*g);
    if (g->texture && g->generation == g_liveGeneration) {
        SDL_DestroyTexture(g->texture);
        g_textureBytes -= g->bytes;
    }
    delete g;  // a decode still running keeps its own share of `decoding`
}

// Decodes `path` into `d` unless someone else has taken the job.
std::function<void()> decodeJob(std::shared_ptr<Decoded> d, std::string path) {
    return [d = std::move(d), path = std::move(path), generation = g_liveGeneration] {
        if (g_decodingFor.load() != generation || d->claimed.exchange(true)) return;
        d->surface = render::decodePngSurface(path, d->error);
        d->ready.set_value();
    };
}

// Starts decoding a texture the cache has just added, unless it will never be drawn (fully
// transparent) or is already on its way.
void prefetch(Texture2D& t) {
    if (!g_liveGeneration || t.opacity() == TextureOpacity::Transparent || t.backendData()) return;
    auto* g = new GpuTexture;
    g->generation = g_liveGeneration;
    g->decoding = std::make_shared<Decoded>();
    std::size_t bytes = std::size_t(t.width()) * std::size_t(t.height()) * 4;
    if (g_prefetchedBytes + bytes <= kPrefetchBudget) {
        g->prefetched = bytes;
        g_prefetchedBytes += bytes;
        render::runAhead(decodeJob(g->decoding, t.path()));
    }
    t.setBackendData(g, destroyGpuTexture);
}

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

// --- PNG helpers --------------------------------------------------------------------------------

Image::Pixel Image::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    const uint8_t* p = rgba.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

namespace {
// A failed write leaves whatever stood under `path` before, and no partial file; one cut short by a
// kill is removed by the next run (platform/PartialFiles).
bool replaceFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    if (int err = detail::replaceWhole(path, bytes.data(), bytes.size())) {
        setError(error, "cannot write \"" + path + "\": " + std::strerror(err));
        return false;
    }
    return true;
}
}  // namespace

namespace {
void pngError(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}
void pngWrite(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
void pngFlush(png_structp) {}

// A capture is written once and read rarely: zlib level 1 and the "up" filter on every row cost a
// quarter of libpng's defaults (level 6, a filter searched per row) for a file about 25 % larger.
bool encodePng(const Image& image, std::vector<uint8_t>& out, std::string& why) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &why, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        why = "out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    out.reserve(image.rgba.size() / 3);
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png, info);
    const std::size_t stride = std::size_t(image.width) * 4;
    for (int y = 0; y < image.height; ++y) png_write_row(png, image.rgba.data() + std::size_t(y) * stride);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}
}  // namespace

bool savePng(const Image& image, const std::string& path, std::string* error) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != std::size_t(image.width) * std::size_t(image.height) * 4) {
        setError(error, "empty or inconsistent image for \"" + path + "\"");
        return false;
    }
    std::vector<uint8_t> bytes;
    std::string why;
    if (!encodePng(image, bytes, why) || bytes.empty()) {
        setError(error, "cannot encode \"" + path + "\": " + why);
        return false;
    }
    return replaceFile(path, bytes, error);
}

bool loadPng(const std::string& path, Image& out, std::string* error) {
    std::string why;
    render::PixelsFor into = [&out](int width, int height, std::size_t& stride) {
        out.width = width;
        out.height = height;
        out.rgba.assign(std::size_t(width) * std::size_t(height) * 4, 0);
        stride = std::size_t(width) * 4;
        return out.rgba.data();
    };
    if (!render::decodePngFile(path, into, why)) {
        out = Image{};
        setError(error, "cannot read \"" + path + "\": " + why);
        return false;
    }
    return true;
}

// --- state --------------------------------------------------------------------------------------

struct Renderer::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* frame = nullptr;  // the design-size target, when the window is not drawn into
    int frameWidth = 0, frameHeight = 0;
    uint64_t generation = 0;
    uint64_t frameNumber = 0;
    bool software = false;         // SDL's software renderer (see the rotated-quad note in draw)
    bool keepsBackBuffer = false;  // the window's pixels survive present (offscreen, dummy, software)
    bool keepLastFrame = false;
    bool direct = false;     // the last frame was drawn straight into the window
    bool stretched = false;  // the last frame was drawn into `frame` and copied over the window
    bool hiddenGL = false;   // GL on the offscreen driver: no one ever sees the window
    bool drawnOnce = false;  // some frame has been drawn since open
    bool defer = false;
    void (*glFlush)() = nullptr;
    std::unordered_set<std::string> failed;  // image paths that did not load (warned once)
    RenderFrameStats stats;

    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    SDL_Texture* batchTexture = nullptr;
    SDL_BlendMode batchBlend = SDL_BLENDMODE_BLEND;
    // The texture SDL's last draw call used: SDL's GL back ends remember it as bound.
    SDL_Texture* lastBound = nullptr;

    // A frame waiting to be drawn (deferred drawing): the list and its textures, kept alive.
    const DrawList* pending = nullptr;
    std::vector<RefPtr<Texture2D>> pendingTextures;

    struct PendingCapture {
        std::string path;
        std::function<void(bool)> written;
    };
    std::vector<PendingCapture> captures;
    struct Encoding {
        std::function<void(bool ok, const std::string& why)> written;
        std::shared_ptr<std::pair<bool, std::string>> result;  // ok, error
        std::shared_future<void> done;
        bool waited = true;  // false: a QA capture, delivered once written (see finishCaptures)
    };
    std::vector<Encoding> encoding;
    // The last write queued to each path: a later write to the same file waits for it, so the file
    // ends as the last capture made (workers run side by side).
    std::unordered_map<std::string, std::shared_future<void>> lastWrite;

    // One command as it will be drawn.
    struct Planned {
        const DrawCommand* command;
        GpuTexture* gpu;  // null for a solid quad
        SDL_BlendMode blend;
        bool exact;  // texels 1:1 on whole pixels
    };
    std::vector<Planned> plan;

    GpuTexture* textureFor(Texture2D* t);
    bool shows(const DrawCommand& c, int width, int height) const;
    void planFrame(const DrawList& list, int width, int height);
    bool prepareTarget(int dw, int dh);
    void draw(int height);
    void drawPending();
    /// The design frame's size in pixels: the Director's design size, else the window's.
    void designPixels(int& dw, int& dh) const {
        Size design = Director::getInstance()->getVisibleSize();
        int ww = 0, wh = 0;
        if (window) SDL_GetWindowSize(window, &ww, &wh);
        dw = design.width >= 1 ? int(design.width + 0.5f) : ww;
        dh = design.height >= 1 ? int(design.height + 0.5f) : wh;
    }
    void flush();
    void setScale(GpuTexture& g, SDL_ScaleMode mode);
    bool readTarget(SDL_Texture* target, Image& out);
    SDL_Texture* shownSurface() const;
    void takeCaptures();
    void queueWrite(std::shared_ptr<Image> image, const std::string& path,
                    std::function<void(bool, const std::string&)> written, bool waited);
    void deliver(Encoding& e);
};

// --- texture upload -----------------------------------------------------------------------------

GpuTexture* Renderer::Impl::textureFor(Texture2D* t) {
    auto* g = static_cast<GpuTexture*>(t->backendData());
    if (g && g->generation == generation && g->texture) return g;
    const std::string& path = t->path();
    if (failed.count(path)) return nullptr;
    auto t0 = std::chrono::steady_clock::now();
    SDL_Surface* s = nullptr;
    std::string why;
    if (g) unprefetch(*g);
    if (g && g->generation == generation && g->decoding && !g->decoding->claimed.exchange(true)) {
        // Still in the queue (or never queued): this frame needs it now.
        s = render::decodePngSurface(path, why);
        g->decoding.reset();
    } else if (g && g->generation == generation && g->decoding) {
        g->decoding->done.wait();
        s = std::exchange(g->decoding->surface, nullptr);
        why = g->decoding->error;
        g->decoding.reset();
    } else {
        s = render::decodePngSurface(path, why);
    }
    stats.decodeWaitMs += msSince(t0);
    SDL_Texture* tex = nullptr;
    if (s) {
        tex = SDL_CreateTextureFromSurface(renderer, s);
        if (!tex) why = SDL_GetError();
        SDL_FreeSurface(s);
    }
    if (!tex) {
        failed.insert(path);
        warn("cannot load image \"%s\": %s", path.c_str(), why.c_str());
        return nullptr;
    }
    ++stats.uploads;
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    lastBound = tex;  // SDL's GL back ends bind a texture to set its scale mode
    if (!g || g->generation != generation) {
        g = new GpuTexture;
        g->generation = generation;
        t->setBackendData(g, destroyGpuTexture);
    }
    g->texture = tex;
    SDL_QueryTexture(tex, nullptr, nullptr, &g->width, &g->height);
    g->bytes = std::size_t(g->width) * std::size_t(g->height) * 4;
    g_textureBytes += g->bytes;
    g_peakTextureBytes = std::max(g_peakTextureBytes, g_textureBytes);
    return g;
}

// --- drawing ------------------------------------------------------------------------------------

// Whether a command can change any pixel of a width x height frame, from what is known before its
// texture is loaded.
bool Renderer::Impl::shows(const DrawCommand& c, int width, int height) const {
    if (c.color.a == 0 || c.width == 0 || c.height == 0) return false;
    if (c.texture && c.texture->opacity() == TextureOpacity::Transparent) return false;
    const AffineTransform& m = c.transform;
    if (m.a * m.d - m.b * m.c == 0) return false;  // flattened to a line: no area
    float minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (Vec2 corner : {Vec2(0, 0), Vec2(c.width, 0), Vec2(c.width, c.height), Vec2(0, c.height)}) {
        Vec2 p = m.apply(corner);
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    // Pixels are covered at their centres, so a quad that ends on the frame's edge covers none of
    // it. (A NaN corner fails every comparison and is drawn as before.)
    return !(maxX <= 0 || minX >= float(width) || maxY <= 0 || minY >= float(height));
}

namespace {
bool whole(float v) { return v == std::floor(v); }

// Upright, unscaled, on whole pixels and sampling whole texels one to one: linear filtering would
// land on texel centres, so nearest sampling gives the same pixels for less work.
bool exactPixels(const DrawCommand& c) {
    const AffineTransform& m = c.transform;
    return m.a == 1 && m.d == 1 && m.b == 0 && m.c == 0 && whole(m.tx) && whole(m.ty) && whole(c.width) &&
           whole(c.height) && c.uv.size.width == c.width && c.uv.size.height == c.height && whole(c.uv.origin.x) &&
           whole(c.uv.origin.y);
}
}  // namespace

void Renderer::Impl::planFrame(const DrawList& list, int width, int height) {
    ++frameNumber;
    plan.clear();
    stats.commands = int(list.commands().size());
    // Textures this frame shows that no worker has come to yet go to the front of the queue, so the
    // workers decode them beside this thread (textureFor decodes the next unclaimed one itself)
    // instead of the frame waiting behind the images of later frames.
    const std::shared_ptr<Decoded>* lastBumped = nullptr;
    for (const DrawCommand& c : list.commands()) {
        auto* g = c.texture ? static_cast<GpuTexture*>(c.texture->backendData()) : nullptr;
        if (!g || g->generation != generation || !g->decoding || &g->decoding == lastBumped ||
            g->decoding->claimed.load() || !shows(c, width, height))
            continue;
        render::runOnWorkerFirst(decodeJob(g->decoding, c.texture->path()));
        lastBumped = &g->decoding;
    }
    for (const DrawCommand& c : list.commands()) {
        if (!shows(c, width, height)) {
            ++stats.skipped;
            continue;
        }
        GpuTexture* g = nullptr;
        if (c.texture && !(g = textureFor(c.texture))) continue;
        SDL_BlendMode blend = c.blend == BlendMode::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
        // An opaque texel at full opacity replaces what is under it: blending would give the same.
        if (g && c.blend == BlendMode::Alpha && c.color.a == 255 && c.texture->opacity() == TextureOpacity::Opaque)
            blend = SDL_BLENDMODE_NONE;
        bool exact = g && g->width == c.texture->width() && g->height == c.texture->height() && exactPixels(c);
        if (g) {
            if (g->planned != frameNumber) g->planned = frameNumber, g->nearest = true;
            g->nearest = g->nearest && exact;
        }
        plan.push_back({&c, g, blend, exact});
    }
}

// SDL sets a texture's scale mode at once, not in its command queue, and its GL back ends bind the
// texture to do it behind their own record of what is bound. So modes change only before a
// frame's first draw (draw() plans them all first), and the texture SDL last drew with is bound
// again afterwards so that its record holds.
void Renderer::Impl::setScale(GpuTexture& g, SDL_ScaleMode mode) {
    if (g.scale == mode) return;
    SDL_SetTextureScaleMode(g.texture, mode);
    g.scale = mode;
    if (lastBound && lastBound != g.texture) {
        SDL_ScaleMode m = SDL_ScaleModeLinear;
        SDL_GetTextureScaleMode(lastBound, &m);
        SDL_SetTextureScaleMode(lastBound, m);
    }
}

void Renderer::Impl::flush() {
    if (indices.empty()) return;
    // The blend mode is recorded with each queued draw, so setting it per batch is safe even when
    // one texture is drawn both ways in a frame.
    if (batchTexture)
        SDL_SetTextureBlendMode(batchTexture, batchBlend);
    else
        SDL_SetRenderDrawBlendMode(renderer, batchBlend);
    SDL_RenderGeometry(renderer, batchTexture, vertices.data(), int(vertices.size()), indices.data(),
                       int(indices.size()));
    lastBound = batchTexture;
    vertices.clear();
    indices.clear();
}

void Renderer::Impl::draw(int frameH) {
    for (const Planned& p : plan)
        if (p.gpu) setScale(*p.gpu, p.gpu->nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    const float h = float(frameH);
    for (const Planned& p : plan) {
        const DrawCommand& c = *p.command;
        SDL_Texture* tex = p.gpu ? p.gpu->texture : nullptr;
        if (tex != batchTexture || p.blend != batchBlend) {
            flush();
            batchTexture = tex;
            batchBlend = p.blend;
        }
        // Node space has y up and the uv rectangle has y down: node (0,0) samples the bottom
        // of the uv rectangle. Negative uv sizes flip naturally.
        float u0 = 0, u1 = 0, vTop = 0, vBottom = 0;
        if (tex) {
            // uv is in the texture's placed size, which art made smaller spreads over fewer texels.
            const float tw = float(c.texture->width()), th = float(c.texture->height());
            u0 = c.uv.origin.x / tw;
            u1 = (c.uv.origin.x + c.uv.size.width) / tw;
            vTop = c.uv.origin.y / th;
            vBottom = (c.uv.origin.y + c.uv.size.height) / th;
        }
        const Vec2 corners[4] = {{0, 0}, {c.width, 0}, {c.width, c.height}, {0, c.height}};
        const SDL_FPoint uvs[4] = {{u0, vBottom}, {u1, vBottom}, {u1, vTop}, {u0, vTop}};
        const SDL_Color color{c.color.r, c.color.g, c.color.b, c.color.a};
        int base = int(vertices.size());
        for (int i = 0; i < 4; ++i) {
            Vec2 q = c.transform.apply(corners[i]);
            vertices.push_back(SDL_Vertex{{q.x, h - q.y}, color, uvs[i]});
        }
        if (software && (c.transform.b != 0 || c.transform.c != 0)) {
            // SDL's software renderer copies two triangles that make an upright rectangle as a
            // plain rectangle, dropping a quarter-turn rotation. A fan around the centre is
            // never taken for a rectangle.
            Vec2 mid = c.transform.apply({c.width / 2, c.height / 2});
            vertices.push_back(SDL_Vertex{{mid.x, h - mid.y}, color, {(u0 + u1) / 2, (vTop + vBottom) / 2}});
            for (int i : {4, 0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0}) indices.push_back(base + i);
        } else {
            for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(base + i);
        }
    }
    flush();
    batchTexture = nullptr;
}

// Chooses where this frame is drawn and clears it, one clear a frame:
// - a window of another size than the design: the design-size target, stretched over the window;
// - headless GL: the design-size target only. GL rasterises a target with y the other way up from
//   the window, and a triangle edge that runs exactly through pixel centres fills other pixels in
//   the two (measured: 3 pixels of the face spa's shower capture), so the frame stays where every
//   capture has always been read from; the hidden window is never drawn, cleared or copied into;
// - otherwise (a visible window, SDL's software renderer) the window itself, unless a visible GL
//   window must keep its last frame readable after present.
bool Renderer::Impl::prepareTarget(int dw, int dh) {
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer, &ow, &oh);
    bool designSize = ow == dw && oh == dh;
    direct = designSize && !hiddenGL && (keepsBackBuffer || !keepLastFrame);
    stretched = !designSize || (!direct && !hiddenGL);
    if (!direct && !(frame && frameWidth == dw && frameHeight == dh)) {
        if (frame) SDL_DestroyTexture(frame);
        frame = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, dw, dh);
        if (!frame) {
            warn("cannot make the %dx%d frame texture: %s", dw, dh, SDL_GetError());
            frameWidth = frameHeight = 0;
            return false;
        }
        frameWidth = dw;
        frameHeight = dh;
        SDL_SetTextureScaleMode(frame, SDL_ScaleModeLinear);
        SDL_SetTextureBlendMode(frame, SDL_BLENDMODE_NONE);
        lastBound = frame;
    }
    SDL_SetRenderTarget(renderer, direct ? nullptr : frame);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    return true;
}

// Draws the planned frame and, when it went into the target, stretches it over the window.
void Renderer::Impl::drawPending() {
    if (!pending) return;
    pending = nullptr;
    int dw = 0, dh = 0;
    designPixels(dw, dh);
    if (prepareTarget(dw, dh)) {
        draw(dh);
        drawnOnce = true;
        stats.drawn = true;
    }
    pendingTextures.clear();
    SDL_SetRenderTarget(renderer, nullptr);
    takeCaptures();
    if (stretched && frame) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, frame, nullptr, nullptr);
        lastBound = frame;
    }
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

// Reads the frame just drawn for each capture asked for and hands the PNG encoding to a worker.
void Renderer::Impl::takeCaptures() {
    if (captures.empty()) return;
    auto taken = std::move(captures);
    captures.clear();
    for (auto& c : taken) {
        ++stats.captures;
        auto written = [w = std::move(c.written)](bool ok, const std::string& why) {
            if (!ok) warn("screen capture: %s", why.c_str());
            if (w) w(ok);
        };
        auto image = std::make_shared<Image>();
        if (!readTarget(direct ? nullptr : frame, *image)) {
            auto result =
                std::make_shared<std::pair<bool, std::string>>(false, "cannot read the frame for \"" + c.path + "\"");
            std::promise<void> none;
            none.set_value();
            encoding.push_back({std::move(written), result, none.get_future().share()});
            continue;
        }
        queueWrite(std::move(image), c.path, std::move(written), true);
    }
}

// Encodes and writes `image` on a worker; `written` is called from finishCaptures.
void Renderer::Impl::queueWrite(std::shared_ptr<Image> image, const std::string& path,
                                std::function<void(bool, const std::string&)> written, bool waited) {
    auto result = std::make_shared<std::pair<bool, std::string>>(false, "");
    std::shared_future<void> before;
    if (auto it = lastWrite.find(path); it != lastWrite.end()) before = it->second;
    std::shared_future<void> done = render::runOnWorker([image, result, path, before] {
                                        if (before.valid()) before.wait();
                                        result->first = savePng(*image, path, &result->second);
                                    }).share();
    lastWrite[path] = done;
    encoding.push_back({std::move(written), result, done, waited});
}

void Renderer::Impl::deliver(Encoding& e) {
    e.done.wait();
    if (e.written) e.written(e.result->first, e.result->second);
}

// --- open/close ---------------------------------------------------------------------------------

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}

Renderer::~Renderer() { close(); }

Renderer* Renderer::current() { return g_current; }

bool Renderer::isOpen() const { return impl_->renderer != nullptr; }

bool Renderer::open(const RendererOptions& asked, std::string* error) {
    if (isOpen()) return true;
    RendererOptions o = asked;
    if (o.windowWidth == 0 && o.windowHeight == 0) {
        o.windowWidth = int(gameInfo().designSize.width + 0.5f);
        o.windowHeight = int(gameInfo().designSize.height + 0.5f);
    }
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
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, a.red);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, a.green);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, a.blue);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, a.alpha);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, a.depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, a.stencil);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, a.multisampling > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, a.multisampling);
    Uint32 flags = SDL_WINDOW_RESIZABLE | (o.headless ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN) |
                   (o.highDensity ? SDL_WINDOW_ALLOW_HIGHDPI : 0);
    Impl& m = *impl_;
    m.window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.windowWidth,
                                o.windowHeight, flags);
    if (!m.window) {
        setError(error, std::string("cannot open a window: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    m.renderer = SDL_CreateRenderer(m.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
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
    // The offscreen driver's GL surface is a pbuffer (its swap changes nothing); the dummy driver
    // and the software renderer draw into a surface in memory. Other windows may lose the back
    // buffer at present.
    const char* video = SDL_GetCurrentVideoDriver();
    m.keepsBackBuffer =
        m.software || (video && (std::strcmp(video, "offscreen") == 0 || std::strcmp(video, "dummy") == 0));
    m.keepLastFrame = o.keepLastFrame;
    m.hiddenGL = !m.software && video && std::strcmp(video, "offscreen") == 0;
    m.glFlush = m.software ? nullptr : reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFlush"));
    m.generation = g_nextGeneration++;
    g_liveGeneration = m.generation;
    g_decodingFor = m.generation;
    g_current = this;
    TextureCache::setPrefetch(prefetch);
    SDL_SetRenderDrawColor(m.renderer, 0, 0, 0, 255);
    SDL_RenderClear(m.renderer);
    return true;
}

void Renderer::close() {
    Impl& m = *impl_;
    if (!m.renderer) return;
    m.pending = nullptr;
    m.pendingTextures.clear();
    auto captures = std::move(m.captures);
    m.captures.clear();
    for (auto& c : captures)
        if (c.written) c.written(false);
    finishAllCaptures();
    m.vertices.clear();
    m.indices.clear();
    m.failed.clear();
    TextureCache::setPrefetch(nullptr);
    // SDL_DestroyRenderer frees the frame and every uploaded texture.
    SDL_DestroyRenderer(m.renderer);
    m.renderer = nullptr;
    m.frame = nullptr;
    m.lastBound = nullptr;
    m.frameWidth = m.frameHeight = 0;
    m.drawnOnce = m.direct = m.stretched = false;
    SDL_DestroyWindow(m.window);
    m.window = nullptr;
    if (g_current == this) g_current = nullptr;
    g_liveGeneration = 0;
    g_decodingFor = 0;
    g_prefetchedBytes = 0;
    g_textureBytes = 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// --- frame --------------------------------------------------------------------------------------

void Renderer::renderFrame(const DrawList* list) {
    Impl& m = *impl_;
    if (!m.renderer) return;
    finishCaptures();
    m.stats = {};
    if (list) {
        int dw = 0, dh = 0;
        m.designPixels(dw, dh);
        // Planned now even when drawing waits: textures load (and warn) on the frame they first
        // show, whether or not the frame is drawn.
        m.planFrame(*list, dw, dh);
        m.pending = list;
        m.pendingTextures.clear();
        if (m.defer) {
            Texture2D* last = nullptr;
            for (const Impl::Planned& p : m.plan)
                if (p.command->texture && p.command->texture != last)
                    m.pendingTextures.emplace_back(last = p.command->texture);
        }
    }
    if (!m.defer || !m.captures.empty()) m.drawPending();
    if (!list && !m.pending) {
        // Nothing new to draw: the captures read the last frame as it stands, and a stretched
        // frame is shown again.
        SDL_SetRenderTarget(m.renderer, nullptr);
        m.takeCaptures();
        if (m.stretched && m.frame) {
            SDL_SetRenderDrawColor(m.renderer, 0, 0, 0, 255);
            SDL_RenderClear(m.renderer);
            SDL_RenderCopy(m.renderer, m.frame, nullptr, nullptr);
            m.lastBound = m.frame;
        }
    }
}

void Renderer::present() {
    Impl& m = *impl_;
    if (!m.renderer || m.pending) return;
    SDL_RenderPresent(m.renderer);
    // A pbuffer's swap does not flush: without this llvmpipe queues frame after frame.
    if (m.glFlush) m.glFlush();
}

void Renderer::finishCaptures() {
    Impl& m = *impl_;
    auto encoding = std::move(m.encoding);
    m.encoding.clear();
    for (auto& e : encoding) {
        if (e.waited || e.done.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            m.deliver(e);
        else
            m.encoding.push_back(std::move(e));
    }
    std::erase_if(m.lastWrite, [](const auto& w) {
        return w.second.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
}

void Renderer::finishAllCaptures() {
    Impl& m = *impl_;
    while (!m.encoding.empty()) {
        auto encoding = std::move(m.encoding);
        m.encoding.clear();
        for (auto& e : encoding) m.deliver(e);
    }
    m.lastWrite.clear();
}

void Renderer::setDeferDrawing(bool defer) {
    impl_->defer = defer;
    if (!defer && impl_->renderer) impl_->drawPending();
}

const RenderFrameStats& Renderer::lastFrameStats() const { return impl_->stats; }

std::size_t Renderer::textureBytes() { return g_textureBytes; }
std::size_t Renderer::peakTextureBytes() { return g_peakTextureBytes; }

Size Renderer::windowSize() const {
    if (!impl_->window) return {};
    int w = 0, h = 0;
    SDL_GetWindowSize(impl_->window, &w, &h);
    return Size(float(w), float(h));
}

void Renderer::setWindowSize(int width, int height) {
    if (impl_->window && width > 0 && height > 0) SDL_SetWindowSize(impl_->window, width, height);
}

uint32_t Renderer::windowId() const { return impl_->window ? SDL_GetWindowID(impl_->window) : 0; }

std::string Renderer::driverName() const {
    SDL_RendererInfo info;
    if (!impl_->renderer || SDL_GetRendererInfo(impl_->renderer, &info) != 0) return {};
    return info.name;
}

std::size_t Renderer::failedImageCount() const { return impl_->failed.size(); }

bool Renderer::readDesignFrame(Image& out) {
    Impl& m = *impl_;
    if (!m.renderer) return false;
    m.drawPending();
    if (!m.drawnOnce) return false;
    return m.readTarget(m.direct ? nullptr : m.frame, out);
}

// Headless GL at the design size the frame is what the window would show.
SDL_Texture* Renderer::Impl::shownSurface() const { return !direct && !stretched && drawnOnce ? frame : nullptr; }

bool Renderer::readWindow(Image& out) {
    if (!impl_->renderer) return false;
    impl_->drawPending();
    return impl_->readTarget(impl_->shownSurface(), out);
}

Image::Pixel Renderer::readWindowPixel(int x, int y) {
    Image::Pixel p;
    if (!impl_->renderer) return p;
    impl_->drawPending();
    SDL_Rect r{x, y, 1, 1};
    uint8_t px[4] = {};
    SDL_SetRenderTarget(impl_->renderer, impl_->shownSurface());
    if (SDL_RenderReadPixels(impl_->renderer, &r, SDL_PIXELFORMAT_RGBA32, px, 4) == 0) p = {px[0], px[1], px[2], px[3]};
    SDL_SetRenderTarget(impl_->renderer, nullptr);
    return p;
}

void Renderer::requestCapture(std::string absolutePath, std::function<void(bool)> written) {
    if (!impl_->renderer) {
        if (written) written(false);
        return;
    }
    impl_->captures.push_back({std::move(absolutePath), std::move(written)});
}

bool Renderer::writeDesignFrame(const std::string& absolutePath,
                                std::function<void(bool ok, const std::string& why)> written, std::string* error) {
    auto image = std::make_shared<Image>();
    if (!impl_->renderer || (!impl_->drawnOnce && !impl_->pending)) {
        setError(error, "no frame has been rendered yet for \"" + absolutePath + "\"");
        return false;
    }
    if (!readDesignFrame(*image)) {
        setError(error, "cannot read the frame for \"" + absolutePath + "\"");
        return false;
    }
    impl_->queueWrite(std::move(image), absolutePath, std::move(written), false);
    return true;
}

bool Renderer::saveDesignFrame(const std::string& absolutePath, std::string* error) {
    Image img;
    if (!impl_->renderer || (!impl_->drawnOnce && !impl_->pending)) {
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
