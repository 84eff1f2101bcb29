// Particle systems: particle counts over time for known emitters, motion in both emitter modes,
// free and relative positioning, scale, colour and blending, the engine's own random numbers,
// the trace, and malformed .plist files.
#include "app/SearchPaths.h"

#include <engine/base/GameRandom.h>
#include <engine/base/Random.h>
#include <engine/base/Trace.h>
#include <engine/fx/ParticleSystem.h>
#include <engine/platform/FileUtils.h>
#include <engine/scene/Director.h>
#include <engine/scene/DrawList.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Texture.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>

using namespace engine;
namespace fs = std::filesystem;

namespace {

using Keys = std::map<std::string, std::string>;

// A designer-style .plist; every value is written as <real>.
std::string plist(const Keys& keys) {
    // The map yields its keys in sorted order and each only once. Keys and values go in unescaped,
    // so they must not contain XML's special characters.
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (const auto& [k, v] : keys) s += "  <key>" + k + "</key><real>" + v + "</real>\n";
    return s + "</dict>\n</plist>\n";
}

// A gravity emitter of white particles with no randomness at all.
Keys steadyEmitter(int maxParticles, double lifespan) {
    // Tests take this map and override or add single keys. With no speed, gravity or variance set,
    // a particle stays where it was emitted, and equal start and finish values keep its size and
    // colour constant. A duration of -1 emits until stopped, at maxParticles / lifespan a second.
    return {{"emitterType", "0"},
            {"duration", "-1"},
            {"maxParticles", std::to_string(maxParticles)},
            {"particleLifespan", std::to_string(lifespan)},
            {"startParticleSize", "10"},
            {"finishParticleSize", "10"},
            {"startColorRed", "1"},
            {"startColorGreen", "1"},
            {"startColorBlue", "1"},
            {"startColorAlpha", "1"},
            {"finishColorRed", "1"},
            {"finishColorGreen", "1"},
            {"finishColorBlue", "1"},
            {"finishColorAlpha", "1"}};
}

struct ParticleTest : ::testing::Test {
    fs::path tmp;
    Scene* scene = nullptr;

    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's files.
        tmp = fs::temp_directory_path() / ("tuftwick-particles-" + std::to_string(::getpid()));
        fs::create_directories(tmp);
        FileUtils* fu = FileUtils::getInstance();
        fu->setAssetRoot(TUFTWICK_ASSETS_DIR);
        // Paths added by an earlier test in this process would otherwise still be in the list.
        fu->clearSearchPaths();
        for (const char* d : kAssetSearchPaths) fu->addSearchPath(d);
        Random::shared().setSeed(1);
        Director* d = Director::getInstance();
        // The expected counts and positions below all assume steps of 1/30 s.
        d->setAnimationInterval(1.0 / 30);
        scene = Scene::create();
        d->runWithScene(scene);
        // One frame runs before a test adds its emitter, so "frame 1" in the tests is the
        // emitter's own first frame.
        d->mainLoop();
    }
    void TearDown() override {
        // Closed here too, since a failed ASSERT can leave a test before its own close. It comes
        // before the directory holding the trace file is removed.
        Trace::close();
        Director::reset();
        // With an error code remove_all reports failure instead of throwing, so a leftover file
        // can't fail the test.
        std::error_code ec;
        fs::remove_all(tmp, ec);
    }

    std::string writePlist(const std::string& name, const std::string& text) {
        fs::path p = tmp / name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // anyone loads it.
        std::ofstream(p) << text;
        return p.string();
    }

    // A system of `keys` in the running scene at `pos`.
    ParticleSystem* add(const Keys& keys, Vec2 pos = {}) {
        // The counter gives each system its own file, so one emitter's settings never overwrite
        // another's within a run.
        static int n = 0;
        ParticleSystem* ps = ParticleSystem::create(writePlist("p" + std::to_string(++n) + ".plist", plist(keys)));
        // EXPECT with a null return, because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_NE(ps, nullptr);
        if (!ps) return nullptr;
        // Positioned before any frame runs, so that the first particles already start at `pos`.
        ps->setPosition(pos);
        scene->addChild(ps);
        return ps;
    }

    // Each turn of the main loop advances the scene one step and leaves a new draw list for
    // centres() to read.
    static void frames(int n) {
        for (int i = 0; i < n; ++i) Director::getInstance()->mainLoop();
    }

