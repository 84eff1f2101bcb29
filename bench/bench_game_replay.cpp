// The renderer against a bare SDL2 loop on the same draw lists, in one run.
//
// The face spa playthrough (tests/qa/facespa.qa, headless) is played once through the real binary's
// main runner with a Director render hook that records every frame's draw list. Then the recording is
// replayed twice, alternating, for a few rounds:
// - game: the engine's Renderer (renderFrame + present), exactly as the run loop calls it;
// - bare: the smallest SDL2 program that draws the same quads: one SDL_RenderGeometry call a quad,
//   alpha or additive blending, linear filtering, straight into the window, present and a GL flush.
// Both end with a one-pixel read so the GPU (llvmpipe) has finished. Times are the process's CPU time
// (every llvmpipe thread counted) and wall time; the counters are medians over the rounds and the
// ratio game / bare of those medians. `same_picture` is 1 when both left the same pixels of the last
// frame. Two cases: the busiest frame of the playthrough (the shower spraying) repeated, and the
// whole playthrough in order. Beside them, the cost of a QA capture of the busiest frame.
//
// Run: SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy build/release/bench/bench_game_replay
#include "app/DesktopEntry.h"

#include <engine/backend/sdl/Renderer.h>
#include <engine/platform/Capture.h>
#include <engine/qa/Main.h>
#include <engine/scene/Director.h>
#include <engine/scene/DrawList.h>
#include <engine/scene/GLView.h>
#include <engine/scene/Texture.h>

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
    std::size_t busiest = 0;
};

const Recording& recording() {
    static Recording rec = [] {
        Recording r;
        std::map<std::string, int> index;
        fs::path work = fs::temp_directory_path() / ("tuftwick_bench_replay_" + std::to_string(getpid()));
        fs::create_directories(work);
        fs::path back = fs::current_path();
        fs::current_path(work);  // the script's captures land here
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
        });
        std::string data = (work / "data").string();
        std::string script = std::string(TUFTWICK_SOURCE_DIR) + "/tests/qa/facespa.qa";
        const char* argv[] = {"tuftwick", "--headless",       "--scene",    "GamePlaySceneFaceSpa",
                              "--script", script.c_str(),     "--data-dir", data.c_str(),
                              "--assets", TUFTWICK_ASSETS_DIR};
        qa::runMain(int(std::size(argv)), const_cast<char**>(argv), desktopHooks(TUFTWICK_ASSETS_DIR));
        Director::getInstance()->setRenderHook(nullptr);
        fs::current_path(back);
        std::error_code ec;
        fs::remove_all(work, ec);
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

/// Which frames a case replays, in order.
std::vector<std::size_t> framesOf(const Recording& r, bool busiest) {
    std::vector<std::size_t> order;
    if (busiest)
        order.assign(300, r.busiest);
    else
        for (std::size_t i = 0; i < r.frames.size(); ++i) order.push_back(i);
    return order;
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
    void frame(const std::vector<Quad>& quads) {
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
        renderer.present();
    }
    Image read() {
        Image img;
        renderer.readWindow(img);
        return img;
    }
    void finish() { benchmark::DoNotOptimize(renderer.readWindowPixel(320, 480)); }
    ~GameReplay() {
        cache.removeAllTextures();
        renderer.close();
        Director::reset();
    }
};

// --- the bare SDL2 loop -------------------------------------------------------------------------

struct BareReplay {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::vector<SDL_Texture*> textures;
    void (*glFlush)() = nullptr;

