// Launch: the start-up hook, the view, the frame rate, the search paths, the per-run keys, the
// first screen, and background / foreground.
#include "GameHarness.h"

#include "app/LaunchDelegate.h"
#include "app/ScreenRegistry.h"
#include "app/SearchPaths.h"

#include <engine/platform/Application.h>

using namespace engine;

namespace {
struct LaunchTest : harness::GameWorld {
    void SetUp() override {
        harness::GameWorld::SetUp();
        // The view and the search paths are cleared after the base set-up, so whatever a test
        // finds there later was put there by the test or by the launch.
        Director::getInstance()->setOpenGLView(nullptr);
        FileUtils::getInstance()->clearSearchPaths();
        setFirstScreenName("GamePlaySceneFaceSpa");
    }
    void TearDown() override {
        // The screen name is shared by the whole process, so it is overwritten here before the
        // next test can start with this one's.
        setFirstScreenName("");
        harness::GameWorld::TearDown();
    }
};
}  // namespace

TEST_F(LaunchTest, HookLogsAndASecondCallReplacesTheDelegate) {
    tuftwick_app_init(nullptr);
    LaunchDelegate* first = currentLaunchDelegate();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Application::getInstance(), first);
    tuftwick_app_init(nullptr);
    LaunchDelegate* second = currentLaunchDelegate();
    EXPECT_EQ(Application::getInstance(), second);
    // The application must follow the current delegate after either call; one log line per call
    // makes the two counted below.
    auto logs = traceWith({"\"ev\":\"log\"", "\"text\":\"tuftwick_app_init\"", "\"tag\":\"main\"", "\"priority\":3"});
    EXPECT_EQ(logs.size(), 2u);
}

TEST_F(LaunchTest, LaunchSetsTheViewRateSearchPathsAndResetsTheRunKeys) {
    // The four keys start as true so that the false written by the launch is a real change, and
    // the trace is cleared so that earlier writes are not counted.
    for (const char* k : {"downloadBigBanner", "downloadmoreapps", "dDone", "exitVisible"}) store()->setBool(k, true);
    clearTrace();
    tuftwick_app_init(nullptr);
    Application* app = Application::getInstance();
    ASSERT_TRUE(app->applicationDidFinishLaunching());
    Director* d = Director::getInstance();
    ASSERT_NE(d->getOpenGLView(), nullptr);
    EXPECT_EQ(d->getOpenGLView()->getName(), "thisGame");
    EXPECT_EQ(d->getOpenGLView()->getDesignResolutionSize(), Size(640, 960));
    EXPECT_FALSE(d->isDisplayStats());
    // Narrowed to float because 1.0f / 30 is a float: the double 1.0 / 30 would not compare equal
    // to it.
    EXPECT_EQ(float(d->getAnimationInterval()), 1.0f / 30);
    const std::vector<std::string> paths(std::begin(kAssetSearchPaths), std::end(kAssetSearchPaths));
    EXPECT_EQ(FileUtils::getInstance()->getSearchPaths(), paths);
    // Matching lines are collected in trace order and the whole list is compared, so a wrong
    // order, a missing key or a second write of false would fail; other keys are skipped.
    std::vector<std::string> keysInOrder;
    for (const std::string& l : traceWith({"\"ev\":\"setting\"", "\"value\":false"}))
        for (const char* k : {"downloadBigBanner", "downloadmoreapps", "dDone", "exitVisible"})
            if (l.find(std::string("\"key\":\"") + k + "\"") != std::string::npos) keysInOrder.push_back(k);
    EXPECT_EQ(keysInOrder, (std::vector<std::string>{"downloadBigBanner", "downloadmoreapps", "dDone", "exitVisible"}));
    frames(2);
    ASSERT_NE(scene(), nullptr);
    EXPECT_EQ(scene()->getScreenName(), "GamePlaySceneFaceSpa");
}

TEST_F(LaunchTest, AnExistingViewIsKept) {
    Director::getInstance()->setOpenGLView(new GLView("hostView"));
    GLView* view = Director::getInstance()->getOpenGLView();
    tuftwick_app_init(nullptr);
    ASSERT_TRUE(Application::getInstance()->applicationDidFinishLaunching());
    // Same pointer, and still its own name: the launch must neither replace the view nor rename
    // it.
    EXPECT_EQ(Director::getInstance()->getOpenGLView(), view);
    EXPECT_EQ(view->getName(), "hostView");
}

TEST_F(LaunchTest, BackgroundFreezesTimeAndTouchesNothingElse) {
    tuftwick_app_init(nullptr);
    Application* app = Application::getInstance();
    ASSERT_TRUE(app->applicationDidFinishLaunching());
    frames(5);
    clearTrace();
    double t = Director::getInstance()->getGameTime();
    InputRouter::background();
    frames(30);
    // Exact equality is right for this double: 30 frames in the background must add nothing, while
    // a single frame after the return must.
    EXPECT_EQ(Director::getInstance()->getGameTime(), t);
    InputRouter::foreground();
    frames(1);
    EXPECT_GT(Director::getInstance()->getGameTime(), t);
    EXPECT_TRUE(traceWith({"\"ev\":\"setting\""}).empty());
    EXPECT_TRUE(traceWith({"\"ev\":\"music\""}).empty());
    EXPECT_TRUE(traceWith({"\"ev\":\"effect\""}).empty());
}

TEST_F(LaunchTest, UnknownSceneFailsLaunch) {
    setFirstScreenName("NoSuchScreen");
    tuftwick_app_init(nullptr);
    EXPECT_FALSE(Application::getInstance()->applicationDidFinishLaunching());
}