    // World-space centres of the system's quads in this frame's draw list.
    static std::vector<Vec2> centres(const ParticleSystem* ps) {
        // A quad spans (0, 0) to (width, height) in its own space, so its middle goes through the
        // command's transform. The result follows draw order, which says nothing about age; tests
        // that need the oldest particle sort or search for it.
        std::vector<Vec2> out;
        for (const DrawCommand& c : Director::getInstance()->getDrawList().commands())
            if (c.node == ps) out.push_back(c.transform.apply(Vec2(c.width / 2, c.height / 2)));
        return out;
    }
};

}  // namespace

TEST_F(ParticleTest, CountsOverTimeForAKnownEmitter) {
    // 100 particles living 1 s: 100 a second, 3.33 a frame at 30 fps. A particle emitted in
    // frame k lives through 30 steps and is gone after frame k + 29.
    ParticleSystem* ps = add(steadyEmitter(100, 1.0));
    ASSERT_NE(ps, nullptr);
    // The rate follows from the two keys: 100 particles / 1 s.
    EXPECT_NEAR(ps->getConfig().emissionRate(), 100, 1e-4);
    // The count is the whole part of everything emitted so far, less what has died. After frame
    // 30, 100 have been emitted and frame 1's 3 are gone: 97. After frame 32, 106 have been
    // emitted and the 10 of frames 1 to 3 are gone: 96.
    struct Row {
        int frame;
        std::size_t count;
    } rows[] = {{1, 3}, {2, 6}, {3, 10}, {10, 33}, {29, 96}, {30, 97}, {31, 97}, {32, 96}, {45, 97}};
    int done = 0;
    for (const Row& r : rows) {
        // `done` carries over from row to row, so the frame numbers are absolute and must rise.
        for (; done < r.frame; ++done) {
            frames(1);
            ASSERT_LE(ps->getParticleCount(), 100u) << "frame " << done + 1;
        }
        EXPECT_EQ(ps->getParticleCount(), r.count) << "after frame " << r.frame;
    }
    EXPECT_TRUE(ps->isActive());

    // Stopped: no more emission; the live ones finish their life.
    ps->stopSystem();
    EXPECT_FALSE(ps->isActive());
    // 150 particles were emitted by frame 45. After frame 60 those of frames 1 to 31 are gone, 103
    // in all, which leaves 47; after frame 74 frame 45's own have gone too.
    struct After {
        int frame;
        std::size_t count;
    } after[] = {{46, 94}, {60, 47}, {73, 4}, {74, 0}, {80, 0}};
    for (const After& r : after) {
        for (; done < r.frame; ++done) frames(1);
        EXPECT_EQ(ps->getParticleCount(), r.count) << "after frame " << r.frame;
    }

    // Reset: emission starts afresh.
    ps->resetSystem();
    EXPECT_TRUE(ps->isActive());
    // Reset drops live particles at once, and the fraction of a particle still owed as well: three
    // frames give exactly 10, as they did at the start.
    EXPECT_EQ(ps->getParticleCount(), 0u);
    frames(3);
    EXPECT_EQ(ps->getParticleCount(), 10u);
}

TEST_F(ParticleTest, DurationEndsEmission) {
    Keys k = steadyEmitter(100, 1.0);
    k["duration"] = "0.5";
    ParticleSystem* ps = add(k);
    ASSERT_NE(ps, nullptr);
    // 14 frames at 3.33 each come to 46.67, of which 46 whole particles exist.
    frames(14);
    EXPECT_TRUE(ps->isActive());
    EXPECT_EQ(ps->getParticleCount(), 46u);
    frames(1);  // 0.5 s: the last frame of emission
    EXPECT_FALSE(ps->isActive());
    // The frame that reaches the duration still emits its share: 15 frames make 50.
    EXPECT_EQ(ps->getParticleCount(), 50u);
    frames(28);  // frame 43: only frame 15's particles are left
    EXPECT_EQ(ps->getParticleCount(), 4u);
    frames(1);
    EXPECT_EQ(ps->getParticleCount(), 0u);
}

