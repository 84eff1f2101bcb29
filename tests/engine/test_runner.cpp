// The platform run loop, headless: launch and exit, the ways a run ends, SDL input turned into
// touches and keys in design space, window size kept on the view, background and foreground.
#include <engine/backend/sdl/Renderer.h>
#include <engine/backend/sdl/Runner.h>
#include <engine/base/Trace.h>
#include <engine/platform/Application.h>
#include <engine/scene/Director.h>
#include <engine/scene/GLView.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Scheduler.h>
#include <gtest/gtest.h>
#include <unistd.h>

// The test plays the window system: it pushes the SDL events a user would cause.
#include <SDL2/SDL.h>

#include <filesystem>
#include <fstream>

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Runs a small scripted game through Runner::run with no visible window, then checks the exit
// code, the Director's frame count and the lines written to the trace. A test fills in RunOptions,
// calls init(), and steers the run from the frame hook, which is called before the Director's
// frame and may push SDL events, end the game or stop the run. The trace file is the shared
// record: SetUp opens it, the run writes to it, and events() closes it and picks out one kind of
// line, so events() comes after the run. The last test checks fitWindow by itself.
struct TestApp : Application {
    bool launchOk = true;
    bool makeView = true;
    int launches = 0, backgrounds = 0, foregrounds = 0;
    // Callbacks append their names here, so one string comparison proves both that the context
    // attributes were asked for before launch and that neither call was repeated.
    std::string order;

    void initGLContextAttrs() override { order += "attrs,"; }
    // With launchOk false it returns before a view or scene exists, which is the state the runner
    // must cope with when a launch fails. Otherwise the view is set before the scene starts, and
    // the interval of 1/30 second fixes the game time per frame that the time limit case in
    // WaysARunEnds counts on.
    bool applicationDidFinishLaunching() override {
        order += "launch,";
        ++launches;
        if (!launchOk) return false;
        Director* d = Director::getInstance();
        if (makeView) {
            auto* view = new GLView("test");
            view->setDesignResolutionSize(640, 960, ResolutionPolicy::ExactFit);
            d->setOpenGLView(view);
        }
        d->setAnimationInterval(1.0 / 30);
        d->runWithScene(Scene::create());
        return true;
    }
    // Stopping the animation here and starting it again in applicationWillEnterForeground form a
    // pair; the counters show whether the runner called each one once per change of state.
    void applicationDidEnterBackground() override {
        ++backgrounds;
        Director::getInstance()->stopAnimation();
    }
    void applicationWillEnterForeground() override {
        ++foregrounds;
        Director::getInstance()->startAnimation();
    }
};

// Gives each test a fresh trace file and a runner not yet initialised, since the options differ
// from test to test and must be set before init().
struct RunnerTest : ::testing::Test {
    fs::path dir;
    std::string tracePath;
    Runner runner;

    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's directory.
        // Tests within one process reuse the same path, which TearDown has emptied by then.
        dir = fs::temp_directory_path() / ("tuftwick_runner_" + std::to_string(getpid()));
        fs::create_directories(dir);
        tracePath = (dir / "trace.jsonl").string();
        ASSERT_TRUE(Trace::open(tracePath));
    }
    // The runner and the Director go down while the trace is still open, and the file is closed
    // before its directory is deleted. The error_code overload keeps a failed delete from throwing
    // out of the teardown.
    void TearDown() override {
        runner.shutdown();
        Director::reset();
        Trace::close();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Takes the options by value, so forcing headless and fast leaves the caller's copy alone.
    // ASSERT_TRUE returns from this helper only, not from the test that called it.
    void init(RunOptions o) {
        o.headless = true;
        o.fast = true;
        std::string err;
        ASSERT_TRUE(runner.init(o, &err)) << err;
    }

    // Closes the trace first so that everything written is in the file before it is read. Nothing
    // reopens it, so a test calls this once, after its last run. Lines come back in file order.
    std::vector<std::string> events(const char* ev) {
        Trace::close();
        std::ifstream in(tracePath);
        std::vector<std::string> out;
        std::string key = std::string("\"ev\":\"") + ev + "\"";
        for (std::string l; std::getline(in, l);) {
            auto at = l.find(key);
            // Cuts off whatever precedes the "ev" key, so the expected strings start at that key
            // and run to the closing brace of the line.
            if (at != std::string::npos) out.push_back(l.substr(at));
        }
        return out;
    }

    // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
    // number on error, so comparing with 1 catches both ways of losing an event.
    void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    // Coordinates are window pixels with y growing downwards; the expected touches are in design
    // space with y growing upwards. Motion and button events use different members of the
    // SDL_Event union, hence the two branches.
    void pushMouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = runner.renderer()->windowId();
            e.motion.x = x, e.motion.y = y;
            // The mask says the left button is held for every motion, even one pushed after a
            // release. The mouse test expects no touch from such a motion, so a press seen earlier
            // has to decide, not this mask.
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.windowID = runner.renderer()->windowId();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x, e.button.y = y;
        }
        push(e);
    }
    void pushKeyUp(SDL_Keycode sym) {
        SDL_Event e{};
        e.type = SDL_KEYUP;
        e.key.keysym.sym = sym;
        push(e);
    }
    void pushWindow(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        e.window.windowID = runner.renderer()->windowId();
        push(e);
    }
};

}  // namespace

