// The renderer against bare SDL2 loops on the same draw lists, in one run.
//
// The whole game (tests/qa/game.qa, headless, from the splash) is played once through the real
// binary's main runner with a Director render hook that records every frame's draw list and its
// screen. Then the recording is replayed three ways, in turn, for a few rounds:
// - game: the engine's Renderer (renderFrame + present), exactly as the run loop calls it;
// - tuned: a bare SDL2 loop making the game's own choices: quads that cannot show are dropped,
//   opaque textures at full opacity drawn unblended, 1:1 texels sampled nearest, consecutive quads
//   of one texture and blend mode in one SDL_RenderGeometry call, drawn into a design-size target
//   as the game draws headless;
// - naive: the smallest SDL2 loop: one SDL_RenderGeometry call a quad, every quad blended and
//   filtered linearly, straight into the window.
// Every texture is uploaded before the timing starts (a frame drawing each one once), in all three.
// Each timed replay ends with a one-pixel read so that the GPU (llvmpipe) has finished. Times are
// the process's CPU time (every llvmpipe thread counted) and wall time; the counters are medians over
// the rounds and the ratios game/tuned and game/naive of those medians. The last frame is read from
// where each loop drew it, right after drawing it and before present, and `same_picture_tuned` /
// `same_picture_naive` say whether it matched the game's. Cases: each screen's frames in the order
// played, the whole game, and the busiest frame repeated 300 times. Beside them, the cost of a QA
// capture of the busiest frame, and the art drawn at half its size or less (BM_DrawnScale).
//
// Run: SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy build/release/bench/bench_game_replay
// (BENCH_ROUNDS=N for other than 5 rounds).
#include "app/DesktopEntry.h"

#include <engine/backend/sdl/Renderer.h>
#include <engine/platform/Capture.h>
#include <engine/qa/Main.h>
#include <engine/qa/SceneRegistry.h>
#include <engine/scene/Director.h>
#include <engine/scene/DrawList.h>
#include <engine/scene/GLView.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Texture.h>

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace engine;

namespace {

// --- recording ----------------------------------------------------------------------------------

struct Quad {
    int texture = -1;  // index into Recording::paths; -1 for a solid quad
    AffineTransform transform;
    float width = 0, height = 0;
    Rect uv;
    Color4B color;
    BlendMode blend = BlendMode::Alpha;
};

struct Recording {
    std::vector<std::string> paths;
    std::vector<std::vector<Quad>> frames;
    std::vector<std::string> screens;  // the running screen of each frame
    std::size_t busiest = 0;
};

/// The folder the recording ran in (its data folder holds the dress-up's photo, which the replays
/// draw): removed at exit.
struct WorkFolder {
    fs::path path = fs::temp_directory_path() / ("tuftwick_bench_replay_" + std::to_string(getpid()));
    ~WorkFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const Recording& recording() {
    static WorkFolder work;
    static Recording rec = [] {
        Recording r;
        std::map<std::string, int> index;
        fs::create_directories(work.path);
        fs::path back = fs::current_path();
        fs::current_path(work.path);
        Director::getInstance()->setRenderHook([&](const DrawList& list) {
            std::vector<Quad> frame;
            for (const DrawCommand& c : list.commands()) {
                Quad q{-1, c.transform, c.width, c.height, c.uv, c.color, c.blend};
                if (c.texture) {
                    auto [it, added] = index.emplace(c.texture->path(), int(r.paths.size()));
                    if (added) r.paths.push_back(c.texture->path());
                    q.texture = it->second;
                }
                frame.push_back(q);
            }
            r.frames.push_back(std::move(frame));
            Scene* s = Director::getInstance()->getRunningScene();
            r.screens.push_back(s ? s->getScreenName() : "");
        });
        std::string data = (work.path / "data").string();
        std::string script = std::string(TUFTWICK_SOURCE_DIR) + "/tests/qa/game.qa";
        const char* argv[] = {"tuftwick",   "--headless", "--script", script.c_str(),
                              "--data-dir", data.c_str(), "--assets", TUFTWICK_ASSETS_DIR};
        qa::runMain(int(std::size(argv)), const_cast<char**>(argv), desktopHooks(TUFTWICK_ASSETS_DIR));
        Director::getInstance()->setRenderHook(nullptr);
        fs::current_path(back);
        for (std::size_t i = 0; i < r.frames.size(); ++i)
            if (r.frames[i].size() > r.frames[r.busiest].size()) r.busiest = i;
        return r;
    }();
    return rec;
}

// --- timing -------------------------------------------------------------------------------------

struct Cost {
    double cpuMs = 0, wallMs = 0;
};

double cpuNowMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

template <class F>
Cost measure(F&& f) {
    double c0 = cpuNowMs();
    auto w0 = std::chrono::steady_clock::now();
    f();
    return {cpuNowMs() - c0, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count()};
}

double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

/// Which frames a case replays, in order: one screen's (empty: every frame), or the busiest 300 times.
std::vector<std::size_t> framesOf(const Recording& r, const std::string& screen, bool busiest) {
    std::vector<std::size_t> order;
    if (busiest)
        order.assign(300, r.busiest);
    else
        for (std::size_t i = 0; i < r.frames.size(); ++i)
            if (screen.empty() || r.screens[i] == screen) order.push_back(i);
    return order;
}

/// The size a texture is placed at and its recorded opacity, as the game's cache reads them.
struct TextureInfo {
    int width = 1, height = 1;
    TextureOpacity opacity = TextureOpacity::Unknown;
};
TextureInfo infoOf(const std::string& path) {
    TextureInfo t;
    if (!TextureCache::readPngInfo(path, t.width, t.height, t.opacity)) t = {};
    return t;
}

/// One quad per texture, each where it shows: drawn once before the timing, so every loop has
/// uploaded every texture it will draw.
std::vector<Quad> everyTexture(const Recording& r) {
    std::vector<Quad> frame;
    for (int i = 0; i < int(r.paths.size()); ++i) {
        Quad q;
        q.texture = i;
        q.transform.tx = 10, q.transform.ty = 10;
        q.width = q.height = 4;
        TextureInfo t = infoOf(r.paths[std::size_t(i)]);
        q.uv = Rect(0, 0, float(t.width), float(t.height));
        q.color = Color4B(255, 255, 255, 255);
        frame.push_back(q);
    }
    return frame;
}

// --- the game's renderer ------------------------------------------------------------------------

struct GameReplay {
    Renderer renderer;
    TextureCache cache;
    std::vector<Texture2D*> textures;
    DrawList list;