TEST_F(ParticleTest, AutoRemoveOnFinish) {
    Keys k = steadyEmitter(30, 0.2);
    k["duration"] = "0.1";
    // The extra reference keeps the system alive once its parent lets go, so that it can still be
    // queried below.
    RefPtr<ParticleSystem> ps(add(k));
    ps->setAutoRemoveOnFinish(true);
    // Emission lasts 0.1 s, or 3 frames, but its particles live for 6. The system must therefore
    // stay in the scene after emission ends, until the last of them has died.
    frames(3);
    EXPECT_EQ(ps->getParent(), scene);
    // Frame 3's particles are gone after frame 8, so 13 frames leave room to spare.
    frames(10);
    EXPECT_EQ(ps->getParticleCount(), 0u);
    EXPECT_EQ(ps->getParent(), nullptr);
}

TEST_F(ParticleTest, GravityModeMotion) {
    // 30 a second at 30 fps: one new particle every frame, flying straight up at 60 units/s.
    Keys k = steadyEmitter(30, 1.0);
    k["angle"] = "90";
    k["speed"] = "60";
    ParticleSystem* ps = add(k, {100, 200});
    frames(10);
    ASSERT_EQ(ps->getParticleCount(), 10u);
    std::vector<Vec2> c = centres(ps);
    ASSERT_EQ(c.size(), 10u);
    // Sorted by height, the youngest comes first, since all fly up at the same speed.
    std::sort(c.begin(), c.end(), [](Vec2 a, Vec2 b) { return a.y < b.y; });
    for (std::size_t i = 0; i < c.size(); ++i) {
        EXPECT_NEAR(c[i].x, 100, 1e-3) << i;
        // 60 units/s at 30 fps is 2 units a step. A particle also moves in the frame that emits
        // it, so the youngest is at 202 and the oldest at 220.
        EXPECT_NEAR(c[i].y, 200 + 2.0f * float(i + 1), 1e-3) << "particle " << i << " steps " << i + 1;
    }

    // Gravity bends them: with gravity -30 and no speed, a particle moved m times has fallen
    // dt^2 * 30 * m(m+1)/2 (the velocity is updated before the position).
    Keys g = steadyEmitter(30, 1.0);
    g["gravityy"] = "-30";
    // The first system keeps running beside this one; centres() tells them apart by node.
    ParticleSystem* falling = add(g, {300, 300});
    frames(10);
    std::vector<Vec2> f = centres(falling);
    ASSERT_EQ(f.size(), 10u);
    float lowest = 1e9f;
    for (Vec2 p : f) lowest = std::min(lowest, p.y);
    // The oldest has moved 10 times, so m(m+1)/2 is 55 and the fall is 30 * 55 / 900, about 1.83
    // units.
    EXPECT_NEAR(lowest, 300 - 55.0f / 30.0f, 1e-3);
}

TEST_F(ParticleTest, RadiusModeMotion) {
    Keys k = steadyEmitter(30, 1.0);
    k["emitterType"] = "1";
    // The radius shrinks from maxRadius to minRadius over the lifetime, here by 100 / 30 a step.
    k["maxRadius"] = "100";
    k["minRadius"] = "0";
    k["angle"] = "0";
    k["rotatePerSecond"] = "90";
    ParticleSystem* ps = add(k, {320, 480});
    frames(15);
    std::vector<Vec2> c = centres(ps);
    ASSERT_EQ(c.size(), 15u);
    // The oldest has moved 15 steps: radius 100 - 50 = 50, turned 45 degrees counter-clockwise.
    auto oldest = std::min_element(c.begin(), c.end(), [](Vec2 a, Vec2 b) {
        // Since the radius only shrinks, the particle nearest the emitter is the oldest.
        return a.distance({320, 480}) < b.distance({320, 480});
    });
    EXPECT_NEAR(oldest->distance({320, 480}), 50, 1e-2);
    // 90 degrees a second for half a second is 45 degrees, a quarter of pi.
    EXPECT_NEAR(oldest->x - 320, 50 * std::cos(0.25 * std::numbers::pi), 1e-2);
    EXPECT_NEAR(oldest->y - 480, 50 * std::sin(0.25 * std::numbers::pi), 1e-2);
}