// Five frames give five hook calls and five Director frames, and the trace holds just the launch
// and the exit with its code.
TEST_F(RunnerTest, LaunchesRunsTheFrameLimitAndTracesExit) {
    RunOptions o;
    o.maxFrames = 5;
    init(o);
    TestApp app;
    int hooks = 0;
    EXPECT_EQ(runner.run(app,
                         [&] {
                             ++hooks;
                             return FrameHookResult::Continue;
                         }),
              0);
    EXPECT_EQ(app.order, "attrs,launch,");
    EXPECT_EQ(hooks, 5);
    EXPECT_EQ(Director::getInstance()->getTotalFrames(), 5u);
    std::vector<std::string> app_ = events("app");
    ASSERT_EQ(app_.size(), 2u);
    EXPECT_EQ(app_[0], R"("ev":"app","op":"launch"})");
    EXPECT_EQ(app_[1], R"("ev":"app","op":"exit","code":0})");
}

// Each row is a full run with its own init and shutdown. The hook comes before the frame, so Stop
// on call 4 leaves 3 frames done and Fail on call 2 leaves 1, with exit code 3. Director::end
// called from hook 6 still lets frame 6 run, giving 6. The time limit of 0.5 seconds at 1/30
// second a frame gives 15.
TEST_F(RunnerTest, WaysARunEnds) {
    struct Case {
        const char* name;
        // A value of -1 here or in maxSeconds turns that limit off.
        long maxFrames;
        double maxSeconds;
        int hookAt;  // frame on which the hook answers `hookSays`; 0 for never
        FrameHookResult hookSays;
        int endAt;  // frame on which the game calls Director::end; 0 for never
        bool launchOk;
        int wantCode;
        uint64_t wantFrames;
    } cases[] = {
        {"frame limit", 3, -1, 0, FrameHookResult::Continue, 0, true, 0, 3},
        {"game time limit at 30 fps", -1, 0.5, 0, FrameHookResult::Continue, 0, true, 0, 15},
        {"hook stops", 100, -1, 4, FrameHookResult::Stop, 0, true, 0, 3},
        {"hook fails", 100, -1, 2, FrameHookResult::Fail, 0, true, 3, 1},
        {"game ends", 100, -1, 0, FrameHookResult::Continue, 6, true, 0, 6},
        {"launch fails", 100, -1, 0, FrameHookResult::Continue, 0, false, 1, 0},
    };
    for (const Case& c : cases) {
        RunOptions o;
        o.maxFrames = c.maxFrames;
        o.maxSeconds = c.maxSeconds;
        init(o);
        TestApp app;
        app.launchOk = c.launchOk;
        int frame = 0;
        int code = runner.run(app, [&] {
            ++frame;
            if (frame == c.endAt) Director::getInstance()->end();
            return frame == c.hookAt ? c.hookSays : FrameHookResult::Continue;
        });
        EXPECT_EQ(code, c.wantCode) << c.name;
        EXPECT_EQ(Director::getInstance()->getTotalFrames(), c.wantFrames) << c.name;
        // Both are needed between rows: the next init() starts from a runner that was shut down,
        // and the Director's frame count has to begin at zero again for wantFrames to hold.
        runner.shutdown();
        Director::reset();
    }
    std::vector<std::string> exits;
    for (const std::string& l : events("app"))
        if (l.find("\"exit\"") != std::string::npos) exits.push_back(l);
    // All six runs wrote to the same trace file, one exit line each, so the index into exits is
    // the row number: 3 is the failing hook and 5 the failed launch, which is traced as an exit
    // too.
    ASSERT_EQ(exits.size(), 6u);
    EXPECT_EQ(exits[3], R"("ev":"app","op":"exit","code":3})");
    EXPECT_EQ(exits[5], R"("ev":"app","op":"exit","code":1})");
}