    bool open(const Recording& r, std::string& err) {
        Director::reset();
        auto* view = new GLView("bench");
        view->setDesignResolutionSize(640, 960, ResolutionPolicy::ExactFit);
        Director::getInstance()->setOpenGLView(view);
        RendererOptions o;
        o.headless = true;
        if (!renderer.open(o, &err)) return false;
        for (const std::string& p : r.paths) textures.push_back(cache.addImage(p));
        return true;
    }
    void draw(const std::vector<Quad>& quads) {
        list.clear();
        for (const Quad& q : quads) {
            DrawCommand c;
            c.texture = q.texture >= 0 ? textures[std::size_t(q.texture)] : nullptr;
            c.transform = q.transform;
            c.width = q.width;
            c.height = q.height;
            c.uv = q.uv;
            c.color = q.color;
            c.blend = q.blend;
            list.add(c);
        }
        renderer.renderFrame(&list);
    }
    void present() { renderer.present(); }
    Image read() {
        Image img;
        renderer.readDesignFrame(img);
        return img;
    }
    void finish() { benchmark::DoNotOptimize(renderer.readWindowPixel(320, 480)); }
    ~GameReplay() {
        cache.removeAllTextures();
        renderer.close();
        Director::reset();
    }
};

// --- the bare SDL2 loops ------------------------------------------------------------------------

/// What both bare loops share: a hidden window, its renderer, the textures and their facts.
struct BareBase {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::vector<SDL_Texture*> textures;
    std::vector<TextureInfo> infos;
    void (*glFlush)() = nullptr;

