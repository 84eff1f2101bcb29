// Headless frame cost at 640 x 960: a full-screen background, 30 rotated sprites and 100 small
// additive quads (a particle burst). One iteration is one frame: Director step (draw list),
// render into the design frame, stretch, present, and a one-pixel read that waits for the GPU
// (llvmpipe) to finish, so the time is the whole frame and not just the queueing.
// Reports the median frame time (frame_median_ms) beside the mean. Run with
// SDL_VIDEODRIVER=offscreen; the "software" variant forces SDL's software renderer.
#include <engine/backend/sdl/Renderer.h>
#include <engine/platform/FileUtils.h>
#include <engine/scene/Director.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Sprite.h>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Fills a w by h RGBA image, four bytes a pixel in row order. Red grows from half strength at the
// top to nearly full at the bottom, and blue does the same from left to right: r = 200 over 960
// rows runs from 100 to 199. With disc set, pixels outside the inscribed circle get alpha 0 but
// keep their colour.
Image makeImage(int w, int h, bool disc, uint8_t r, uint8_t g, uint8_t b) {
    Image img;
    img.width = w;
    img.height = h;
    img.rgba.resize(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &img.rgba[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            float dx = (x + 0.5f) / w - 0.5f, dy = (y + 0.5f) / h - 0.5f;
            // Coordinates are taken at pixel centres and scaled to -0.5..0.5, so 0.25 is the
            // squared radius. In a 16 x 16 disc the corner has dx = dy = -0.46875, a sum of about
            // 0.44, and is transparent.
            bool inside = !disc || dx * dx + dy * dy < 0.25f;
            p[0] = uint8_t(r * (0.5f + 0.5f * float(y) / float(h)));
            p[1] = g;
            p[2] = uint8_t(b * (0.5f + 0.5f * float(x) / float(w)));
            p[3] = inside ? 255 : 0;
        }
    return img;
}

// Writes the three PNGs that frameCost loads by name and returns their folder, which the caller
// removes. The process id in the name keeps concurrent runs apart.
fs::path writeFixtures() {
    fs::path dir = fs::temp_directory_path() / ("tuftwick_bench_render_" + std::to_string(getpid()));
    fs::create_directories(dir);
    savePng(makeImage(640, 960, false, 200, 180, 255), (dir / "background.png").string());
    savePng(makeImage(128, 128, true, 255, 120, 40), (dir / "tool.png").string());
    savePng(makeImage(16, 16, true, 255, 255, 200), (dir / "spark.png").string());
    return dir;
}

// The benchmark library may call this several times with growing iteration counts until the
// minimum time is met, so each call builds its own files, renderer and scene. Only the state loop
// is timed.
void frameCost(benchmark::State& state, bool software) {
    fs::path dir = writeFixtures();
    // SDL reads this variable when it creates a renderer, so it is settled before open. Clearing
    // it in the other case stops a choice made by an earlier software run from carrying over.
    if (software)
        setenv("SDL_RENDER_DRIVER", "software", 1);
    else
        unsetenv("SDL_RENDER_DRIVER");
    FileUtils::getInstance()->setAssetRoot(dir.string());
    Renderer renderer;
    RendererOptions o;
    o.headless = true;
    std::string err;
    if (!renderer.open(o, &err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    state.SetLabel(renderer.driverName());

    Director* d = Director::getInstance();
    d->setAnimationInterval(1.0 / 30);
    Scene* scene = Scene::create();
    Sprite* bg = Sprite::create("background.png");
    bg->setPosition(320, 480);
    scene->addChild(bg);
    std::vector<Sprite*> tools;
    for (int i = 0; i < 30; ++i) {
        Sprite* s = Sprite::create("tool.png");
        // Five columns by six rows: i = 7 is column 2, row 1, at (320, 240), and i = 29 lands at
        // (580, 800).
        s->setPosition(60.0f + float(i % 5) * 130.0f, 100.0f + float(i / 5) * 140.0f);
        s->setRotation(float(i) * 12.0f);
        s->setScale(0.6f + 0.02f * float(i));
        scene->addChild(s);
        tools.push_back(s);
    }
    std::vector<Sprite*> sparks;
    for (int i = 0; i < 100; ++i) {
        Sprite* s = Sprite::create("spark.png");
        s->setBlendMode(BlendMode::Additive);
        // Opacity runs from 80 to 179, within a byte.
        s->setOpacity(uint8_t(80 + i));
        s->setScale(0.5f + 0.01f * float(i));
        scene->addChild(s);
        sparks.push_back(s);
    }
    d->runWithScene(scene);
    d->mainLoop();
    renderer.renderFrame(&d->getDrawList());  // uploads the textures outside the timing
    renderer.present();

    std::vector<double> samples;
    int frame = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        ++frame;
        // Angles are computed from the frame number, not accumulated: each tool turns 3 degrees a
        // frame and stays 12 degrees ahead of the one before it.
        for (std::size_t i = 0; i < tools.size(); ++i) tools[i]->setRotation(float(frame * 3 + int(i) * 12));
        for (std::size_t i = 0; i < sparks.size(); ++i) {
            // Each spark circles the centre on its own ellipse. The widest, i = 99, reaches 199
            // across and 298 up or down, so every spark's centre stays within the 640 x 960 frame
            // and is drawn.
            float a = float(frame) * 0.05f + float(i) * 0.37f;
            sparks[i]->setPosition(320 + std::cos(a) * (100 + float(i)), 480 + std::sin(a) * (100 + float(i) * 2));
        }
        d->mainLoop();
        renderer.renderFrame(&d->getDrawList());
        benchmark::DoNotOptimize(renderer.readWindowPixel(320, 480));
        renderer.present();
        samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    if (!samples.empty()) {
        // Partial sorting is enough to put the middle sample in place. With an even count this
        // takes the upper of the two middle values: index 2 of 4.
        std::nth_element(samples.begin(), samples.begin() + long(samples.size() / 2), samples.end());
        state.counters["frame_median_ms"] = samples[samples.size() / 2];
    }
    // Counts the commands of the last frame's draw list, so it is read before the Director is
    // reset.
    state.counters["draws"] = double(d->getDrawList().commands().size());
    Director::reset();
    renderer.close();
    std::error_code ec;
    fs::remove_all(dir, ec);
}

void BM_HeadlessFrame(benchmark::State& state) { frameCost(state, false); }
void BM_HeadlessFrameSoftware(benchmark::State& state) { frameCost(state, true); }

}  // namespace

// Wall-clock time is used because work done on other threads, as llvmpipe does, would not show in
// the main thread's CPU time.
BENCHMARK(BM_HeadlessFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_HeadlessFrameSoftware)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