// ExactFit scales each axis separately and y is flipped. In the 320x480 window the point (32, 48)
// becomes x = 32 * 640 / 320 = 64 and y = 960 - 48 * 960 / 480 = 864. After the resize to 800x600
// the centre (400, 300) must again give (320, 480), which holds only if the view has taken the new
// size.
TEST_F(RunnerTest, MouseBecomesTouchesInDesignSpaceAndTheViewFollowsTheWindow) {
    RunOptions o;
    o.windowWidth = 320;
    o.windowHeight = 480;
    o.maxFrames = 8;
    init(o);
    TestApp app;
    int frame = 0;
    // Indexed by the frame number, which starts at 1, so a limit of 8 frames needs 9 entries.
    // Raising maxFrames means enlarging this array.
    Size sizeAtFrame[9];
    runner.run(app, [&] {
        ++frame;
        sizeAtFrame[frame] = Director::getInstance()->getOpenGLView()->getFrameSize();
        if (frame == 1) pushMouse(SDL_MOUSEBUTTONDOWN, 160, 240);  // window centre
        if (frame == 2) pushMouse(SDL_MOUSEMOTION, 32, 48);        // a tenth in from the top-left
        if (frame == 3) pushMouse(SDL_MOUSEBUTTONUP, 32, 48);
        if (frame == 4) pushMouse(SDL_MOUSEMOTION, 100, 100);  // no button: not a touch
        // Resized one frame before it is checked: the hook of frame 6 must already read 800x600
        // from the view.
        if (frame == 5) runner.renderer()->setWindowSize(800, 600);
        if (frame == 6) pushMouse(SDL_MOUSEBUTTONDOWN, 400, 300);  // centre of the new size
        if (frame == 7) pushMouse(SDL_MOUSEBUTTONUP, 800, 600);    // bottom-right corner
        return FrameHookResult::Continue;
    });
    EXPECT_EQ(sizeAtFrame[1], Size(320, 480));
    EXPECT_EQ(sizeAtFrame[6], Size(800, 600));
    std::vector<std::string> want = {
        R"("ev":"touch","phase":"began","x":320,"y":480,"claimed":false})",
        R"("ev":"touch","phase":"moved","x":64,"y":864})",
        R"("ev":"touch","phase":"ended","x":64,"y":864})",
        R"("ev":"touch","phase":"began","x":320,"y":480,"claimed":false})",
        R"("ev":"touch","phase":"ended","x":640,"y":0})",
    };
    std::vector<std::string> got = events("touch");
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "touch " << i;
}

// The window is 3:4 while the expected design size is 2:3, so the check would fail if the runner
// simply took the window size as the design size.
TEST_F(RunnerTest, ARunnerMakesTheViewWhenTheGameDoesNot) {
    RunOptions o;
    o.windowWidth = 480;
    o.windowHeight = 640;
    o.maxFrames = 2;
    init(o);
    TestApp app;
    app.makeView = false;
    runner.run(app);
    GLView* view = Director::getInstance()->getOpenGLView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getFrameSize(), Size(480, 640));
    EXPECT_EQ(view->getDesignResolutionSize(), Size(640, 960));
}