    bool openBase(const Recording& r, std::string& err) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return err = SDL_GetError(), false;
        window = SDL_CreateWindow("bare", 0, 0, 640, 960, SDL_WINDOW_HIDDEN);
        renderer =
            window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE) : nullptr;
        if (!renderer) return err = SDL_GetError(), false;
        glFlush = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFlush"));
        for (const std::string& p : r.paths) {
            SDL_Texture* t = IMG_LoadTexture(renderer, p.c_str());
            if (!t) return err = IMG_GetError(), false;
            textures.push_back(t);
            infos.push_back(infoOf(p));
        }
        return true;
    }
    /// The quad's four corners in SDL's y-down frame with uv over the texture's placed size.
    void corners(const Quad& q, SDL_Vertex out[4]) const {
        float u0 = 0, u1 = 0, v0 = 0, v1 = 0;
        if (q.texture >= 0) {
            const TextureInfo& t = infos[std::size_t(q.texture)];
            u0 = q.uv.origin.x / float(t.width), u1 = (q.uv.origin.x + q.uv.size.width) / float(t.width);
            v0 = q.uv.origin.y / float(t.height), v1 = (q.uv.origin.y + q.uv.size.height) / float(t.height);
        }
        const Vec2 c[4] = {{0, 0}, {q.width, 0}, {q.width, q.height}, {0, q.height}};
        const SDL_FPoint uvs[4] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
        for (int i = 0; i < 4; ++i) {
            Vec2 p = q.transform.apply(c[i]);
            out[i] = SDL_Vertex{{p.x, 960 - p.y}, {q.color.r, q.color.g, q.color.b, q.color.a}, uvs[i]};
        }
    }
    void present() {
        SDL_RenderPresent(renderer);
        if (glFlush) glFlush();
    }
    Image readFrom(SDL_Texture* target) {
        Image img;
        img.width = 640, img.height = 960;
        img.rgba.resize(640 * 960 * 4);
        SDL_SetRenderTarget(renderer, target);
        SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, img.rgba.data(), 640 * 4);
        SDL_SetRenderTarget(renderer, nullptr);
        return img;
    }
    void finish() {
        uint8_t px[4];
        SDL_Rect r{320, 480, 1, 1};
        SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_RGBA32, px, 4);
        benchmark::DoNotOptimize(px);
    }
    ~BareBase() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

/// One call a quad, blended, linear, into the window.
struct NaiveReplay : BareBase {
    bool open(const Recording& r, std::string& err) { return openBase(r, err); }
    void draw(const std::vector<Quad>& quads) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        static const int kIndices[6] = {0, 1, 2, 0, 2, 3};
        for (const Quad& q : quads) {
            SDL_Texture* t = q.texture >= 0 ? textures[std::size_t(q.texture)] : nullptr;
            SDL_BlendMode mode = q.blend == BlendMode::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
            if (t)
                SDL_SetTextureBlendMode(t, mode);
            else
                SDL_SetRenderDrawBlendMode(renderer, mode);
            SDL_Vertex v[4];
            corners(q, v);
            SDL_RenderGeometry(renderer, t, v, 4, kIndices, 6);
        }
    }
    Image read() { return readFrom(nullptr); }
};

/// The game's choices, written plainly: culling, unblended opaque quads, nearest 1:1 texels,
/// batches, a design-size target.
struct TunedReplay : BareBase {
    SDL_Texture* target = nullptr;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    std::vector<uint64_t> planned;     // per texture: the frame its scale mode was worked out for
    std::vector<char> nearest, scale;  // per texture: nearest this frame; the mode set (1 nearest)
    uint64_t frameNumber = 0;