TEST_F(ParticleTest, FreeParticlesStayRelativeOnesFollowTheEmitter) {
    Keys k = steadyEmitter(30, 1.0);
    // No positionType key is set yet, so this one covers the default, which is free. The same map
    // is then changed for the next two systems; each has already been written to its own file.
    ParticleSystem* free = add(k, {100, 100});
    k["positionType"] = "2";
    ParticleSystem* grouped = add(k, {100, 100});
    k["positionType"] = "1";
    ParticleSystem* relative = add(k, {100, 100});
    frames(5);
    // The emitters move only after the last step, so no particle is ever emitted at the new place.
    // Any shift in x comes from how existing particles are positioned.
    free->setPosition(400, 100);
    grouped->setPosition(400, 100);
    relative->setPosition(400, 100);
    // Rebuilds the quads at the new positions without advancing time, so each system still has its
    // 5 particles.
    Director::getInstance()->buildDrawList();
    struct Case {
        ParticleSystem* ps;
        float wantX;
        const char* name;
    } cases[] = {{free, 100, "free"}, {grouped, 400, "grouped"}, {relative, 400, "relative"}};
    for (const Case& c : cases) {
        std::vector<Vec2> pts = centres(c.ps);
        ASSERT_EQ(pts.size(), 5u) << c.name;
        for (Vec2 p : pts) EXPECT_NEAR(p.x, c.wantX, 1e-3) << c.name;
    }
}

TEST_F(ParticleTest, ScaleColourAndBlending) {
    Keys k = steadyEmitter(30, 1.0);
    k["startColorRed"] = "1";
    k["startColorGreen"] = "0";
    k["startColorBlue"] = "0";
    k["startColorAlpha"] = "1";
    k["finishColorRed"] = "0";
    k["finishColorGreen"] = "0";
    k["finishColorBlue"] = "1";
    k["finishColorAlpha"] = "0";
    // A destination factor of 1 is what selects additive blending; the emitter without this key at
    // the end of the test gets Alpha.
    k["blendFuncDestination"] = "1";
    ParticleSystem* ps = add(k, {50, 50});
    ps->setScaleX(2);
    ps->setScaleY(3);
    EXPECT_EQ(ps->getBlendMode(), BlendMode::Additive);
    frames(15);
    // Alpha falls from opaque to clear over a lifetime, so the most transparent quad is the
    // oldest. The pointer refers into the director's draw list, so it must be read before the list
    // is rebuilt further down.
    const DrawCommand* oldest = nullptr;
    for (const DrawCommand& c : Director::getInstance()->getDrawList().commands())
        if (c.node == ps && (!oldest || c.color.a < oldest->color.a)) oldest = &c;
    ASSERT_NE(oldest, nullptr);
    EXPECT_EQ(oldest->blend, BlendMode::Additive);
    // Half-way through its life: red to blue, opaque to clear.
    EXPECT_NEAR(oldest->color.r, 128, 1);
    // 15 of 30 steps is half of 255, or 127.5; the tolerance of 1 allows either rounding.
    EXPECT_NEAR(oldest->color.b, 128, 1);
    EXPECT_NEAR(oldest->color.a, 128, 1);
    // The quad of size 10 is scaled by the system: 20 x 30 in world space.
    Rect world = oldest->transform.applyToRect(Rect(0, 0, oldest->width, oldest->height));
    EXPECT_NEAR(world.size.width, 20, 1e-3);
    EXPECT_NEAR(world.size.height, 30, 1e-3);

    // A hidden system draws nothing; an alpha one blends normally.
    ps->setVisible(false);
    // Visibility shows up only in a new list, and building one directly avoids another step.
    Director::getInstance()->buildDrawList();
    EXPECT_TRUE(centres(ps).empty());
    ParticleSystem* plain = add(steadyEmitter(30, 1.0));
    EXPECT_EQ(plain->getBlendMode(), BlendMode::Alpha);
}

TEST_F(ParticleTest, UsesTheEnginesRandomNotTheGames) {
    // Lifespan, speed, angle and start position all vary, so a stray draw from another generator
    // would have many chances to show.
    Keys k = steadyEmitter(60, 1.0);
    k["particleLifespanVariance"] = "0.5";
    k["speed"] = "80";
    k["speedVariance"] = "40";
    k["angleVariance"] = "180";
    k["sourcePositionVariancex"] = "20";

    // Each run reseeds the engine's generator and removes its system at the end. A system left in
    // the scene would go on drawing from the same generator during the next run, and equal seeds
    // would no longer give equal particles.
    auto run = [&](uint64_t seed) {
        Random::shared().setSeed(seed);
        ParticleSystem* ps = add(k, {320, 480});
        frames(20);
        std::vector<Vec2> c = centres(ps);
        ps->removeFromParent();
        return c;
    };
    // A copy of the game generator's state: if nothing draws from the original, both give the same
    // next number.
    GameRandom before = GameRandom::shared();
    std::srand(1234);
    // Learns the first number after this seed, then seeds again to rewind. A single rand() call by
    // the particles would shift the sequence and change the number read afterwards.
    int expectedNext = std::rand();
    std::srand(1234);
    std::vector<Vec2> a = run(7), b = run(7), c = run(8);
    EXPECT_EQ(std::rand(), expectedNext) << "particles drew from the C library's rand()";
    EXPECT_EQ(GameRandom::shared().next(), before.next()) << "particles drew from the game's generator";
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << i;
    // Without this check, particles that ignored the seed would pass the comparison above.
    EXPECT_NE(a, c);
}

