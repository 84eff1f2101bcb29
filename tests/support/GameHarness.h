// A headless game world for tests in this process: assets from the build, a fresh writable
// directory (settings store, captures), the trace into a file the test reads back, the desktop host
// bridge, and helpers to step frames and touch the screen at design points.
#pragma once

#include "app/SearchPaths.h"

#include <engine/base/Trace.h>
#include <engine/events/InputRouter.h>
#include <engine/fx/ParticleSystem.h>
#include <engine/platform/FileUtils.h>
#include <engine/platform/HostBridge.h>
#include <engine/platform/SettingsStore.h>
#include <engine/scene/Director.h>
#include <engine/scene/GLView.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/Texture.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace harness {

class GameWorld : public ::testing::Test {
public:
    void SetUp() override {
        namespace fs = std::filesystem;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Parameterised tests' names hold '/': one folder each, none left behind above it.
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dir_ = fs::temp_directory_path() / ("tuftwick-" + name + "-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        engine::Director::reset();
        auto* files = engine::FileUtils::getInstance();
        files->clearSearchPaths();
        files->setAssetRoot(TUFTWICK_ASSETS_DIR);
        for (const char* p : kAssetSearchPaths) files->addSearchPath(p);
        files->setWritablePath(dir_.string());
        engine::SettingsStore::shutdown();
        tracePath_ = (dir_ / "trace.jsonl").string();
        engine::Trace::open(tracePath_);
        auto host = std::make_unique<engine::DesktopHostBridge>();
        host_ = host.get();
        engine::HostBridge::setInstance(std::move(host));
        auto* director = engine::Director::getInstance();
        director->setOpenGLView(new engine::GLView("test"));
        director->setAnimationInterval(1.0f / 30);
    }

    void TearDown() override {
        engine::Director::reset();
        engine::Trace::close();
        engine::SettingsStore::shutdown();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    engine::SettingsStore* store() { return engine::SettingsStore::getInstance(); }
    /// Builds screen T's scene, runs it as the first scene and returns its layer (null, with a
    /// failure, when the scene does not hold exactly one layer of type T).
    template <class T>
    T* runScreen() {
        engine::Scene* s = T::createScene();
        EXPECT_NE(s, nullptr);
        if (!s || s->getChildren().size() != 1u) {
            ADD_FAILURE() << "the scene does not hold one layer";
            return nullptr;
        }
        T* layer = dynamic_cast<T*>(s->getChildren()[0]);
        EXPECT_NE(layer, nullptr);
        run(s);
        return layer;
    }
    /// Runs `scene` as the first scene and steps until it is entered.
    void run(engine::Scene* scene) {
        engine::Director::getInstance()->runWithScene(scene);
        frames(1);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine::Director::getInstance()->mainLoop();
    }
    void seconds(double s) { frames(int(s * 30 + 0.5)); }
    bool down(float x, float y) { return engine::InputRouter::touchAtDesign(engine::TouchPhase::Began, 0, {x, y}); }
    void move(float x, float y) { engine::InputRouter::touchAtDesign(engine::TouchPhase::Moved, 0, {x, y}); }
    void up(float x, float y) { engine::InputRouter::touchAtDesign(engine::TouchPhase::Ended, 0, {x, y}); }
    /// began, one frame, ended.
    bool tap(float x, float y) {
        bool claimed = down(x, y);
        frames(1);
        up(x, y);
        frames(1);
        return claimed;
    }
    engine::Scene* scene() { return engine::Director::getInstance()->getRunningScene(); }

    /// Every trace line written so far.
    std::vector<std::string> traceLines() {
        std::ifstream in(tracePath_);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    /// Trace lines that contain every one of `parts` (plain substrings such as "\"ev\":\"host\"").
    std::vector<std::string> traceWith(std::initializer_list<std::string> parts) {
        std::vector<std::string> out;
        for (const std::string& l : traceLines()) {
            bool all = true;
            for (const std::string& p : parts) all = all && l.find(p) != std::string::npos;
            if (all) out.push_back(l);
        }
        return out;
    }
    /// Drops what the trace holds so far (to look only at what follows).
    void clearTrace() {
        engine::Trace::close();
        engine::Trace::open(tracePath_);
    }

    // --- looking at the screen ----------------------------------------------------------------------
    /// The centre of `n`'s box in design space: where a finger taps it.
    static engine::Vec2 at(const engine::Node* n) { return n->getWorldBoundingBox().center(); }
    /// Taps the centre of `n`; true when the touch was claimed.
    bool tapAt(const engine::Node* n) {
        engine::Vec2 p = at(n);
        return tap(p.x, p.y);
    }
    /// The first layer of type L that `s` holds (null when none).
    template <class L>
    static L* layerOf(engine::Scene* s) {
        if (!s) return nullptr;
        for (engine::Node* c : s->getChildren())
            if (auto* l = dynamic_cast<L*>(c)) return l;
        return nullptr;
    }
    /// The first node named `name` in the running scene, depth first (as the node dump lists it);
    /// null when none. A path "btn_0/brush" names, as a QA script's @btn_0/brush does, the first node
    /// named "btn_0" that has the rest of the path below it.
    engine::Node* node(const std::string& name) {
        if (name.find('/') == std::string::npos) return findNamed(scene(), name);
        std::vector<std::string> path;
        for (std::size_t start = 0;;) {
            std::size_t slash = name.find('/', start);
            path.push_back(name.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        return scene() ? findPath(scene(), path) : nullptr;
    }
    /// Depth first in drawing order, as a script's target is found: the first node named path[0]
    /// whose children lead along the rest of the path.
    static engine::Node* findPath(engine::Node* root, const std::vector<std::string>& path) {
        if (root->getName() == path[0])
            if (engine::Node* n = pathBelow(root, path, 1)) return n;
        for (engine::Node* c : root->sortedChildren())
            if (engine::Node* n = findPath(c, path)) return n;
        return nullptr;
    }
    static engine::Node* pathBelow(engine::Node* n, const std::vector<std::string>& path, std::size_t i) {
        if (i == path.size()) return n;
        for (engine::Node* c : n->sortedChildren())
            if (c->getName() == path[i])
                if (engine::Node* found = pathBelow(c, path, i + 1)) return found;
        return nullptr;
    }
    /// node(name) as a sprite (null when it is none).
    engine::Sprite* sprite(const std::string& name) { return dynamic_cast<engine::Sprite*>(node(name)); }
    static engine::Node* findNamed(engine::Node* root, const std::string& name) {
        if (!root) return nullptr;
        if (root->getName() == name) return root;
        for (engine::Node* c : root->getChildren())
            if (engine::Node* n = findNamed(c, name)) return n;
        return nullptr;
    }
    /// The first sprite under `root` (itself included, depth first) that shows the image `image`: its
    /// texture was asked for by a name ending in `image` ("dressup/cap/btn_3.png"); null when none.
    static engine::Sprite* spriteShowing(engine::Node* root, const std::string& image) {
        if (!root) return nullptr;
        if (auto* s = dynamic_cast<engine::Sprite*>(root); s && s->getTexture()) {
            const std::string& asked = s->getTexture()->requestedName();
            if (asked.size() >= image.size() && asked.compare(asked.size() - image.size(), image.size(), image) == 0)
                return s;
        }
        for (engine::Node* c : root->getChildren())
            if (engine::Sprite* s = spriteShowing(c, image)) return s;
        return nullptr;
    }
    /// The first particle system of the running scene made from `file` ("particles/spaShower.plist").
    engine::ParticleSystem* particles(const std::string& file) { return findParticles(scene(), file); }
    static engine::ParticleSystem* findParticles(engine::Node* root, const std::string& file) {
        if (!root) return nullptr;
        if (auto* p = dynamic_cast<engine::ParticleSystem*>(root); p && p->getFile() == file) return p;
        for (engine::Node* c : root->getChildren())
            if (engine::ParticleSystem* p = findParticles(c, file)) return p;
        return nullptr;
    }
    /// How many times the trace says the effect `file` was played.
    int effects(const std::string& file) {
        return int(traceWith({"\"ev\":\"effect\"", "\"op\":\"play\"", "\"file\":\"" + file + "\""}).size());
    }

    std::filesystem::path dir_;
    std::string tracePath_;
    engine::DesktopHostBridge* host_ = nullptr;
};

}  // namespace harness