    bool open(const Recording& r, std::string& err) {
        if (!openBase(r, err)) return false;
        target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 640, 960);
        if (!target) return err = SDL_GetError(), false;
        SDL_SetTextureBlendMode(target, SDL_BLENDMODE_NONE);
        planned.assign(textures.size(), 0);
        nearest.assign(textures.size(), 0);
        scale.assign(textures.size(), 0);
        return true;
    }
    bool shows(const Quad& q) const {
        if (q.color.a == 0 || q.width == 0 || q.height == 0) return false;
        if (q.texture >= 0 && infos[std::size_t(q.texture)].opacity == TextureOpacity::Transparent) return false;
        const AffineTransform& m = q.transform;
        if (m.a * m.d - m.b * m.c == 0) return false;
        float minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
        for (Vec2 c : {Vec2(0, 0), Vec2(q.width, 0), Vec2(q.width, q.height), Vec2(0, q.height)}) {
            Vec2 p = m.apply(c);
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
        return !(maxX <= 0 || minX >= 640 || maxY <= 0 || minY >= 960);
    }
    bool exact(const Quad& q) const {
        auto whole = [](float v) { return v == std::floor(v); };
        const AffineTransform& m = q.transform;
        const TextureInfo& t = infos[std::size_t(q.texture)];
        int tw = 0, th = 0;
        SDL_QueryTexture(textures[std::size_t(q.texture)], nullptr, nullptr, &tw, &th);
        return tw == t.width && th == t.height && m.a == 1 && m.d == 1 && m.b == 0 && m.c == 0 && whole(m.tx) &&
               whole(m.ty) && whole(q.width) && whole(q.height) && q.uv.size.width == q.width &&
               q.uv.size.height == q.height && whole(q.uv.origin.x) && whole(q.uv.origin.y);
    }
    void draw(const std::vector<Quad>& quads) {
        ++frameNumber;
        struct Planned {
            const Quad* quad;
            SDL_BlendMode blend;
        };
        std::vector<Planned> plan;
        for (const Quad& q : quads) {
            if (!shows(q)) continue;
            SDL_BlendMode blend = q.blend == BlendMode::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
            if (q.texture >= 0) {
                std::size_t t = std::size_t(q.texture);
                if (q.blend == BlendMode::Alpha && q.color.a == 255 && infos[t].opacity == TextureOpacity::Opaque)
                    blend = SDL_BLENDMODE_NONE;
                if (planned[t] != frameNumber) planned[t] = frameNumber, nearest[t] = 1;
                nearest[t] = nearest[t] && exact(q);
            }
            plan.push_back({&q, blend});
        }
        // SDL sets scale modes at once, outside its queue: all of them before the first draw.
        for (const Planned& p : plan)
            if (std::size_t t = std::size_t(p.quad->texture); p.quad->texture >= 0 && scale[t] != nearest[t]) {
                SDL_SetTextureScaleMode(textures[t], nearest[t] ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
                scale[t] = nearest[t];
            }
        SDL_SetRenderTarget(renderer, target);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_Texture* batch = nullptr;
        SDL_BlendMode batchBlend = SDL_BLENDMODE_BLEND;
        auto flush = [&] {
            if (indices.empty()) return;
            if (batch)
                SDL_SetTextureBlendMode(batch, batchBlend);
            else
                SDL_SetRenderDrawBlendMode(renderer, batchBlend);
            SDL_RenderGeometry(renderer, batch, vertices.data(), int(vertices.size()), indices.data(),
                               int(indices.size()));
            vertices.clear();
            indices.clear();
        };
        for (const Planned& p : plan) {
            SDL_Texture* t = p.quad->texture >= 0 ? textures[std::size_t(p.quad->texture)] : nullptr;
            if (t != batch || p.blend != batchBlend) {
                flush();
                batch = t;
                batchBlend = p.blend;
            }
            SDL_Vertex v[4];
            corners(*p.quad, v);
            int base = int(vertices.size());
            vertices.insert(vertices.end(), v, v + 4);
            for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(base + i);
        }
        flush();
        SDL_SetRenderTarget(renderer, nullptr);
    }
    Image read() { return readFrom(target); }
};

// --- the cases ----------------------------------------------------------------------------------

int rounds() {
    const char* r = std::getenv("BENCH_ROUNDS");
    int n = r ? std::atoi(r) : 5;
    return std::clamp(n, 1, 50);
}

template <class R>
Cost replayOnce(const Recording& rec, const std::vector<std::size_t>& order, Image* last, std::string& err) {
    R r;
    if (!r.open(rec, err)) return {};
    r.draw(everyTexture(rec));  // every texture uploaded outside the timing
    r.present();
    r.finish();
    Cost c = measure([&] {
        for (std::size_t k = 0; k + 1 < order.size(); ++k) {
            r.draw(rec.frames[order[k]]);
            r.present();
        }
        r.draw(rec.frames[order.back()]);
        r.finish();
    });
    // The last frame, read where it was drawn before present (outside the timing), then shown.
    if (last) *last = r.read();
    r.present();
    return c;
}

void replay(benchmark::State& state, const std::string& screen, bool busiest) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const Recording& rec = recording();
    std::vector<std::size_t> order = framesOf(rec, screen, busiest);
    if (order.empty()) {
        state.SkipWithError("the playthrough recorded no frames of this screen");
        return;
    }
    std::vector<double> gameCpu, gameWall, tunedCpu, tunedWall, naiveCpu, naiveWall;
    bool sameTuned = true, sameNaive = true;
    std::string err;
    for (auto _ : state) {
        for (int round = 0; round < rounds(); ++round) {
            Image g, t, n;
            Cost game = replayOnce<GameReplay>(rec, order, &g, err);
            Cost tuned = replayOnce<TunedReplay>(rec, order, &t, err);
            Cost naive = replayOnce<NaiveReplay>(rec, order, &n, err);
            if (!err.empty()) {
                state.SkipWithError(err.c_str());
                return;
            }
            sameTuned = sameTuned && g.rgba == t.rgba;
            sameNaive = sameNaive && g.rgba == n.rgba;
            gameCpu.push_back(game.cpuMs), gameWall.push_back(game.wallMs);
            tunedCpu.push_back(tuned.cpuMs), tunedWall.push_back(tuned.wallMs);
            naiveCpu.push_back(naive.cpuMs), naiveWall.push_back(naive.wallMs);
        }
    }
    double frames = double(order.size());
    state.counters["frames"] = frames;
    double draws = 0;
    for (std::size_t i : order) draws += double(rec.frames[i].size());
    state.counters["draws_per_frame"] = draws / frames;
    state.counters["game_cpu_ms_per_frame"] = median(gameCpu) / frames;
    state.counters["tuned_cpu_ms_per_frame"] = median(tunedCpu) / frames;
    state.counters["naive_cpu_ms_per_frame"] = median(naiveCpu) / frames;
    state.counters["game_wall_ms_per_frame"] = median(gameWall) / frames;
    state.counters["cpu_game_tuned"] = median(gameCpu) / median(tunedCpu);
    state.counters["wall_game_tuned"] = median(gameWall) / median(tunedWall);
    state.counters["cpu_game_naive"] = median(gameCpu) / median(naiveCpu);
    state.counters["wall_game_naive"] = median(gameWall) / median(naiveWall);
    state.counters["same_picture_tuned"] = sameTuned ? 1 : 0;
    state.counters["same_picture_naive"] = sameNaive ? 1 : 0;
}

