// The mini-games measured headless at 640 x 960 on the built assets, each benchmark once per game:
// - scene build: the spa's createScene plus the frame that enters it (layouts, timelines,
//   particles, the exit popup, the loading overlay), without drawing;
// - first frame: the same plus the first rendered frame (every texture loaded from its PNG);
// - frame: a steady frame while the shower is held and sprays (particles live), Director step,
//   render, present and a one-pixel read so the GPU (llvmpipe) has finished;
// - rub frame (the trims): the same while the brush is rubbed over the lip or the beard (the
//   sparkle and the lather changing every frame).
// Each reports the median of its samples (median_ms). Run with SDL_VIDEODRIVER=offscreen.
#include "app/SearchPaths.h"
#include "minigames/GamePlaySceneBClean.h"
#include "minigames/GamePlaySceneBeardSpa.h"
#include "minigames/GamePlaySceneFaceSpa.h"
#include "minigames/GamePlaySceneMC.h"

#include <engine/backend/sdl/Renderer.h>
#include <engine/events/InputRouter.h>
#include <engine/platform/FileUtils.h>
#include <engine/platform/HostBridge.h>
#include <engine/platform/SettingsStore.h>
#include <engine/scene/Director.h>
#include <engine/scene/GLView.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Sprite.h>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

using namespace engine;
namespace fs = std::filesystem;

namespace {

struct World {
    fs::path dir = fs::temp_directory_path() / ("tuftwick_bench_spas_" + std::to_string(getpid()));
    World() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        fs::create_directories(dir);
        auto* files = FileUtils::getInstance();
        files->setAssetRoot(TUFTWICK_ASSETS_DIR);
        files->clearSearchPaths();
        for (const char* p : kAssetSearchPaths) files->addSearchPath(p);
        files->setWritablePath(dir.string());
        HostBridge::setInstance(std::make_unique<DesktopHostBridge>());
    }
    ~World() {
        Director::reset();
        SettingsStore::shutdown();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void reset() {
        Director::reset();
        Director* d = Director::getInstance();
        d->setOpenGLView(new GLView("bench"));
        d->setAnimationInterval(1.0f / 30);
    }
};

double median(std::vector<double>& v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

using Clock = std::chrono::steady_clock;

// The sprite each spa's shower washes (kept opaque so the washing, and the spray, never end).
Sprite* washedSprite(Node* spa, const char* name) { return dynamic_cast<Sprite*>(spa->findDescendant(name)); }
Sprite* washed(GamePlaySceneFaceSpa* spa) { return washedSprite(spa, "mask"); }
Sprite* washed(GamePlaySceneBeardSpa* spa) { return washedSprite(spa, "maskBreard_0"); }

bool openHeadless(Renderer& renderer, benchmark::State& state) {
    RendererOptions o;
    o.headless = true;
    std::string err;
    if (renderer.open(o, &err)) return true;
    state.SkipWithError(err.c_str());
    return false;
}
double ms(Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); }

// Builds and enters a new Spa scene per sample; with a renderer, also draws its first frame.
template <class Spa>
void measureBuild(benchmark::State& state, Renderer* renderer) {
    World w;
    std::vector<double> samples;
    for (auto _ : state) {
        w.reset();
        auto t0 = Clock::now();
        Director::getInstance()->runWithScene(Spa::createScene());
        Director::getInstance()->mainLoop();
        if (renderer) {
            renderer->renderFrame(&Director::getInstance()->getDrawList());
            benchmark::DoNotOptimize(renderer->readWindowPixel(320, 480));
            renderer->present();
        }
        samples.push_back(ms(t0));
    }
    state.counters["median_ms"] = median(samples);
    Director::reset();
}

template <class Spa>
void BM_SceneBuild(benchmark::State& state) {
    measureBuild<Spa>(state, nullptr);
}

template <class Spa>
void BM_FirstFrame(benchmark::State& state) {
    Renderer renderer;
    if (!openHeadless(renderer, state)) return;
    measureBuild<Spa>(state, &renderer);
    state.SetLabel(renderer.driverName());
    renderer.close();
}

// Renders frames while `work` moves the finger, one sample per frame.
void measureFrames(benchmark::State& state, Renderer& renderer, const std::function<void(int)>& work) {
    Director* d = Director::getInstance();
    std::vector<double> samples;
    int frame = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        work(frame++);
        d->mainLoop();
        renderer.renderFrame(&d->getDrawList());
        benchmark::DoNotOptimize(renderer.readWindowPixel(320, 480));
        renderer.present();
        samples.push_back(ms(t0));
    }
    state.counters["median_ms"] = median(samples);
    state.counters["draws"] = double(d->getDrawList().commands().size());
    state.SetLabel(renderer.driverName());
}

