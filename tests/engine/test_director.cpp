// The Director: scene replacement order and timing, the frame loop (stop/start, timers, the
// main-thread queue) and the exact-fit view conversion.
#include <engine/actions/Actions.h>
#include <engine/base/MainThreadQueue.h>
#include <engine/events/EventDispatcher.h>
#include <engine/events/InputRouter.h>
#include <engine/scene/Director.h>
#include <engine/scene/GLView.h>
#include <engine/scene/Layer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace engine;

namespace {

using Log = std::vector<std::string>;

/// Records its lifecycle calls as "name call @frame". Enter-side calls are recorded before the
/// base call (which walks the children), exit-side ones after it, so the log shows the order
/// in which the engine walks the tree.
template <class Base>
struct Recording : Base {
    // While this is null nothing is recorded. The log must outlive the object, because the
    // destructor still writes to it.
    Log* log = nullptr;
    std::string tag;
    // Both flags are read before the base call, so they show the parent's state at the moment the
    // child starts to enter or exit.
    bool parentRunningAtEnter = false, parentRunningAtExit = false;

    // The frame number is part of the text, so comparing two logs checks the timing as well as the
    // order.
    void rec(const char* what) {
        if (log) log->push_back(tag + " " + what + " @" + std::to_string(Director::getInstance()->getTotalFrames()));
    }
    void onEnter() override {
        rec("enter");
        if (this->getParent()) parentRunningAtEnter = this->getParent()->isRunning();
        Base::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        rec("entered");
        Base::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override {
        rec("exitStart");
        Base::onExitTransitionDidStart();
    }
    void onExit() override {
        if (this->getParent()) parentRunningAtExit = this->getParent()->isRunning();
        Base::onExit();
        rec("exit");
    }
    void cleanup() override {
        Base::cleanup();
        rec("cleanup");
    }
    // This body runs before the base destructor, so the tag and log pointer are still valid. It is
    // also why a parent is logged as destroyed before its child: the node lets go of its children
    // later, in the base part.
    ~Recording() override { rec("destroyed"); }
};

using RecScene = Recording<Scene>;
using RecNode = Recording<Node>;

// Builds a scene with one recorded child, named after the scene with ".child" added. A test that
// reads the scene or the child after it may have left the tree must hold a RefPtr to it.
RecScene* recScene(Log& log, const std::string& tag, RecNode** child = nullptr) {
    auto* s = makeRef<RecScene>();
    s->log = &log;
    s->tag = tag;
    auto* c = makeRef<RecNode>();
    c->log = &log;
    c->tag = tag + ".child";
    s->addChild(c);
    if (child) *child = c;
    return s;
}

// The Director is a single shared object, so it is reset before and after each test; otherwise
// scenes, timers and the frame count would carry over.
struct DirectorTest : ::testing::Test {
    // Fetched once and used across resets, which relies on reset() keeping the same object.
    Director* d = Director::getInstance();
    Log log;  // outlives the scenes: TearDown's reset still records their exits
    void SetUp() override {
        Director::reset();
        // At 1/30 s a frame, the times in these tests become frame counts: 0.1 s is 3 frames and
        // 0.5 s is 15. It is set after the reset, so that the reset cannot undo it.
        d->setAnimationInterval(1.0 / 30);
    }
    void TearDown() override { Director::reset(); }
    // Each call of mainLoop is one frame at the fixed interval, with no waiting for real time.
    // While the animation is stopped, the calls do not move the frame count.
    void frames(int n) {
        for (int i = 0; i < n; ++i) d->mainLoop();
    }
    uint64_t frame() const { return d->getTotalFrames(); }
};

std::string joined(const Log& log) {
    std::string s;
    for (const std::string& l : log) s += "  " + l + "\n";
    return s;
}

// --- scene replacement --------------------------------------------------------------------------

TEST_F(DirectorTest, FadeReplaceFollowsTheDocumentedOrderAndTiming) {
    RecScene* a = recScene(log, "A");
    // The first scene also waits for a frame: the log has it entering at frame 1, not at this
    // call.
    d->runWithScene(a);
    frames(5);
    // Requested between frames 5 and 6: the new scene enters at frame 6's boundary, the fade ends
    // 0.5 s (15 frames) later.
    RecScene* b = recScene(log, "B");
    d->replaceSceneWithFade(b, 0.5f);
    EXPECT_EQ(d->getRunningScene(), a) << "nothing changes before the frame boundary";
    // Runs frames 6 to 25, which covers the whole fade and a few frames after it.
    for (int i = 0; i < 20; ++i) {
        d->mainLoop();
        // The fade begins at frame 6 and lasts 15 frames, so frame 20 is the last one in
        // transition and frame 21 is already clear.
        EXPECT_EQ(d->isInTransition(), frame() >= 6 && frame() < 21) << "frame " << frame();
        EXPECT_EQ(d->isRunningSceneEntered(), frame() < 6 || frame() >= 21) << "frame " << frame();
        // The new scene counts as the running one from the start of the fade, although it is not
        // fully entered until frame 21. Code that needs a settled scene has to ask
        // isRunningSceneEntered.
        EXPECT_EQ(d->getRunningScene(), frame() >= 6 ? static_cast<Scene*>(b) : a) << "frame " << frame();
    }
    // During the fade both scenes are alive: A has just started its exit and B has entered. At
    // frame 21 A exits, is cleaned up and destroyed before B is told that the transition is over.
    const Log want = {
        "A enter @1",           "A.child enter @1", "A entered @1",     "A.child entered @1",    "A exitStart @6",
        "A.child exitStart @6", "B enter @6",       "B.child enter @6", "A.child exit @21",      "A exit @21",
        "A.child cleanup @21",  "A cleanup @21",    "A destroyed @21",  "A.child destroyed @21", "B entered @21",
        "B.child entered @21",
    };
    EXPECT_EQ(log, want) << "got:\n" << joined(log);
}

TEST_F(DirectorTest, ChildrenEnterAfterAndExitBeforeTheirParent) {
    RecNode* child = nullptr;
    RecScene* a = recScene(log, "A", &child);
    // Keeps the child alive after its scene is gone, so that its flags can still be read below.
    RefPtr<RecNode> keep(child);
    d->runWithScene(a);
    frames(1);
    d->replaceScene(Scene::create());
    frames(1);
    EXPECT_TRUE(child->parentRunningAtEnter);
    EXPECT_TRUE(child->parentRunningAtExit) << "children leave while their parent still runs";
    EXPECT_FALSE(child->isRunning());
}

TEST_F(DirectorTest, SceneChangeRequestedInACallbackTakesEffectAtTheFrameBoundary) {
    struct Case {
        const char* name;
        float fade;
        bool fromCallback;  // else between frames, as a touch handler would
    };
    const Case cases[] = {{"replace from a call-back", 0, true},
                          {"fade from a call-back", 0.5f, true},
                          {"replace between frames", 0, false},
                          {"fade between frames", 0.5f, false}};
    for (const Case& c : cases) {
        Director::reset();
        d->setAnimationInterval(1.0 / 30);
        // The reset above still writes the exits of the previous round's scenes to the log, so it
        // is cleared after the reset.
        log.clear();
        RecScene* a = recScene(log, "A");
        d->runWithScene(a);
        frames(1);
        RecScene* b = recScene(log, "B");
        // The final check compares the running scene with b, so b is kept alive for the whole
        // round, whatever the Director does with it.
        RefPtr<RecScene> keepB(b);
        uint64_t requested = 0;
        // Filled in straight after the request, to show that the old scene is still the running
        // one at that moment.
        Scene* runningInCallback = nullptr;
        // Captures locals by reference. The delayed call comes due after about three frames,
        // inside the five run below, so they still exist when it runs.
        auto request = [&] {
            requested = frame();
            if (c.fade > 0)
                d->replaceSceneWithFade(b, c.fade);
            else
                d->replaceScene(b);
            runningInCallback = d->getRunningScene();
        };
        if (c.fromCallback)
            a->runAction(sequence({delayTime(0.1f), callFunc(request)}));
        else
            request();
        frames(5);
        EXPECT_EQ(runningInCallback, a) << c.name;
        // Actions run before the frame's scene change, so a request made in a call-back is carried
        // out in that same frame. A request made between frames 1 and 2 reads frame 1 and is
        // carried out at frame 2.
        uint64_t boundary = c.fromCallback ? requested : requested + 1;
        auto at = std::find(log.begin(), log.end(), "B enter @" + std::to_string(boundary));
        EXPECT_NE(at, log.end()) << c.name << ", requested at frame " << requested << "; log:\n" << joined(log);
        EXPECT_EQ(d->getRunningScene(), b) << c.name;
    }
}

TEST_F(DirectorTest, TheLastRequestInAFrameWinsAndTheOtherSceneNeverEnters) {
    d->runWithScene(recScene(log, "A"));
    frames(1);
    d->replaceScene(recScene(log, "B"));
    d->replaceScene(recScene(log, "C"));
    frames(1);
    // Without a fade, A is completely gone before C enters, all within frame 2. B has no enter or
    // exit entries, just its destruction, because the second request replaced the first before it
    // was acted on.
    const Log want = {"A enter @1",         "A.child enter @1",     "A entered @1",    "A.child entered @1",
                      "A exitStart @2",     "A.child exitStart @2", "A.child exit @2", "A exit @2",
                      "A.child cleanup @2", "A cleanup @2",         "A destroyed @2",  "A.child destroyed @2",
                      "C enter @2",         "C.child enter @2",     "C entered @2",    "C.child entered @2",
                      "B destroyed @2",     "B.child destroyed @2"};
    EXPECT_EQ(log, want) << "got:\n" << joined(log);
}

TEST_F(DirectorTest, AReplaceDuringAFadeFinishesTheFadeFirst) {
    d->runWithScene(recScene(log, "A"));
    frames(1);
    d->replaceSceneWithFade(recScene(log, "B"), 0.5f);
    // These are frames 2 to 6. The fade began at frame 2 and would run until 17, so it is still on
    // when the next request comes.
    frames(5);
    log.clear();
    d->replaceSceneWithFade(recScene(log, "C"), 0.5f);
    frames(1);
    // Frame 7 holds the end of one fade and the start of the next. A leaves and B gets its
    // "entered" call first, so B is fully entered before its own exit starts; no scene skips a
    // step of its life cycle.
    const Log want = {"A.child exit @7",      "A exit @7",          "A.child cleanup @7",
                      "A cleanup @7",         "A destroyed @7",     "A.child destroyed @7",
                      "B entered @7",         "B.child entered @7", "B exitStart @7",
                      "B.child exitStart @7", "C enter @7",         "C.child enter @7"};
    EXPECT_EQ(log, want) << "got:\n" << joined(log);
    EXPECT_TRUE(d->isInTransition());
}

// Asking for the scene that is already running (a "play again" that reuses its scene) must leave
// it running and entered, with or without a fade, also while a fade to it is still on.
TEST_F(DirectorTest, ReplacingTheRunningSceneWithItselfKeepsItRunning) {
    struct Case {
        const char* name;
        bool fadeFirst;  // a fade from another scene to it is on when the request comes
        bool fade;
    };
    const Case cases[] = {
        {"replaceScene", false, false},
        {"replaceSceneWithFade", false, true},
        {"replaceSceneWithFade during the fade to it", true, true},
        {"replaceScene during the fade to it", true, false},
    };
    for (const Case& c : cases) {
        // Called by hand to give each row a fresh Director, since the fixture does it just once
        // for the whole test.
        SetUp();
        Scene* s = Scene::create();
        // The scene is replaced by itself, so without this reference a wrong release would leave
        // the checks below reading a dead object.
        RefPtr<Scene> keep(s);
        if (c.fadeFirst) {
            d->runWithScene(Scene::create());
            frames(1);
            d->replaceSceneWithFade(s, 0.5f);
            // Three frames into a fade of 15, so the request arrives while it is still on.
            frames(3);
        } else {
            d->runWithScene(s);
            frames(1);
        }
        if (c.fade)
            d->replaceSceneWithFade(s, 0.5f);
        else
            d->replaceScene(s);
        // Longer than the 15 frames of a 0.5 s fade, so a fade has ended before the final state is
        // checked.
        frames(20);
        EXPECT_EQ(d->getRunningScene(), s) << c.name;
        EXPECT_TRUE(s->isRunning()) << c.name;
        EXPECT_TRUE(d->isRunningSceneEntered()) << c.name;
        EXPECT_FALSE(d->isInTransition()) << c.name;
    }
}

TEST_F(DirectorTest, TouchesWaitOutATransition) {
    d->setOpenGLView(new GLView("test"));
    Scene* a = Scene::create();
    d->runWithScene(a);
    frames(1);
    int touchesOnA = 0;
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch*) {
        ++touchesOnA;
        return true;
    };
    d->getEventDispatcher()->addListener(l, a);
    EXPECT_TRUE(InputRouter::touchAtDesign(TouchPhase::Began, 0, {10, 10}));
    // Ends touch 0, so that the next Began with the same id is a new touch.
    InputRouter::touchAtDesign(TouchPhase::Ended, 0, {10, 10});
    d->replaceSceneWithFade(Scene::create(), 0.5f);
    frames(1);
    // The fade started in the frame just run. The listener belongs to the old scene, which is on
    // its way out, so the touch must be reported as not taken.
    EXPECT_FALSE(InputRouter::touchAtDesign(TouchPhase::Began, 0, {10, 10}));
    InputRouter::touchAtDesign(TouchPhase::Ended, 0, {10, 10});
    EXPECT_EQ(touchesOnA, 1);
}

// --- frame loop ---------------------------------------------------------------------------------

TEST_F(DirectorTest, StopAnimationFreezesTimeAndLosesNothing) {
    Scene* s = Scene::create();
    d->runWithScene(s);
    frames(1);
    Node* n = Node::create();
    s->addChild(n);
    // 30 units in 1 s is one unit a frame, so the position doubles as a count of the frames the
    // action has seen.
    n->runAction(moveBy(1, {30, 0}));
    int ticks = 0;
    // 0.1 s is 3 frames, so ten frames give ticks at 3, 6 and 9. The -1 means repeat without end.
    n->schedule([&](float) { ++ticks; }, 0.1f, -1, 0, "tick");
    frames(10);
    EXPECT_NEAR(n->getPositionX(), 10, 1e-3);
    EXPECT_EQ(ticks, 3);
    uint64_t f = frame();
    double t = d->getGameTime();

    d->stopAnimation();
    EXPECT_FALSE(d->isAnimating());
    int queued = 0;
    MainThreadQueue::post([&] { ++queued; });
    // A stopped loop may still be called; none of these calls may advance time, fire a timer or
    // drain the queue.
    frames(100);
    EXPECT_EQ(frame(), f);
    EXPECT_EQ(d->getGameTime(), t);
    EXPECT_NEAR(n->getPositionX(), 10, 1e-3);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(queued, 0);

    d->startAnimation();
    frames(1);
    EXPECT_EQ(queued, 1) << "work queued while stopped runs at the first frame after";
    // With the 10 frames before the stop and the one just run, this makes 30 frames: one second of
    // game time, and 30 / 3 = 10 ticks.
    frames(19);
    EXPECT_NEAR(n->getPositionX(), 30, 1e-3) << "the move ends exactly 1 s of game time after it began";
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(ticks, 10);
    // One frame ran before the node was added, hence 31 frames and not 30.
    EXPECT_NEAR(d->getGameTime(), 31.0 / 30, 1e-6);
}

TEST_F(DirectorTest, TimersFireOnTheFramesTheirTimeIsReached) {
    Scene* s = Scene::create();
    d->runWithScene(s);
    frames(1);
    struct Case {
        const char* name;
        float interval;
        // Counts the calls after the first one: 2 gives three calls, 0 gives a single one and -1
        // goes on without end.
        int repeat;
        // If set, it takes the place of the first interval. A delay of 0.05 s is 1.5 frames, so
        // the first call comes at frame 2; with an interval of 0.1 s the next follows at frame 5.
        float delay;
        std::vector<uint64_t> want;  // frames after the one it was scheduled in
    };
    const Case cases[] = {
        {"every frame", 0, -1, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"every frame after a delay", 0, -1, 0.05f, {2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"every 0.1 s, three times", 0.1f, 2, 0, {3, 6, 9}},
        {"once after 0.2 s", 0, 0, 0.2f, {6}},
        {"every 0.1 s after 0.05 s", 0.1f, 1, 0.05f, {2, 5}},
    };
    for (const Case& c : cases) {
        Node* n = Node::create();
        s->addChild(n);
        // Each row starts at a different frame, so the calls are counted from here.
        uint64_t f = frame();
        std::vector<uint64_t> got;
        n->schedule([&](float) { got.push_back(frame() - f); }, c.interval, c.repeat, c.delay, "t");
        frames(10);
        EXPECT_EQ(got, c.want) << c.name;
        // The timer holds references to locals of this round, so its node has to go before they
        // do.
        n->removeFromParent();
    }
}

// A timer whose interval or delay is not a number (a rate of 0 / 0 in game code) must not spin the
// frame forever: it counts as 0 (every frame, no delay). The call-back stops itself after 100 calls
// so that the fault shows as a count instead of a hang.
TEST_F(DirectorTest, TimersWithTimesThatAreNotANumberFireOncePerFrame) {
    Scene* s = Scene::create();
    d->runWithScene(s);
    frames(1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float interval, delay;
    };
    const Case cases[] = {{"interval", nan, 0}, {"delay", 0.1f, nan}, {"both", nan, nan}};
    for (const Case& c : cases) {
        Node* n = Node::create();
        s->addChild(n);
        int calls = 0;
        n->schedule(
            [&](float) {
                if (++calls == 100) n->unschedule("t");
            },
            c.interval, -1, c.delay, "t");
        frames(3);
        // NaN is the one value that differs from itself, so this picks the rows with a bad
        // interval: one call in each of the 3 frames. A bad delay with an interval of 0.1 s acts
        // like no delay, and that timer fires once, at the third frame.
        EXPECT_EQ(calls, c.interval != c.interval ? 3 : 1) << c.name;
        n->removeFromParent();
    }
}

TEST_F(DirectorTest, MainThreadQueueRunsWorkFromOtherThreadsOncePerFrame) {
    const auto mainId = std::this_thread::get_id();
    std::vector<int> order;
    bool allOnMain = true;
    int nestedRanAt = -1;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            MainThreadQueue::post([&, i] {
                // No lock is needed: the worker just posts, and the vector is touched when the
                // main thread drains the queue. The next line checks that this is so.
                order.push_back(i);
                allOnMain = allOnMain && std::this_thread::get_id() == mainId;
                // Posted while the queue is being drained. Running such items in the same frame
                // would let work that posts itself again keep the frame from ending.
                if (i == 50) MainThreadQueue::post([&] { nestedRanAt = int(frame()); });
            });
        }
    });
    // Joining first means that all 100 items are queued, so a single frame has to deliver every
    // one.
    worker.join();
    EXPECT_TRUE(order.empty()) << "nothing runs before a frame";
    d->mainLoop();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[std::size_t(i)], i);
    EXPECT_TRUE(allOnMain);
    EXPECT_EQ(nestedRanAt, -1) << "work queued by a drained item waits for the next frame";
    d->mainLoop();
    // The Director was reset before this test, so the two calls of mainLoop are frames 1 and 2.
    EXPECT_EQ(nestedRanAt, 2);

    // Queued while frames run: every item arrives once, in order.
    std::atomic<bool> done{false};
    std::vector<int> seen;
    // This time posting and draining overlap. The producer does not touch the vector itself; it
    // passes a reference to it into the queued work, which the main thread runs.
    std::thread producer([&] {
        for (int i = 0; i < 2000; ++i) MainThreadQueue::post([&seen, i] { seen.push_back(i); });
        // Set after the last post. The loop below also waits for the item count, because items may
        // still be queued at that point.
        done = true;
    });
    while (!done || seen.size() < 2000) d->mainLoop();
    producer.join();
    ASSERT_EQ(seen.size(), 2000u);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(seen[std::size_t(i)], i);
}

