// Layout load times: the sample room (with its nested layout, a particle node and a button) and a
// generated 1,000-node layout (9 groups x 10 rows x 10 sprites, every sprite an image), each read
// from its file, verified and built into a node tree; also creating a timeline and one timeline
// frame of the sample. Run from the build tree (the assets are found beside the bench folder, or
// in $TUFTWICK_ASSETS); the medians of 15 repetitions are reported.
#include "app/SearchPaths.h"

#include <engine/layout/ActionTimeline.h>
#include <engine/layout/LayoutLoader.h>
#include <engine/platform/FileUtils.h>
#include <engine/scene/Director.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Node.h>

#include <benchmark/benchmark.h>
#include <flatbuffers/idl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

using namespace engine;
namespace fs = std::filesystem;

namespace {

fs::path assetDir() {
    if (const char* env = std::getenv("TUFTWICK_ASSETS")) return env;
    return fs::canonical("/proc/self/exe").parent_path().parent_path() / "assets";
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The generated layout, compiled with the real schema (found from this source file).
fs::path generatedLayout() {
    static fs::path file = [] {
        fs::path schemaPath = fs::path(__FILE__).parent_path().parent_path() / "engine/schema/layout.fbs";
        std::string schema = readAll(schemaPath);
        std::string json = "{ root: { name: \"big\", size: { width: 640, height: 960 }, children: [";
        int nodes = 1;
        const char* images[] = {"sample/sampleStar.png", "sample/sampleEyeOpen.png", "sample/sampleButton.png"};
        for (int g = 0; g < 9; ++g) {
            json += std::string(g ? "," : "") + "{ name: \"group" + std::to_string(g) +
                    "\", position: { x: " + std::to_string(g * 60) + ", y: 40 }, children: [";
            ++nodes;
            for (int r = 0; r < 10; ++r) {
                json += std::string(r ? "," : "") + "{ name: \"row" + std::to_string(r) +
                        "\", position: { x: 0, y: " + std::to_string(r * 80) + " }, children: [";
                ++nodes;
                for (int s = 0; s < 10; ++s) {
                    json += std::string(s ? "," : "") + "{ name: \"s" + std::to_string(s) +
                            "\", kind: \"Sprite\", image: \"" + images[(g + r + s) % 3] +
                            "\", position: { x: " + std::to_string(s * 6) +
                            ", y: 0 }, rotation: " + std::to_string(s * 9) +
                            ", opacity: 200, local_z: " + std::to_string(s % 3) + " }";
                    ++nodes;
                }
                json += "] }";
            }
            json += "] }";
        }
        json += "] } }";
        if (nodes != 1000) throw std::logic_error("the generated layout should hold 1000 nodes");
        flatbuffers::Parser parser;
        if (!parser.Parse(schema.c_str()) || !parser.Parse(json.c_str()))
            throw std::runtime_error("generated layout: " + parser.error_);
        fs::path out = fs::temp_directory_path() / ("tuftwick-bench-layout-" + std::to_string(::getpid()) + ".csb");
        std::ofstream(out, std::ios::binary)
            .write(reinterpret_cast<const char*>(parser.builder_.GetBufferPointer()), parser.builder_.GetSize());
        return out;
    }();
    return file;
}

void setUp() {
    FileUtils* fu = FileUtils::getInstance();
    fu->setAssetRoot(assetDir().string());
    fu->clearSearchPaths();
    for (const char* d : kAssetSearchPaths) fu->addSearchPath(d);
}

std::size_t countNodes(const Node* n) {
    std::size_t c = 1;
    for (const Node* k : n->getChildren()) c += countNodes(k);
    return c;
}

void loadLayout(benchmark::State& state, const std::string& file) {
    setUp();
    std::size_t nodes = 0;
    for (auto _ : state) {
        Node* n = LayoutLoader::createNode(file);
        if (!n) {
            state.SkipWithError(("cannot load " + file).c_str());
            return;
        }
        benchmark::DoNotOptimize(n);
        if (!nodes) nodes = countNodes(n);
        AutoreleasePool::drain();  // the tree is freed as at the end of a frame
    }
    state.counters["nodes"] = double(nodes);
}

void BM_LoadSampleRoom(benchmark::State& state) { loadLayout(state, "sample/sampleRoom.csb"); }

void BM_LoadGenerated1000Nodes(benchmark::State& state) { loadLayout(state, generatedLayout().string()); }

void BM_CreateSampleTimeline(benchmark::State& state) {
    setUp();
    for (auto _ : state) {
        ActionTimeline* t = LayoutLoader::createTimeline("sample/sampleRoom.csb");
        benchmark::DoNotOptimize(t);
        AutoreleasePool::drain();
    }
}

// One game frame (1/30 s) of the sample's looped "nod" animation: 6 tracks evaluated and applied.
void BM_SampleTimelineFrame(benchmark::State& state) {
    setUp();
    Director* d = Director::getInstance();
    d->setAnimationInterval(1.0 / 30);
    Scene* scene = Scene::create();
    Node* room = LayoutLoader::createNode("sample/sampleRoom.csb");
    ActionTimeline* tl = LayoutLoader::createTimeline("sample/sampleRoom.csb");
    if (!room || !tl) {
        state.SkipWithError("cannot load sample/sampleRoom.csb");
        return;
    }
    scene->addChild(room);
    room->runAction(tl);
    tl->play("nod", true);
    tl->retain();
    for (auto _ : state) tl->step(float(1.0 / 30));
    tl->release();
    Director::reset();
}

}  // namespace

BENCHMARK(BM_LoadSampleRoom)->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_LoadGenerated1000Nodes)->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_CreateSampleTimeline)->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_SampleTimelineFrame)->Unit(benchmark::kNanosecond)->Repetitions(15)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove(generatedLayout(), ec);
    return 0;
}