    bool open(const Recording& r, std::string& err) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return err = SDL_GetError(), false;
        window = SDL_CreateWindow("bare", 0, 0, 640, 960, SDL_WINDOW_HIDDEN);
        renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
        if (!renderer) return err = SDL_GetError(), false;
        glFlush = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFlush"));
        for (const std::string& p : r.paths) {
            SDL_Texture* t = IMG_LoadTexture(renderer, p.c_str());
            if (!t) return err = IMG_GetError(), false;
            textures.push_back(t);
        }
        return true;
    }
    void frame(const std::vector<Quad>& quads) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        static const int kIndices[6] = {0, 1, 2, 0, 2, 3};
        for (const Quad& q : quads) {
            SDL_Texture* t = q.texture >= 0 ? textures[std::size_t(q.texture)] : nullptr;
            float u0 = 0, u1 = 0, v0 = 0, v1 = 0;
            if (t) {
                int w = 1, h = 1;
                SDL_QueryTexture(t, nullptr, nullptr, &w, &h);
                u0 = q.uv.origin.x / float(w), u1 = (q.uv.origin.x + q.uv.size.width) / float(w);
                v0 = q.uv.origin.y / float(h), v1 = (q.uv.origin.y + q.uv.size.height) / float(h);
            }
            SDL_BlendMode mode = q.blend == BlendMode::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
            if (t)
                SDL_SetTextureBlendMode(t, mode);
            else
                SDL_SetRenderDrawBlendMode(renderer, mode);
            const Vec2 corners[4] = {{0, 0}, {q.width, 0}, {q.width, q.height}, {0, q.height}};
            const SDL_FPoint uvs[4] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
            SDL_Vertex v[4];
            for (int i = 0; i < 4; ++i) {
                Vec2 p = q.transform.apply(corners[i]);
                v[i] = SDL_Vertex{{p.x, 960 - p.y}, {q.color.r, q.color.g, q.color.b, q.color.a}, uvs[i]};
            }
            SDL_RenderGeometry(renderer, t, v, 4, kIndices, 6);
        }
        SDL_RenderPresent(renderer);
        if (glFlush) glFlush();
    }
    Image read() {
        Image img;
        img.width = 640, img.height = 960;
        img.rgba.resize(640 * 960 * 4);
        SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, img.rgba.data(), 640 * 4);
        return img;
    }
    void finish() {
        uint8_t px[4];
        SDL_Rect r{320, 480, 1, 1};
        SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_RGBA32, px, 4);
        benchmark::DoNotOptimize(px);
    }
    ~BareReplay() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

template <class R>
Cost replayOnce(const Recording& rec, const std::vector<std::size_t>& order, Image* last, std::string& err) {
    R r;
    if (!r.open(rec, err)) return {};
    r.frame(rec.frames[order.front()]);  // textures uploaded outside the timing
    r.finish();
    Cost c = measure([&] {
        for (std::size_t i : order) r.frame(rec.frames[i]);
        r.finish();
    });
    if (last) *last = r.read();
    return c;
}

void replay(benchmark::State& state, bool busiest) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const Recording& rec = recording();
    if (rec.frames.empty()) {
        state.SkipWithError("the playthrough recorded no frames");
        return;
    }
    std::vector<std::size_t> order = framesOf(rec, busiest);
    std::vector<double> gameCpu, gameWall, bareCpu, bareWall;
    bool same = true;
    std::string err;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            Image g, b;
            Cost game = replayOnce<GameReplay>(rec, order, &g, err);
            Cost bare = replayOnce<BareReplay>(rec, order, &b, err);
            if (!err.empty()) {
                state.SkipWithError(err.c_str());
                return;
            }
            same = same && g.rgba == b.rgba;
            gameCpu.push_back(game.cpuMs), gameWall.push_back(game.wallMs);
            bareCpu.push_back(bare.cpuMs), bareWall.push_back(bare.wallMs);
        }
    }
    double frames = double(order.size());
    state.counters["frames"] = frames;
    double draws = 0;
    for (std::size_t i : order) draws += double(rec.frames[i].size());
    state.counters["draws_per_frame"] = draws / frames;
    state.counters["game_cpu_ms_per_frame"] = median(gameCpu) / frames;
    state.counters["bare_cpu_ms_per_frame"] = median(bareCpu) / frames;
    state.counters["game_wall_ms_per_frame"] = median(gameWall) / frames;
    state.counters["bare_wall_ms_per_frame"] = median(bareWall) / frames;
    state.counters["cpu_ratio"] = median(gameCpu) / median(bareCpu);
    state.counters["wall_ratio"] = median(gameWall) / median(bareWall);
    state.counters["same_picture"] = same ? 1 : 0;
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
    r.frame(rec.frames[rec.busiest]);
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

void BM_ReplayBusiestFrame(benchmark::State& state) { replay(state, true); }
void BM_ReplayPlaythrough(benchmark::State& state) { replay(state, false); }

}  // namespace

BENCHMARK(BM_CaptureBusiestFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ReplayBusiestFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ReplayPlaythrough)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