template <class Trim>
void BM_RubFrame(benchmark::State& state) {
    World w;
    Renderer renderer;
    if (!openHeadless(renderer, state)) return;
    w.reset();
    Director* d = Director::getInstance();
    Scene* scene = Trim::createScene();
    d->runWithScene(scene);
    d->mainLoop();
    auto* trim = dynamic_cast<Trim*>(scene->getChildren()[0]);
    for (int i = 0; i < 80; ++i) d->mainLoop();  // past the overlay
    // Straight to the cream: its tap arms the brush 1 s later; then the brush, held over the work zone.
    trim->toolReady.fill(false);
    trim->offerTool(TrimGame::kCream);
    Vec2 cream = trim->toolBtn[TrimGame::kCream]->getWorldBoundingBox().center();
    InputRouter::touchAtDesign(TouchPhase::Began, 0, cream);
    d->mainLoop();
    InputRouter::touchAtDesign(TouchPhase::Ended, 0, cream);
    for (int i = 0; i < 40; ++i) d->mainLoop();
    Node* brush = trim->findDescendant("brush");
    Node* brushFoam = brush->getChildByName("fulform");
    InputRouter::touchAtDesign(TouchPhase::Began, 0, brush->getWorldBoundingBox().center());
    if (trim->heldTool() != brush) {
        state.SkipWithError("the brush was not taken");
        Director::reset();
        renderer.close();
        return;
    }
    Vec2 zone = trim->workZone->getWorldBoundingBox().center();
    measureFrames(state, renderer, [&](int frame) {
        brushFoam->setOpacity(255);  // the rubbing never ends
        InputRouter::touchAtDesign(TouchPhase::Moved, 0, Vec2(zone.x - 40 + float(frame % 80), zone.y));
    });
    Director::reset();
    renderer.close();
}

template <class Spa>
void BM_ShowerFrame(benchmark::State& state) {
    World w;
    Renderer renderer;
    if (!openHeadless(renderer, state)) return;
    w.reset();
    Director* d = Director::getInstance();
    Scene* scene = Spa::createScene();
    d->runWithScene(scene);
    d->mainLoop();
    auto* spa = dynamic_cast<Spa*>(scene->getChildren()[0]);
    for (int i = 0; i < 80; ++i) d->mainLoop();  // past the overlay
    // Straight to the shower, held over the face: the busiest step (the spray runs).
    spa->toolReady.fill(false);
    washed(spa)->setOpacity(255);
    spa->offerTool(1);
    Vec2 shower = spa->toolBtn[1]->getWorldBoundingBox().center();
    InputRouter::touchAtDesign(TouchPhase::Began, 0, shower);
    for (int i = 0; i < 30; ++i) {
        InputRouter::touchAtDesign(TouchPhase::Moved, 0, Vec2(300 + float(i), shower.y));
        d->mainLoop();
    }
    renderer.renderFrame(&d->getDrawList());
    renderer.present();
    measureFrames(state, renderer, [&](int frame) {
        washed(spa)->setOpacity(255);  // the washing never ends: the spray keeps running
        InputRouter::touchAtDesign(TouchPhase::Moved, 0, Vec2(260 + float(frame % 120), shower.y));
    });
    Director::reset();
    renderer.close();
}

}  // namespace

BENCHMARK_TEMPLATE(BM_SceneBuild, GamePlaySceneFaceSpa)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
BENCHMARK_TEMPLATE(BM_SceneBuild, GamePlaySceneBeardSpa)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
BENCHMARK_TEMPLATE(BM_FirstFrame, GamePlaySceneFaceSpa)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK_TEMPLATE(BM_FirstFrame, GamePlaySceneBeardSpa)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK_TEMPLATE(BM_ShowerFrame, GamePlaySceneFaceSpa)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK_TEMPLATE(BM_ShowerFrame, GamePlaySceneBeardSpa)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

BENCHMARK_TEMPLATE(BM_SceneBuild, GamePlaySceneMC)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
BENCHMARK_TEMPLATE(BM_SceneBuild, GamePlaySceneBClean)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
BENCHMARK_TEMPLATE(BM_FirstFrame, GamePlaySceneMC)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK_TEMPLATE(BM_FirstFrame, GamePlaySceneBClean)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK_TEMPLATE(BM_RubFrame, GamePlaySceneMC)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK_TEMPLATE(BM_RubFrame, GamePlaySceneBClean)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

BENCHMARK_MAIN();
