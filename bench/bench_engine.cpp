// Engine core costs without a renderer.
//
// FrameWithActionNodes: one Director::mainLoop (main-thread queue, scheduler, actions, scene
// boundary, autorelease drain, draw list) with N sprites under a running scene, each running
// repeatForever(sequence(moveBy, fadeTo, delayTime)). One iteration is one frame.
// TouchThroughListeners: one touch (began, moved, ended) through N scene-graph listeners on N
// nodes, none swallowing, every one claiming (the worst case: all of them hear every phase).
// Report the median: --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <engine/actions/Actions.h>
#include <engine/backend/sdl/Renderer.h>
#include <engine/events/EventDispatcher.h>
#include <engine/scene/Director.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Sprite.h>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

using namespace engine;
namespace fs = std::filesystem;

namespace {

std::string writeTexture() {
    fs::path dir = fs::temp_directory_path() / ("tuftwick_bench_engine_" + std::to_string(getpid()));
    fs::create_directories(dir);
    Image img;
    img.width = img.height = 32;
    img.rgba.assign(32 * 32 * 4, 255);
    std::string path = (dir / "dot.png").string();
    savePng(img, path);
    return path;
}

void FrameWithActionNodes(benchmark::State& state) {
    Director::reset();
    Director* d = Director::getInstance();
    d->setAnimationInterval(1.0 / 30);
    std::string texture = writeTexture();
    Scene* scene = Scene::create();
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) {
        Sprite* s = Sprite::create(texture);
        s->setPosition(float(i % 40) * 16, float(i / 40) * 30);
        scene->addChild(s);
        // Staggered lengths so rounds end on different frames, as in a busy screen.
        float t = 0.2f + 0.01f * float(i % 17);
        uint8_t opacity = uint8_t(100 + i % 100);
        s->runAction(repeatForever(sequence({moveBy(t, Vec2(5, 3)), fadeTo(t, opacity), delayTime(t)})));
    }
    d->runWithScene(scene);
    d->mainLoop();
    for (auto _ : state) {
        d->mainLoop();
        benchmark::DoNotOptimize(d->getDrawList().commands().size());
    }
    state.counters["draw_commands"] = double(d->getDrawList().commands().size());
    Director::reset();
    fs::remove_all(fs::path(texture).parent_path());
}
BENCHMARK(FrameWithActionNodes)->Arg(1000)->Unit(benchmark::kMicrosecond);

void TouchThroughListeners(benchmark::State& state) {
    Director::reset();
    Director* d = Director::getInstance();
    Scene* scene = Scene::create();
    const int n = int(state.range(0));
    long heard = 0;
    for (int i = 0; i < n; ++i) {
        Node* node = Node::create();
        node->setContentSize(Size(40, 40));
        node->setPosition(float(i % 10) * 60, float(i / 10) * 90);
        // A few levels of nesting and mixed z, so the priority sort has real work.
        Node* parent =
            i % 3 == 0 || scene->getChildren().empty() ? static_cast<Node*>(scene) : scene->getChildren().back();
        parent->addChild(node, i % 5 - 2);
        auto* l = EventListenerTouchOneByOne::create();
        l->onTouchBegan = [&heard](Touch*) {
            ++heard;
            return true;
        };
        l->onTouchMoved = [&heard](Touch*) { ++heard; };
        l->onTouchEnded = [&heard](Touch*) { ++heard; };
        d->getEventDispatcher()->addListener(l, node);
    }
    d->runWithScene(scene);
    d->mainLoop();
    EventDispatcher* ev = d->getEventDispatcher();
    RefPtr<Touch> t(new Touch(0, Vec2(320, 480), Vec2(320, 480), Vec2(320, 480)));
    t->release();
    for (auto _ : state) {
        ev->dispatchTouch(TouchPhase::Began, t.get());
        ev->dispatchTouch(TouchPhase::Moved, t.get());
        ev->dispatchTouch(TouchPhase::Ended, t.get());
    }
    if (heard != long(state.iterations()) * 3 * n) state.SkipWithError("not every listener heard every phase");
    Director::reset();
}
BENCHMARK(TouchThroughListeners)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