TEST_F(ParticleTest, ResetAndStopAreTraced) {
    fs::path trace = tmp / "trace.jsonl";
    ASSERT_TRUE(Trace::open(trace.string()));
    ParticleSystem* ps = ParticleSystem::create("sample/sampleSparkle.plist");
    ASSERT_NE(ps, nullptr);
    scene->addChild(ps);
    ps->stopSystem();
    ps->resetSystem();
    // Closed before reading, so that everything traced is in the file.
    Trace::close();
    std::ifstream in(trace);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        if (l.find("\"ev\":\"particle\"") != std::string::npos) lines.push_back(l);
    // Exactly two also means that creating the system and adding it to the scene trace no particle
    // event, so the stop comes first and the reset second.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\"file\":\"sample/sampleSparkle.plist\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"op\":\"stop\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\"op\":\"reset\""), std::string::npos) << lines[1];
}

TEST_F(ParticleTest, TextureBesideThePlistOrThroughFileUtils) {
    ParticleSystem* sample = ParticleSystem::create("sample/sampleSparkle.plist");
    ASSERT_NE(sample, nullptr);
    ASSERT_NE(sample->getTexture(), nullptr);
    EXPECT_EQ(sample->getTexture()->width(), 32);

    Keys k = steadyEmitter(10, 1.0);
    std::string text = plist(k);
    // plist() can only write <real> values, so the string key is spliced in as text. The file sits
    // in the scratch directory with no image beside it, so the texture has to come through the
    // search paths.
    text.insert(text.find("</dict>"), "  <key>textureFileName</key><string>sample/sampleStar.png</string>\n");
    ParticleSystem* found = ParticleSystem::create(writePlist("tex.plist", text));
    ASSERT_NE(found, nullptr);
    EXPECT_NE(found->getTexture(), nullptr);

    std::string missing = plist(k);
    missing.insert(missing.find("</dict>"), "  <key>textureFileName</key><string>noSuchSpark.png</string>\n");
    // Captured so that the warning can be checked; the load itself succeeds.
    testing::internal::CaptureStderr();
    ParticleSystem* plain = ParticleSystem::create(writePlist("notex.plist", missing));
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(plain, nullptr);  // still emits, as untextured quads
    EXPECT_EQ(plain->getTexture(), nullptr);
    EXPECT_NE(err.find("noSuchSpark.png"), std::string::npos) << err;
}