// Only releases are pushed, so a key is traced when it comes up. Escape and the Android back key
// share the name "back", and six releases queued in one frame must all arrive, in order.
TEST_F(RunnerTest, KeysByName) {
    RunOptions o;
    o.maxFrames = 3;
    init(o);
    TestApp app;
    int frame = 0;
    runner.run(app, [&] {
        if (++frame == 1)
            for (SDL_Keycode k : {SDLK_ESCAPE, SDLK_AC_BACK, SDLK_BACKSPACE, SDLK_a, SDLK_SPACE, SDLK_RETURN})
                pushKeyUp(k);
        return FrameHookResult::Continue;
    });
    std::vector<std::string> names;
    for (const std::string& l : events("key")) names.push_back(l);
    std::vector<std::string> want;
    for (const char* n : {"back", "back", "backspace", "a", "space", "return"})
        want.push_back(std::string(R"("ev":"key","name":")") + n + "\"}");
    EXPECT_EQ(names, want);
}

// An event pushed from the hook takes hold on the next frame: minimising in frame 3 still lets
// frame 3 run, and restoring in frame 7 brings the game back in frame 8. Frames 1 to 3 and 8 to 10
// make the 6 Director frames out of 10 loop passes.
TEST_F(RunnerTest, MinimisedWindowIsBackgroundAndKeepsTheLastFrame) {
    RunOptions o;
    o.maxFrames = 10;
    init(o);
    TestApp app;
    int frame = 0;
    uint64_t directorFramesWhileAway = 0;
    runner.run(app, [&] {
        ++frame;
        if (frame == 3) {
            pushWindow(SDL_WINDOWEVENT_MINIMIZED);
            pushWindow(SDL_WINDOWEVENT_MINIMIZED);  // twice: still one background
        }
        // Read two passes after the minimise, ahead of frame 5. Had frame 4 run in the game, this
        // would be 4 instead of 3.
        if (frame == 5) directorFramesWhileAway = Director::getInstance()->getTotalFrames();
        if (frame == 7) pushWindow(SDL_WINDOWEVENT_RESTORED);
        return FrameHookResult::Continue;
    });
    EXPECT_EQ(app.backgrounds, 1);
    EXPECT_EQ(app.foregrounds, 1);
    EXPECT_EQ(directorFramesWhileAway, 3u) << "no game frames while in the background";
    // Frames 4..7 ran in the background; the limit counts them all the same.
    EXPECT_EQ(Director::getInstance()->getTotalFrames(), 6u);
    std::vector<std::string> app_ = events("app");
    // Launch, background, foreground and exit; a second background line from the repeated minimise
    // would make five.
    ASSERT_EQ(app_.size(), 4u);
    EXPECT_EQ(app_[1], R"("ev":"app","op":"background"})");
    EXPECT_EQ(app_[2], R"("ev":"app","op":"foreground"})");
}

// The window has the design size, so mouse x passes through unchanged and y becomes 960 - y. Mouse
// and finger are followed side by side, and each has its own pending move: the 30 mouse motions of
// frame 2 collapse to x = 130, and the two finger motions to 0.75 * 640 = 480.
TEST_F(RunnerTest, MotionIsOneMovePerPointerPerFrameWithTheLatestPoint) {
    RunOptions o;
    o.windowWidth = 640;
    o.windowHeight = 960;
    o.maxFrames = 6;
    init(o);
    TestApp app;
    int frame = 0;
    // SDL gives finger positions as fractions of the window from 0 to 1, not pixels, so (0.5,
    // 0.25) ends up at (320, 720) in design space.
    auto finger = [&](Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x, e.tfinger.y = y;
        push(e);
    };
    runner.run(app, [&] {
        ++frame;
        if (frame == 1) {
            pushMouse(SDL_MOUSEBUTTONDOWN, 100, 100);
            finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f);
        }
        if (frame == 2) {
            // A 1000 Hz mouse: many motions within one frame.
            for (int i = 1; i <= 30; ++i) pushMouse(SDL_MOUSEMOTION, 100 + i, 100);
            finger(SDL_FINGERMOTION, 7, 0.25f, 0.5f);
            finger(SDL_FINGERMOTION, 7, 0.75f, 0.5f);
        }
        if (frame == 3) {
            // The moves before a release come ahead of it.
            pushMouse(SDL_MOUSEMOTION, 200, 100);
            pushMouse(SDL_MOUSEMOTION, 210, 100);
            pushMouse(SDL_MOUSEBUTTONUP, 220, 100);
            finger(SDL_FINGERMOTION, 7, 0.5f, 0.25f);
            finger(SDL_FINGERUP, 7, 0.5f, 0.25f);
        }
        return FrameHookResult::Continue;
    });
    std::vector<std::string> got = events("touch");
    std::vector<std::string> want = {
        R"("ev":"touch","phase":"began","x":100,"y":860,"claimed":false})",
        R"("ev":"touch","phase":"began","x":320,"y":480,"claimed":false})",
        R"("ev":"touch","phase":"moved","x":130,"y":860})",
        R"("ev":"touch","phase":"moved","x":480,"y":480})",
        R"("ev":"touch","phase":"moved","x":210,"y":860})",
        R"("ev":"touch","phase":"ended","x":220,"y":860})",
        R"("ev":"touch","phase":"moved","x":320,"y":720})",
        R"("ev":"touch","phase":"ended","x":320,"y":720})",
    };
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "touch " << i;
}

