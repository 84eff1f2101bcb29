// The frame step as a backend other than the desktop's drives it: a plain backend with no window
// and no SDL, calling FrameStep::step itself. What one step does and in which order (input, hook,
// the Director's frame with the main-thread queue, the frame shown), what is shown while the frame
// loop is stopped, and the ways a run ends.
#include <engine/backend/Backend.h>
#include <engine/backend/FrameStep.h>
#include <engine/base/MainThreadQueue.h>
#include <engine/base/Trace.h>
#include <engine/platform/Application.h>
#include <engine/scene/Director.h>
#include <engine/scene/DrawList.h>
#include <engine/scene/GLView.h>
#include <engine/scene/Layer.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace engine;

namespace {

/// A backend that only records: input is whatever the test says, frames are not drawn.
struct RecordingBackend : Backend {
    std::string calls;
    bool closed = false;
    int shown = 0, shownNull = 0;
    bool deliverInput() override {
        calls += "input,";
        return !closed;
    }
    void showFrame(const DrawList* list) override {
        calls += list ? "show," : "show-last,";
        list ? ++shown : ++shownNull;
    }
};

struct SceneApp : Application {
    bool launchOk = true;
    bool applicationDidFinishLaunching() override {
        if (!launchOk) return false;
        Director::getInstance()->setAnimationInterval(1.0 / 30);
        Director::getInstance()->runWithScene(Scene::create());
        return true;
    }
};

struct FrameStepTest : ::testing::Test {
    void TearDown() override { Director::reset(); }
};

}  // namespace

TEST_F(FrameStepTest, OneStepIsInputHookFrameAndShowInThatOrder) {
    RecordingBackend backend;
    SceneApp app;
    FrameStep frame(backend, {}, [&] {
        backend.calls += "hook,";
        return FrameHookResult::Continue;
    });
    ASSERT_TRUE(frame.launch(app, "test", false));
    ASSERT_NE(Director::getInstance()->getOpenGLView(), nullptr) << "a view is made when the game made none";

    // Work from another thread arrives inside the step's Director frame: after the hook, before
    // the frame is shown.
    std::thread([&] { MainThreadQueue::post([&] { backend.calls += "queued,"; }); }).join();
    EXPECT_EQ(frame.step(), std::nullopt);
    EXPECT_EQ(backend.calls, "input,hook,queued,show,");
    EXPECT_EQ(Director::getInstance()->getTotalFrames(), 1u);

    // The frame loop stopped (background): no frame runs, the last frame is shown again, and what
    // is posted meanwhile waits.
    backend.calls.clear();
    Director::getInstance()->stopAnimation();
    MainThreadQueue::post([&] { backend.calls += "queued,"; });
    EXPECT_EQ(frame.step(), std::nullopt);
    EXPECT_EQ(backend.calls, "input,hook,show-last,");
    EXPECT_EQ(Director::getInstance()->getTotalFrames(), 1u);
    Director::getInstance()->startAnimation();
    backend.calls.clear();
    EXPECT_EQ(frame.step(), std::nullopt);
    EXPECT_EQ(backend.calls, "input,hook,queued,show,");
    EXPECT_EQ(frame.frames(), 3) << "frames in the background count towards the limits";
}

TEST_F(FrameStepTest, WaysARunEnds) {
    struct Case {
        const char* name;
        FrameLimits limits;
        int closeAt;  // step on which the user closes the game; 0 for never
        int hookAt;   // step on which the hook answers `hookSays`; 0 for never
        FrameHookResult hookSays;
        int endAt;  // step on which the game calls Director::end; 0 for never
        int wantCode;
        int wantSteps;        // steps until the end came
        uint64_t wantFrames;  // Director frames run
    } cases[] = {
        {"frame limit", {3, -1, false, false}, 0, 0, FrameHookResult::Continue, 0, 0, 3, 3},
        {"game time limit at 30 fps", {-1, 0.5, false, false}, 0, 0, FrameHookResult::Continue, 0, 0, 15, 15},
        {"closed by the user", {100, -1, false, false}, 4, 0, FrameHookResult::Continue, 0, 0, 4, 3},
        {"hook stops", {100, -1, false, false}, 0, 4, FrameHookResult::Stop, 0, 0, 4, 3},
        {"hook fails", {100, -1, false, false}, 0, 2, FrameHookResult::Fail, 0, 3, 2, 1},
        {"game ends", {100, -1, false, false}, 0, 0, FrameHookResult::Continue, 6, 0, 6, 6},
        {"game's end refused", {8, -1, true, false}, 0, 0, FrameHookResult::Continue, 6, 0, 8, 8},
    };
    for (const Case& c : cases) {
        RecordingBackend backend;
        SceneApp app;
        int step = 0;
        FrameStep frame(backend, c.limits, [&] {
            if (step == c.endAt) Director::getInstance()->end();
            return step == c.hookAt ? c.hookSays : FrameHookResult::Continue;
        });
        ASSERT_TRUE(frame.launch(app, "test", false)) << c.name;
        std::optional<int> code;
        while (!code && step < 1000) {
            ++step;
            backend.closed = step == c.closeAt;
            code = frame.step();
        }
        EXPECT_EQ(code, c.wantCode) << c.name;
        EXPECT_EQ(step, c.wantSteps) << c.name;
        EXPECT_EQ(Director::getInstance()->getTotalFrames(), c.wantFrames) << c.name;
        Director::reset();
    }
}

TEST_F(FrameStepTest, AFailedLaunchRunsNoFrame) {
    RecordingBackend backend;
    SceneApp app;
    app.launchOk = false;
    FrameStep frame(backend, {});
    EXPECT_FALSE(frame.launch(app, "test", false));
    EXPECT_EQ(backend.calls, "");
}