// --- view ---------------------------------------------------------------------------------------

TEST_F(DirectorTest, ExactFitScalesEachAxisOnItsOwn) {
    struct Case {
        Size frameSize;
        Vec2 view, design;
    };
    // View y grows downwards and design y upwards, so y is flipped as well as scaled. For a
    // 320x480 frame and view point (32, 48), x is 32 * 640 / 320 = 64 and y is 960 - 48 * 960 /
    // 480 = 864. The 1080x1920 rows have a different scale on each axis, so mixing up the axes
    // would show.
    const Case cases[] = {
        {{320, 480}, {0, 0}, {0, 960}},         {{320, 480}, {320, 480}, {640, 0}},
        {{320, 480}, {160, 240}, {320, 480}},   {{320, 480}, {32, 48}, {64, 864}},
        {{1080, 1920}, {540, 960}, {320, 480}}, {{1080, 1920}, {1080, 0}, {640, 960}},
        {{1080, 1920}, {0, 1920}, {0, 0}},      {{1080, 1920}, {108, 192}, {64, 864}},
    };
    for (const Case& c : cases) {
        GLView v("test");
        v.setFrameSize(c.frameSize);
        v.setDesignResolutionSize(640, 960, ResolutionPolicy::ExactFit);
        std::string what = "frame " + std::to_string(int(c.frameSize.width)) + "x" +
                           std::to_string(int(c.frameSize.height)) + " view " + std::to_string(c.view.x) + "," +
                           std::to_string(c.view.y);
        Vec2 got = v.viewToDesign(c.view);
        EXPECT_NEAR(got.x, c.design.x, 1e-3) << what;
        EXPECT_NEAR(got.y, c.design.y, 1e-3) << what;
        // The way back must undo the conversion, flip included.
        Vec2 back = v.designToView(c.design);
        EXPECT_NEAR(back.x, c.view.x, 1e-3) << what;
        EXPECT_NEAR(back.y, c.view.y, 1e-3) << what;
        // The scale goes from design to view: 1080 / 640 = 1.6875 across and 1920 / 960 = 2 down.
        EXPECT_FLOAT_EQ(v.getScaleX(), c.frameSize.width / 640) << what;
        EXPECT_FLOAT_EQ(v.getScaleY(), c.frameSize.height / 960) << what;
    }
}

TEST_F(DirectorTest, TouchesArriveInDesignSpaceThroughTheView) {
    auto* view = new GLView("test");
    view->setFrameSize({1080, 1920});
    view->setDesignResolutionSize(640, 960, ResolutionPolicy::ExactFit);
    d->setOpenGLView(view);
    EXPECT_EQ(d->getVisibleSize(), Size(640, 960));
    Scene* s = Scene::create();
    d->runWithScene(s);
    frames(1);
    // Starts at a point that no check expects, so a call-back that does not run is noticed.
    Vec2 got{-1, -1};
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch* t) {
        got = t->getLocation();
        return true;
    };
    d->getEventDispatcher()->addListener(l, s);
    // touch() takes view coordinates, where touchAtDesign() takes design ones. Here x is 540 * 640
    // / 1080 = 320 and y is 960 - 480 * 960 / 1920 = 720.
    EXPECT_TRUE(InputRouter::touch(TouchPhase::Began, 3, {540, 480}));
    InputRouter::touch(TouchPhase::Ended, 3, {540, 480});
    EXPECT_NEAR(got.x, 320, 1e-3);
    EXPECT_NEAR(got.y, 720, 1e-3);
}

}  // namespace