// A QA capture of the busiest frame (read back, PNG encoding, write and flush to disk) and the PNG
// encoding alone, each the median of 20.
void BM_CaptureBusiestFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const Recording& rec = recording();
    GameReplay r;
    std::string err;
    if (!r.open(rec, err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    r.draw(rec.frames[rec.busiest]);
    r.present();
    fs::path file = fs::temp_directory_path() / ("tuftwick_bench_capture_" + std::to_string(getpid()) + ".png");
    Image img = r.read();
    std::vector<double> capture, encode;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            capture.push_back(measure([&] { captureFrameTo(file.string()); }).wallMs);
            encode.push_back(measure([&] { savePng(img, file.string()); }).wallMs);
        }
    }
    state.counters["capture_ms"] = median(capture);
    state.counters["save_png_ms"] = median(encode);
    state.counters["png_bytes"] = double(fs::file_size(file));
    std::error_code ec;
    fs::remove(file, ec);
}

// How large each texture is drawn over the whole game, at the most (texels per design pixel along
// the texture's longer-drawn axis): the art that could be made smaller. Lists on stderr each texture
// of 64 KiB or more (decoded) never drawn above 0.5x, and counts them and their bytes.
void BM_DrawnScale(benchmark::State& state) {
    const Recording& rec = recording();
    std::vector<double> most(rec.paths.size(), 0);
    for (const auto& frame : rec.frames)
        for (const Quad& q : frame) {
            if (q.texture < 0 || q.uv.size.width == 0 || q.uv.size.height == 0 || q.color.a == 0) continue;
            const AffineTransform& m = q.transform;
            double sx = std::hypot(m.a, m.b) * q.width / std::fabs(q.uv.size.width);
            double sy = std::hypot(m.c, m.d) * q.height / std::fabs(q.uv.size.height);
            double& best = most[std::size_t(q.texture)];
            best = std::max(best, std::max(sx, sy));
        }
    double count = 0, bytes = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < most.size(); ++i) {
            TextureInfo t = infoOf(rec.paths[i]);
            int pw = 0, ph = 0;
            TextureOpacity ignored;
            double b = double(t.width) * t.height * 4;
            if (most[i] > 0.5 || b < 65536 || !TextureCache::readPngInfo(rec.paths[i], pw, ph, ignored)) continue;
            std::fprintf(stderr, "drawn at %.3fx at most: %dx%d, %s\n", most[i], t.width, t.height,
                         fs::path(rec.paths[i]).lexically_relative(TUFTWICK_ASSETS_DIR).c_str());
            ++count;
            bytes += b;
        }
    }
    state.counters["textures_at_half_or_less"] = count;
    state.counters["their_mib_at_placed_size"] = bytes / 1048576.0;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The game's screens, in the order of play, each a case of its own.
    desktopHooks(TUFTWICK_ASSETS_DIR);
    benchmark::RegisterBenchmark("BM_DrawnScale", BM_DrawnScale)->Iterations(1);
    benchmark::RegisterBenchmark("BM_CaptureBusiestFrame", BM_CaptureBusiestFrame)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    for (const std::string& name : qa::SceneRegistry::names())
        benchmark::RegisterBenchmark(("BM_Replay/" + name).c_str(),
                                     [name](benchmark::State& s) { replay(s, name, false); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    benchmark::RegisterBenchmark("BM_Replay/WholeGame", [](benchmark::State& s) { replay(s, "", false); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_Replay/BusiestFrame", [](benchmark::State& s) { replay(s, "", true); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