// With refuseExit set, neither Director::end nor exitProcess may cut the run short: all 6 frames
// still run and the code is 0 from the frame limit.
TEST_F(RunnerTest, ExitsAreRefusedWhenTheRunSaysSo) {
    RunOptions o;
    o.maxFrames = 6;
    o.refuseExit = true;
    init(o);
    TestApp app;
    int frame = 0;
    int code = runner.run(app, [&] {
        ++frame;
        if (frame == 2) Director::getInstance()->end();
        if (frame == 4) {
            // The game's quit: Director::end and then exitProcess, which returns here.
            Director::getInstance()->end();
            exitProcess(0);
        }
        return FrameHookResult::Continue;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Director::getInstance()->getTotalFrames(), 6u) << "the run went on to its frame limit";
    std::vector<std::string> app_ = events("app");
    // Comparing the whole list fixes the order and the count: the hook makes three exit calls over
    // two frames, and two refusals are expected between launch and the real exit.
    EXPECT_EQ(app_, (std::vector<std::string>{
                        R"("ev":"app","op":"launch"})", R"("ev":"app","op":"exit-refused","code":0})",
                        R"("ev":"app","op":"exit-refused","code":0})", R"("ev":"app","op":"exit","code":0})"}));
}

// The expected sizes leave 16 pixels of width and 64 of height free, keep the design's shape,
// round down and never exceed the design size. For 1366x728 and a 640x960 design the height is 728
// - 64 = 664 and the width 664 * 640 / 960 = 442.67, so 442. For 1024x768 and 1280x720 the width
// is 1008 and the height 1008 * 720 / 1280 = 567. The 100x100 row shows that the minimum wins even
// when the window then no longer fits the area.
TEST(FitWindow, TwoToThreeInsideTheUsableArea) {
    struct Case {
        int usableW, usableH;
        Size design;
        int wantW, wantH;
    } cases[] = {
        {1920, 1080, {640, 960}, 640, 960},  // room for the full size
        {1366, 728, {640, 960}, 442, 664},   // a 768-pixel-high laptop screen less its panel
        {1280, 1024, {640, 960}, 640, 960},
        {400, 1200, {640, 960}, 384, 576},   // a narrow screen: the width decides
        {100, 100, {640, 960}, 160, 240},    // never smaller than a usable minimum
        {1920, 1080, {480, 800}, 480, 800},  // another game's design: its size and shape
        {1366, 728, {480, 800}, 398, 664},
        {1024, 768, {1280, 720}, 1008, 567},  // a wide design on a small screen: the width decides
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        fitWindow(c.usableW, c.usableH, c.design, w, h);
        EXPECT_EQ(w, c.wantW) << c.usableW << "x" << c.usableH << " for " << c.design.width << "x" << c.design.height;
        EXPECT_EQ(h, c.wantH) << c.usableW << "x" << c.usableH << " for " << c.design.width << "x" << c.design.height;
    }
}