TEST_F(ParticleTest, MalformedFilesAreRefusedNamingFileAndKey) {
    std::string good = plist(steadyEmitter(10, 1.0));
    // Adds the key at the end of the dict. For one the good file already has, such as
    // maxParticles, the dict then holds it twice, and the case relies on the later, bad value
    // being noticed.
    auto with = [&](const std::string& key, const std::string& element) {
        std::string s = good;
        s.insert(s.find("</dict>"), "  <key>" + key + "</key>" + element + "\n");
        return s;
    };
    auto without = [&](const std::string& key) {
        // Rebuilt from the map, since erasing a key there is simpler than cutting it out of the
        // text.
        Keys k = steadyEmitter(10, 1.0);
        k.erase(key);
        return plist(k);
    };
    // `expect` is a piece of text the warning must contain, mostly the name of the offending key.
    struct Case {
        const char* name;
        std::string text;
        const char* expect;
    } cases[] = {
        {"empty file", "", "No document element"},
        {"not XML", "particles, please", "No document element"},
        {"broken XML", "<plist><dict><key>maxParticles</key><real>3</real>", "line 1"},
        {"no dict", "<plist><array/></plist>", "no <plist><dict>"},
        {"word for a number", with("speed", "<real>fast</real>"), "speed"},
        {"number and junk", with("angle", "<real>12abc</real>"), "angle"},
        {"unknown emitter", with("emitterType", "<integer>3</integer>"), "emitterType"},
        {"negative count", with("maxParticles", "<integer>-5</integer>"), "maxParticles"},
        {"absurd count", with("maxParticles", "<integer>5000000</integer>"), "maxParticles"},
        {"no maxParticles", without("maxParticles"), "maxParticles"},
        {"no lifespan", without("particleLifespan"), "particleLifespan"},
        {"zero lifespan", with("particleLifespan", "<real>0</real>"), "particleLifespan"},
        {"bad position type", with("positionType", "<integer>7</integer>"), "positionType"},
        {"key without value",
         [&] {
             // The key ends up last in the dict, with no element after it to serve as its value.
             std::string s = good;
             s.insert(s.find("</dict>"), "  <key>angle</key>\n");
             return s;
         }(),
         "angle"},
        {"value without key",
         [&] {
             std::string s = good;
             // 6 is the length of "<dict>", so the stray value lands just inside the dict, before
             // the first key.
             s.insert(s.find("<dict>") + 6, "<real>3</real>");
             return s;
         }(),
         "<real>"},
    };
    for (const Case& c : cases) {
        // The same path is rewritten for each case, so every load has to read the file's current
        // text.
        std::string file = writePlist("bad.plist", c.text);
        testing::internal::CaptureStderr();
        ParticleSystem* ps = ParticleSystem::create(file);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ps, nullptr) << c.name;
        // The warning must name the file as well as the problem.
        EXPECT_NE(err.find(file), std::string::npos) << c.name << ": " << err;
        EXPECT_NE(err.find(c.expect), std::string::npos) << c.name << ": " << err;
        // createOrEmpty gives the same warning and a system that never emits.
        testing::internal::CaptureStderr();
        ParticleSystem* empty = ParticleSystem::createOrEmpty(file);
        err = testing::internal::GetCapturedStderr();
        ASSERT_NE(empty, nullptr) << c.name;
        EXPECT_NE(err.find(c.expect), std::string::npos) << c.name << ": " << err;
        // Even a reset followed by a full second of updates must emit nothing. The system isn't in
        // a scene, so it is stepped by hand.
        empty->resetSystem();
        for (int i = 0; i < 30; ++i) empty->update(1.0f / 30);
        EXPECT_EQ(empty->getParticleCount(), 0u) << c.name;
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(ParticleSystem::create("particles/noSuchEffect.plist"), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("particles/noSuchEffect.plist"), std::string::npos) << err;
    testing::internal::CaptureStderr();
    ParticleSystem* empty = ParticleSystem::createOrEmpty("particles/noSuchEffect.plist");
    err = testing::internal::GetCapturedStderr();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getFile(), "particles/noSuchEffect.plist");
    EXPECT_NE(err.find("particles/noSuchEffect.plist"), std::string::npos) << err;
    // A good file is the same system either way.
    ParticleSystem* sample = ParticleSystem::createOrEmpty("sample/sampleSparkle.plist");
    ASSERT_NE(sample, nullptr);
    EXPECT_GT(sample->getConfig().maxParticles, 0);
}

TEST_F(ParticleTest, EveryShippedParticleFileLoads) {
    std::size_t n = 0;
    // Walks the whole asset tree and takes each .plist for a particle file, so one of another kind
    // placed there would fail this test.
    for (const auto& e : fs::recursive_directory_iterator(TUFTWICK_ASSETS_DIR)) {
        if (e.path().extension() != ".plist") continue;
        // Loaded by its path relative to the asset root, the form in which the engine is asked for
        // files.
        std::string rel = fs::relative(e.path(), TUFTWICK_ASSETS_DIR).string();
        testing::internal::CaptureStderr();
        ParticleSystem* ps = ParticleSystem::create(rel);
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_NE(ps, nullptr) << rel << ": " << err;
        // Any warning fails the test, including one for a texture that can't be found, where
        // create() still returns a system.
        EXPECT_EQ(err, "") << rel;
        EXPECT_GT(ps->getConfig().maxParticles, 0) << rel;
        ++n;
    }
    // A walk that found no files would otherwise pass without checking anything.
    EXPECT_GE(n, 1u);
}
