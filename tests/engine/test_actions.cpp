// Actions: their timing at 30 frames per second, leftover time in composites, eases, and their
// lifetime (stopping, dying with the node, call-backs that destroy their own node).
#include "TestFiles.h"

#include <engine/actions/ActionManager.h>
#include <engine/actions/Actions.h>
#include <engine/backend/sdl/Renderer.h>
#include <engine/scene/Director.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/Texture.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace engine;

namespace {

// --- fixtures -----------------------------------------------------------------------------------

using testfiles::writePng;

/// A node that reports its own destruction.
struct Watched : Node {
    // Points at a flag owned by the test, which must outlive the node; while it is null the
    // destructor reports nothing.
    bool* destroyed = nullptr;
    ~Watched() override {
        if (destroyed) *destroyed = true;
    }
};

// Gives each test a running scene on a director stepped by hand at 30 fps, so times turn into
// frame counts: 0.1 s is 3 frames, 0.5 s is 15. `d` is fetched before SetUp resets the director,
// so the fixture relies on reset() leaving that same object usable.
struct ActionTest : ::testing::Test {
    Director* d = Director::getInstance();
    Scene* scene = nullptr;

    void SetUp() override {
        Director::reset();
        d->setAnimationInterval(1.0 / 30);
        scene = Scene::create();
        d->runWithScene(scene);
        d->mainLoop();  // the scene enters at this frame's boundary
        // A fatal failure in SetUp makes googletest skip the test body, so no test goes on with a
        // scene that has not entered.
        ASSERT_TRUE(scene->isRunning());
    }
    void TearDown() override { Director::reset(); }

    // The scene holds the node, so the returned pointer is good until the node is removed from it
    // or the fixture is torn down.
    Node* addNode(Vec2 pos = {}) {
        Node* n = Node::create();
        n->setPosition(pos);
        scene->addChild(n);
        return n;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) d->mainLoop();
    }
    // The tests note this number when an action starts and again inside its call-backs; the
    // difference is the delay in frames.
    uint64_t frame() const { return d->getTotalFrames(); }
};

// `what` labels both checks, so a failure inside a table loop names its case. The default
// tolerance absorbs float rounding from adding up many small steps.
void expectNear(Vec2 got, Vec2 want, const std::string& what, float tol = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
}

// --- timing at 30 frames per second ---------------------------------------------------------------

TEST_F(ActionTest, DelayCallbackRunsOnTheFrameItsTimeIsReached) {
    struct Case {
        float delay;
        uint64_t framesLater;  // after the frame the action was started in
    };
    // A call-back runs on the first frame at which the elapsed time covers the delay. 0.05 s is
    // 1.5 frames, so it runs on the 2nd; 0.0334 s is just over one frame of 0.03333 s and also
    // needs 2. A delay of 0 still waits for the next frame. The long delays check that summed
    // rounding does not cost an extra frame: 2.0 s must be exactly 60.
    const Case cases[] = {{0, 1},     {1.0f / 30, 1}, {0.05f, 2}, {0.1f, 3},  {0.2f, 6},
                          {0.5f, 15}, {0.7f, 21},     {1.0f, 30}, {2.0f, 60}, {0.0334f, 2}};
    // Started between two frames (a touch handler) and from a timer call-back inside a frame:
    // both count from the frame number current when runAction is called.
    for (bool insideFrame : {false, true}) {
        for (const Case& c : cases) {
            Node* n = addNode();
            uint64_t started = 0, ran = 0;
            // Takes `n` by value and the two counters by reference. The counters live for one
            // round of the loop, and the node is removed at the end of that same round.
            auto start = [&, n] {
                started = frame();
                n->runAction(sequence({delayTime(c.delay), callFunc([&] { ran = frame(); })}));
            };
            if (insideFrame)
                n->scheduleOnce([&](float) { start(); }, 0, "start");
            else
                start();
            // The five spare frames cover the one in which the timer call-back fires and leave
            // room for a late call-back to show up as a wrong number instead of as 0.
            frames(int(c.framesLater) + 5);
            // Zero here means `start` was never called, which would make the comparison below
            // meaningless.
            ASSERT_NE(started, 0u);
            EXPECT_EQ(ran, started + c.framesLater)
                << "delay " << c.delay << (insideFrame ? " started inside a frame" : " started between frames");
            n->removeFromParent();
        }
    }
}

TEST_F(ActionTest, ZeroLengthStepsInARowAllRunInOneFrame) {
    Node* n = addNode();
    std::vector<std::pair<char, uint64_t>> calls;
    // `c` is captured by value because the parameter is gone by the time the call-back runs;
    // `calls` belongs to the test and outlives the action.
    auto mark = [&](char c) { return callFunc([&calls, c, this] { calls.emplace_back(c, frame()); }); };
    uint64_t f = frame();
    n->runAction(sequence({mark('a'), delayTime(0), mark('b'), delayTime(0), delayTime(0), mark('c'), delayTime(0.1f),
                           mark('d'), mark('e'), delayTime(0), mark('f')}));
    frames(10);
    // The zero delays use up no time, so a, b and c share the first frame and the 0.1 s delay
    // still gets that frame's whole 1/30 s. It therefore ends on the third frame, not the fourth,
    // and d, e and f follow at once.
    std::vector<std::pair<char, uint64_t>> want = {{'a', f + 1}, {'b', f + 1}, {'c', f + 1},
                                                   {'d', f + 3}, {'e', f + 3}, {'f', f + 3}};
    EXPECT_EQ(calls, want);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, AnActionStartedByACallbackAdvancesFromTheNextFrame) {
    Node* n = addNode();
    uint64_t f = frame(), innerStart = 0, innerRan = 0;
    // The outer delay ends at f + 3. The inner action is instant, yet it must wait for f + 4: an
    // action added while the actions are being advanced does not take part in that same pass.
    n->runAction(sequence({delayTime(0.1f), callFunc([&, n] {
                               innerStart = frame();
                               n->runAction(callFunc([&] { innerRan = frame(); }));
                           })}));
    frames(10);
    EXPECT_EQ(innerStart, f + 3);
    EXPECT_EQ(innerRan, f + 4);
}

// --- composites and leftover time ---------------------------------------------------------------

TEST_F(ActionTest, SequenceLeftoverTimePassesToTheNextStep) {
    // `steps` are the seconds handed to step() one after the other; `want` and `done` are checked
    // once, after the last of them.
    struct Case {
        std::vector<float> steps;
        Vec2 want;
        bool done;
    };
    // One step of 0.7 s finishes the first move with 0.2 s left over, which is 0.4 of the second:
    // (100, 40). Three steps of 0.3 s cross the border in the middle of the second step and end at
    // 0.9 s, 0.8 of the second move: (100, 80). Exactly 0.5 s completes the first move but not the
    // sequence, and 1.2 s stops at the end without overshooting.
    const Case cases[] = {
        {{0.7f}, {100, 40}, false},  // 0.2 s into the second move
        {{0.25f}, {50, 0}, false},  {{0.25f, 0.25f}, {100, 0}, false},
        {{0.5f}, {100, 0}, false},  {{0.3f, 0.3f, 0.3f}, {100, 80}, false},
        {{1.2f}, {100, 100}, true}, {{0.9f, 0.9f}, {100, 100}, true},
    };
    for (const Case& c : cases) {
        // Node and action are driven by hand, without the director, so the test holds its own
        // reference to both.
        RefPtr<Node> n(Node::create());
        RefPtr<Sequence> s(sequence({moveBy(0.5f, {100, 0}), moveBy(0.5f, {0, 100})}));
        s->startWithTarget(n.get());
        std::string what = "steps:";
        for (float dt : c.steps) {
            s->step(dt);
            what += " " + std::to_string(dt);
        }
        expectNear(n->getPosition(), c.want, what);
        EXPECT_EQ(s->isDone(), c.done) << what;
    }
}

TEST_F(ActionTest, SpawnRunsChildrenTogetherForTheLongestDuration) {
    RefPtr<Node> n(Node::create());
    int calls = 0;
    RefPtr<Spawn> s(spawn({moveBy(1, {100, 0}), moveBy(0.5f, {0, 50}), callFunc([&] { ++calls; })}));
    EXPECT_FLOAT_EQ(s->getDuration(), 1);
    s->startWithTarget(n.get());
    // Both moves get the same time. After 0.25 s x is a quarter of 100 and y is half of 50; from
    // 0.5 s on the shorter move is over and y stays at 50 while x goes on to 100.
    const Vec2 want[] = {{25, 25}, {50, 50}, {75, 50}, {100, 50}};
    for (int i = 0; i < 4; ++i) {
        s->step(0.25f);
        expectNear(n->getPosition(), want[i], "after step " + std::to_string(i + 1));
        EXPECT_EQ(calls, 1) << "the call-back runs once, at the first step";
        EXPECT_EQ(s->isDone(), i == 3);
    }
}

TEST_F(ActionTest, RepeatRunsEachRoundWithLeftoverTime) {
    {
        RefPtr<Node> n(Node::create());
        RefPtr<Repeat> r(repeat(moveBy(0.5f, {10, 0}), 3));
        EXPECT_FLOAT_EQ(r->getDuration(), 1.5f);
        r->startWithTarget(n.get());
        // 0.7 s is one full round (10) plus 0.2 s of the next, 0.4 of another 10: 14. The
        // following 1.0 s brings the total to 1.7 s, past the 1.5 s that three rounds last, so x
        // stops at 30.
        r->step(0.7f);
        EXPECT_NEAR(n->getPositionX(), 14, 1e-3);
        r->step(1.0f);
        EXPECT_NEAR(n->getPositionX(), 30, 1e-3);
        EXPECT_TRUE(r->isDone());
    }
    // Rounds of a delayed call-back at 30 fps, and all rounds of an instant action at once.
    Node* n = addNode();
    std::vector<uint64_t> at;
    uint64_t f = frame();
    // Rounds follow each other without a lost frame: 3 frames each give f + 3, f + 6 and f + 9. A
    // count of 0, tried below, must finish without running its content even once.
    n->runAction(repeat(sequence({delayTime(0.1f), callFunc([&] { at.push_back(frame()); })}), 3));
    int instant = 0;
    n->runAction(repeat(callFunc([&] { ++instant; }), 4));
    int never = 0;
    n->runAction(repeat(callFunc([&] { ++never; }), 0));
    frames(15);
    EXPECT_EQ(at, (std::vector<uint64_t>{f + 3, f + 6, f + 9}));
    EXPECT_EQ(instant, 4);
    EXPECT_EQ(never, 0);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
    // A step longer than several rounds runs every one of them.
    RefPtr<Node> m(Node::create());
    int calls = 0;
    RefPtr<Repeat> r(repeat(sequence({delayTime(0.1f), callFunc([&] { ++calls; })}), 5));
    r->startWithTarget(m.get());
    // 0.35 s holds three whole rounds and half of the fourth. The 10 s step after it has time for
    // far more rounds than remain, but the count stops it at 5.
    r->step(0.35f);
    EXPECT_EQ(calls, 3);
    r->step(10);
    EXPECT_EQ(calls, 5);
}

TEST_F(ActionTest, RepeatForeverCarriesLeftoverTimeIntoTheNextRound) {
    RefPtr<Node> n(Node::create());
    int calls = 0;
    // The call-back leads the round, so it counts rounds started, not rounds finished; that is why
    // the round beginning at exactly 1.0 s is counted too.
    RefPtr<RepeatForever> r(repeatForever(sequence({callFunc([&] { ++calls; }), delayTime(0.1f)})));
    r->startWithTarget(n.get());
    for (int i = 0; i < 4; ++i) r->step(0.25f);
    // Rounds start at 0, 0.1, ..., 1.0 s: eleven call-backs in one second.
    EXPECT_EQ(calls, 11);
    EXPECT_FALSE(r->isDone());

    // The same at 30 fps: a round every three frames.
    Node* m = addNode();
    std::vector<uint64_t> at;
    uint64_t f = frame();
    // Here the call-back ends the round instead, so the first one comes after three frames and not
    // at the start.
    m->runAction(repeatForever(sequence({delayTime(0.1f), callFunc([&] { at.push_back(frame()); })})));
    frames(12);
    EXPECT_EQ(at, (std::vector<uint64_t>{f + 3, f + 6, f + 9, f + 12}));
    EXPECT_EQ(m->getNumberOfRunningActions(), 1u);
}

TEST_F(ActionTest, RepeatForeverOfZeroLengthContentRunsOncePerFrame) {
    RefPtr<Node> n(Node::create());
    int calls = 0;
    // A round that takes no time never uses up the step, so carrying leftover time on would loop
    // without end. The rule checked here is one round per step: ten steps, ten calls.
    RefPtr<RepeatForever> r(repeatForever(sequence({callFunc([&] { ++calls; }), delayTime(0)})));
    r->startWithTarget(n.get());
    for (int i = 0; i < 10; ++i) r->step(1.0f / 30);
    EXPECT_EQ(calls, 10);

    RefPtr<RepeatForever> empty(repeatForever(delayTime(0)));
    empty->startWithTarget(n.get());
    empty->step(1);  // returns: nothing to loop on

    // Very short rounds are capped per step instead of running for ever.
    int tiny = 0;
    RefPtr<RepeatForever> t(repeatForever(sequence({callFunc([&] { ++tiny; }), delayTime(1e-4f)})));
    t->startWithTarget(n.get());
    t->step(1.0f / 30);
    // 1/30 s holds about 333 rounds of 0.0001 s, so at least 300 must run. The upper bound is the
    // per-step cap, with one more allowed for the leading call-back of a round that was started
    // but not completed.
    EXPECT_GE(tiny, 300);
    EXPECT_LE(tiny, int(RepeatForever::kMaxRoundsPerStep) + 1);
}

TEST_F(ActionTest, EasedSequenceShakeReturnsToItsStartEveryRound) {
    struct Case {
        const char* name;
        ActionEase* (*ease)(ActionInterval*);
        float middleX;  // half-way through a round: the eased time picks the point
    };
    // The round lasts 0.2 s and turns round at 105. The in-out curves map half to half, which is
    // exactly the turning point. Cubic in maps 0.5 to 0.125, or 0.025 s: a quarter of the way out,
    // 101.25. Cubic out maps it to 0.875, or 0.175 s: three quarters of the way back, again
    // 101.25.
    const Case cases[] = {{"exponential", easeExponentialInOut, 105},
                          {"bounce", easeBounceInOut, 105},
                          {"cubic in-out", easeCubicInOut, 105},
                          {"cubic in", easeCubicIn, 101.25f},
                          {"cubic out", easeCubicOut, 101.25f}};
    for (const Case& c : cases) {
        Node* n = addNode({100, 100});
        n->runAction(repeatForever(c.ease(sequence({moveBy(0.1f, {5, 0}), moveBy(0.1f, {-5, 0})}))));
        float minX = 100, maxX = 100;
        // Fifty rounds, because an error left by one round would add up over the following ones
        // and become visible.
        for (int round = 1; round <= 50; ++round) {
            for (int i = 0; i < 6; ++i) {
                d->mainLoop();
                minX = std::min(minX, n->getPositionX());
                maxX = std::max(maxX, n->getPositionX());
                // A round is six frames, so the third one (i == 2) is its middle.
                if (i == 2) {
                    EXPECT_NEAR(n->getPositionX(), c.middleX, 1e-3) << c.name << " round " << round << " middle";
                }
            }
            // Asserted, not just expected: once the node has drifted, the later rounds would only
            // repeat the same failure.
            ASSERT_NEAR(n->getPositionX(), 100, 1e-3) << c.name << " round " << round;
            ASSERT_NEAR(n->getPositionY(), 100, 1e-6) << c.name;
        }
        // The node may not leave the stretch between 100 and 105 on any frame, even where a curve
        // runs back and forth.
        EXPECT_GE(minX, 100 - 1e-3) << c.name;
        EXPECT_LE(maxX, 105 + 1e-3) << c.name;
        // The action repeats for ever, so it ends only when its node goes.
        n->removeFromParent();
    }
}

TEST_F(ActionTest, BounceEaseRunsASequenceBackAndForth) {
    // The bounce curve turns round; the sequence must undo and redo its children.
    RefPtr<Node> n(Node::create());
    RefPtr<ActionEase> e(
        easeBounceInOut(sequence({delayTime(0.25f), scaleTo(0.25f, 2), delayTime(0.25f), scaleTo(0.25f, 0.5f)})));
    e->startWithTarget(n.get());
    // Thirty steps of 1/30 s add up to the sequence's length of 1 s, so the ease is done right
    // after the loop.
    for (int i = 0; i < 30; ++i) {
        e->step(1.0f / 30);
        // The scale goes from 1 to 2 and then to 0.5, so a value outside 0.5 to 2 would mean that
        // a child was undone or redone from the wrong starting scale.
        EXPECT_GE(n->getScale(), 0.5f - 1e-4) << "frame " << i;
        EXPECT_LE(n->getScale(), 2 + 1e-4) << "frame " << i;
    }
    EXPECT_TRUE(e->isDone());
    EXPECT_FLOAT_EQ(n->getScaleX(), 0.5f);
    EXPECT_FLOAT_EQ(n->getScaleY(), 0.5f);
}

// --- eases --------------------------------------------------------------------------------------

TEST_F(ActionTest, EaseCurvesKeepTheirEndPoints) {
    struct Case {
        const char* name;
        EaseCurve curve;
        float atHalf;
    };
    // Cubic in at one half is 0.5 cubed, 0.125; cubic out mirrors it, 1 - 0.125 = 0.875. The
    // in-out curves are symmetric about their middle and give 0.5.
    const Case cases[] = {{"cubic in", EaseCurve::CubicIn, 0.125f},
                          {"cubic out", EaseCurve::CubicOut, 0.875f},
                          {"cubic in-out", EaseCurve::CubicInOut, 0.5f},
                          {"exponential in-out", EaseCurve::ExponentialInOut, 0.5f},
                          {"bounce in-out", EaseCurve::BounceInOut, 0.5f}};
    for (const Case& c : cases) {
        // Compared exactly, without a tolerance: an eased action lands on its target only if the
        // curve gives exactly 1 at the end. The usual exponential formula merely comes close to 0
        // and 1 there.
        EXPECT_EQ(easeValue(c.curve, 0), 0.0f) << c.name;
        EXPECT_EQ(easeValue(c.curve, 1), 1.0f) << c.name;
        EXPECT_NEAR(easeValue(c.curve, 0.5f), c.atHalf, 1e-5) << c.name;
        EXPECT_EQ(easeValue(c.curve, -0.5f), 0.0f) << c.name << " below 0";
        EXPECT_EQ(easeValue(c.curve, 1.5f), 1.0f) << c.name << " above 1";
        // Samples the whole curve in steps of 0.01: it may turn back on the way but must stay
        // between 0 and 1.
        for (int i = 0; i <= 100; ++i) {
            float v = easeValue(c.curve, i / 100.0f);
            EXPECT_GE(v, -1e-6f) << c.name << " at " << i;
            EXPECT_LE(v, 1 + 1e-6f) << c.name << " at " << i;
        }
        // Through an action: the end point is the exact target.
        RefPtr<Node> n(Node::create());
        RefPtr<ActionEase> e(ActionEase::create(moveTo(1, {100, -40}), c.curve));
        e->startWithTarget(n.get());
        e->step(0.5f);
        EXPECT_NEAR(n->getPositionX(), 100 * c.atHalf, 1e-3) << c.name;
        e->step(0.5f);
        EXPECT_EQ(n->getPosition(), Vec2(100, -40)) << c.name;
        EXPECT_TRUE(e->isDone()) << c.name;
    }
}

// --- property actions ---------------------------------------------------------------------------

TEST_F(ActionTest, PropertyActionsReachTheirTargetsExactly) {
    // A snapshot of the properties the actions change. The defaulted == compares them exactly,
    // which is what the end states are held to; the half-way positions and scales get a tolerance.
    struct State {
        Vec2 pos;
        float sx, sy;
        Color3B color;
        uint8_t opacity;
        bool operator==(const State&) const = default;
    };
    auto read = [](Node* n) {
        return State{n->getPosition(), n->getScaleX(), n->getScaleY(), n->getColor(), n->getOpacity()};
    };
    // The opacity starts at 100 so that fading in and fading out both have a way to go. Only
    // position and opacity are set on the node below; scale 1 and white are what a new node has.
    const State start{{10, 20}, 1, 1, {255, 255, 255}, 100};
    struct Case {
        const char* name;
        // A factory instead of a ready action, so that the action is made when its case runs and
        // not when the table is built.
        std::function<ActionInterval*()> make;
        State half, end;
    };
    // Half-way values are the mean of start and target, with byte values rounded up at .5: fadeIn
    // from 100 to 255 gives 177.5, so 178, and the blue of tintTo from 255 to 0 gives 127.5, so
    // 128. moveTo ends at the given point while moveBy adds to (10, 20).
    const Case cases[] = {
        {"moveTo",
         [] {
             return moveTo(1, {110, -80});
         },
         {{60, -30}, 1, 1, {255, 255, 255}, 100},
         {{110, -80}, 1, 1, {255, 255, 255}, 100}},
        {"moveBy",
         [] {
             return moveBy(1, {100, 100});
         },
         {{60, 70}, 1, 1, {255, 255, 255}, 100},
         {{110, 120}, 1, 1, {255, 255, 255}, 100}},
        {"scaleTo",
         [] { return scaleTo(1, 3); },
         {{10, 20}, 2, 2, {255, 255, 255}, 100},
         {{10, 20}, 3, 3, {255, 255, 255}, 100}},
        {"scaleTo xy",
         [] { return scaleTo(1, 0, 2); },
         {{10, 20}, 0.5f, 1.5f, {255, 255, 255}, 100},
         {{10, 20}, 0, 2, {255, 255, 255}, 100}},
        {"tintTo",
         [] {
             return tintTo(1, {55, 155, 0});
         },
         {{10, 20}, 1, 1, {155, 205, 128}, 100},
         {{10, 20}, 1, 1, {55, 155, 0}, 100}},
        {"fadeIn",
         [] { return fadeIn(1); },
         {{10, 20}, 1, 1, {255, 255, 255}, 178},
         {{10, 20}, 1, 1, {255, 255, 255}, 255}},
        {"fadeOut",
         [] { return fadeOut(1); },
         {{10, 20}, 1, 1, {255, 255, 255}, 50},
         {{10, 20}, 1, 1, {255, 255, 255}, 0}},
        {"fadeTo",
         [] { return fadeTo(1, 200); },
         {{10, 20}, 1, 1, {255, 255, 255}, 150},
         {{10, 20}, 1, 1, {255, 255, 255}, 200}},
        {"delayTime", [] { return delayTime(1); }, start, start},
    };
    for (const Case& c : cases) {
        RefPtr<Node> n(Node::create());
        n->setPosition(start.pos);
        n->setOpacity(start.opacity);
        RefPtr<ActionInterval> a(c.make());
        a->startWithTarget(n.get());
        a->step(0.5f);
        State h = read(n.get());
        expectNear(h.pos, c.half.pos, c.name);
        EXPECT_NEAR(h.sx, c.half.sx, 1e-4) << c.name;
        EXPECT_NEAR(h.sy, c.half.sy, 1e-4) << c.name;
        EXPECT_EQ(h.color, c.half.color) << c.name;
        EXPECT_EQ(h.opacity, c.half.opacity) << c.name;
        a->step(0.5f);
        EXPECT_TRUE(read(n.get()) == c.end) << c.name;
        EXPECT_TRUE(a->isDone()) << c.name;
    }
    // Zero duration: the target at the first step (the game resets a tint this way).
    RefPtr<Node> n(Node::create());
    n->setColor({1, 2, 3});
    RefPtr<TintTo> t(tintTo(0, Color3B::white()));
    t->startWithTarget(n.get());
    t->step(1.0f / 30);
    EXPECT_EQ(n->getColor(), Color3B::white());
    EXPECT_TRUE(t->isDone());
}

TEST_F(ActionTest, MovesRunningTogetherStack) {
    Node* n = addNode({0, 0});
    // Moves add their own share to the current position. If each wrote start plus progress
    // instead, the last one would overwrite the others; stacked, x is 100 + 10 and y is 60 + 10.
    n->runAction(moveBy(0.5f, {100, 0}));
    n->runAction(moveBy(0.5f, {0, 60}));
    n->runAction(spawn({moveBy(0.5f, {10, 0}), moveBy(0.5f, {0, 10})}));
    frames(20);
    expectNear(n->getPosition(), {110, 70}, "three moves at once");
}

// --- lifetime -----------------------------------------------------------------------------------

TEST_F(ActionTest, StopAllActionsStopsOneNodeOnly) {
    Node* a = addNode();
    Node* b = addNode();
    // The child is there to show that stopping a node's actions does not reach down to its
    // children.
    Node* child = Node::create();
    a->addChild(child);
    int ranA = 0, ranB = 0, ranChild = 0;
    a->runAction(sequence({delayTime(0.1f), callFunc([&] { ++ranA; })}));
    a->runAction(repeatForever(moveBy(0.1f, {1, 0})));
    b->runAction(sequence({delayTime(0.1f), callFunc([&] { ++ranB; })}));
    child->runAction(sequence({delayTime(0.1f), callFunc([&] { ++ranChild; })}));
    // One frame gets all the actions going but is short of the 0.1 s the call-backs wait for, so
    // `ranA` can only stay 0 if the stop works.
    frames(1);
    a->stopAllActions();
    EXPECT_EQ(a->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(b->getNumberOfRunningActions(), 1u);
    // Taken after the stop: the endless move would go on changing x if it were still running.
    float x = a->getPositionX();
    frames(10);
    EXPECT_EQ(ranA, 0);
    EXPECT_EQ(ranB, 1);
    EXPECT_EQ(ranChild, 1);
    EXPECT_EQ(a->getPositionX(), x);
}

// A tag names a kind of pending work: stopping by it cancels every action of the node with that tag
// (a timer queued twice is cancelled twice), and nothing untagged, of another tag or of another node.
TEST_F(ActionTest, StopActionByTagStopsEveryActionWithTheTagOnThatNodeOnly) {
    // `wantTaggedRuns` is 0 when `stopTag` matches the tagged actions, and equals `tagged` when it
    // does not.
    struct Case {
        const char* what;
        int tagged;  // actions tagged 7 on the node
        int stopTag;
        int wantTaggedRuns;
    };
    const Case cases[] = {
        {"one tagged action", 1, 7, 0},
        {"the same timer queued three times", 3, 7, 0},
        {"another tag", 2, 8, 2},
        {"the untagged tag matches nothing", 2, Action::kNoTag, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node* n = addNode();
        Node* other = addNode();
        int tagged = 0, untagged = 0, otherNode = 0;
        Action* first = nullptr;
        for (int i = 0; i < c.tagged; ++i) {
            // The delays are 0.1, 0.2 and 0.3 s, so a stop that found only the first match would
            // let the later ones run. runAction returns the action, which is how it gets its tag
            // after starting.
            Action* t = n->runAction(sequence({delayTime(0.1f + 0.1f * i), callFunc([&] { ++tagged; })}));
            t->setTag(7);
            if (!first) first = t;
        }
        n->runAction(sequence({delayTime(0.1f), callFunc([&] { ++untagged; })}));
        other->runAction(sequence({delayTime(0.1f), callFunc([&] { ++otherNode; })}))->setTag(7);
        EXPECT_EQ(n->getActionByTag(7), first) << "the oldest";
        EXPECT_EQ(n->getActionByTag(Action::kNoTag), nullptr);
        n->stopActionByTag(c.stopTag);
        if (c.stopTag == 7) {
            EXPECT_EQ(n->getActionByTag(7), nullptr);
        }
        // Fifteen frames are 0.5 s, past the longest delay of 0.3 s, so a timer that was not
        // cancelled would have run by then.
        frames(15);
        EXPECT_EQ(tagged, c.wantTaggedRuns);
        EXPECT_EQ(untagged, 1);
        EXPECT_EQ(otherNode, 1);
    }
}

// A call-back may cancel its own kind, itself included, while the actions are being advanced.
TEST_F(ActionTest, StopActionByTagFromACallBackCancelsTheRestOfItsKind) {
    Node* n = addNode();
    // Counts both call-backs of each of the three sequences: it would reach 6 if nothing were
    // cancelled, and 2 if the first sequence cancelled the others but still finished itself.
    int ran = 0;
    for (int i = 0; i < 3; ++i)
        n->runAction(sequence({delayTime(0.1f), callFunc([&, n] {
                                   ++ran;
                                   n->stopActionByTag(7);
                               }),
                               callFunc([&] { ++ran; })}))
            ->setTag(7);
    frames(10);
    EXPECT_EQ(ran, 1) << "the first stops itself and the other two in the same frame";
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, ActionsDieWithTheirNode) {
    bool destroyed = false;
    // `new` gives the test one reference and addChild gives the scene another. Releasing the first
    // leaves the scene as the only owner, so removing the node destroys it at once.
    auto* n = new Watched();
    n->destroyed = &destroyed;
    scene->addChild(n);
    n->release();  // the scene owns it
    int ran = 0;
    n->runAction(sequence({delayTime(0.2f), callFunc([&] { ++ran; })}));
    n->runAction(repeatForever(sequence({moveBy(0.1f, {1, 0}), callFunc([&] { ++ran; })})));
    // Taken while both of the node's actions are registered; after the node's death the manager
    // must hold exactly two fewer.
    std::size_t before = d->getActionManager()->size();
    frames(1);
    n->removeFromParent();
    EXPECT_TRUE(destroyed);
    frames(20);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(d->getActionManager()->size(), before - 2);
}

TEST_F(ActionTest, CallbackThatDestroysItsOwnNodeIsSafe) {
    struct Case {
        const char* name;
        // Builds an action that calls `kill` to remove its own node and `after` in a place that
        // shows whether the action went on past that point.
        std::function<Action*(std::function<void()> kill, std::function<void()> after)> make;
    };
    using Fn = std::function<void()>;
    // Each kind of composite is still in the middle of its own loop or step when `kill` takes the
    // node away, so each one has to notice this by itself.
    const Case cases[] = {
        {"sequence",
         [](Fn kill, Fn after) {
             return sequence({delayTime(0.1f), callFunc(kill), moveBy(0.1f, {5, 0}), callFunc(after)});
         }},
        {"leading call-back",
         [](Fn kill, Fn after) {
             return sequence({callFunc(kill), callFunc(after)});
         }},
        {"spawn",
         [](Fn kill, Fn after) {
             return spawn({moveBy(0.2f, {1, 1}), callFunc(kill), callFunc(after)});
         }},
        {"repeat",
         [](Fn kill, Fn after) {
             return repeat(sequence({callFunc(kill), callFunc(after)}), 3);
         }},
        {"repeatForever",
         [](Fn kill, Fn after) {
             return repeatForever(sequence({delayTime(0.05f), callFunc(kill), callFunc(after)}));
         }},
        {"ease",
         [](Fn kill, Fn after) {
             return easeCubicInOut(sequence({delayTime(0.1f), callFunc(kill), callFunc(after)}));
         }},
        {"nested",
         [](Fn kill, Fn after) {
             Spawn* both = spawn({callFunc(kill), callFunc(after)});
             return repeatForever(easeBounceInOut(sequence({delayTime(0.1f), both, callFunc(after)})));
         }},
    };
    // Removal with cleanup also stops the node's actions; without it they stay attached, so the
    // node's end is reached in a different way.
    for (bool cleanup : {true, false}) {
        for (const Case& c : cases) {
            bool destroyed = false;
            auto* n = new Watched();
            n->destroyed = &destroyed;
            scene->addChild(n);
            n->release();
            int after = 0;
            auto kill = [n, cleanup] { n->removeFromParent(cleanup); };
            n->runAction(c.make(kill, [&after] { ++after; }));
            // It makes sure that the node has an action besides the one whose call-back removes it
            // while the actions are being advanced.
            n->runAction(repeatForever(moveBy(0.1f, {1, 0})));  // a sibling action on the same node
            // -1 means the node is still alive. The count is noted at the end of the frame in
            // which it died, and the last check shows that none of the later frames raised it.
            int afterAtDeath = -1;
            for (int i = 0; i < 20; ++i) {
                d->mainLoop();
                if (destroyed && afterAtDeath < 0) afterAtDeath = after;
            }
            std::string what = std::string(c.name) + (cleanup ? " (with cleanup)" : " (without cleanup)");
            EXPECT_TRUE(destroyed) << what;
            // With cleanup the rest of the action is cut off at once; without, that step runs to
            // its end (the node dies after it). Nothing runs once the node is gone.
            if (cleanup) {
                EXPECT_EQ(after, 0) << what;
            }
            EXPECT_EQ(after, afterAtDeath) << what;
        }
    }
}

TEST_F(ActionTest, CallbackMayStopItsOwnActionAndStartAnother) {
    Node* n = addNode();
    int next = 0, rest = 0;
    n->runAction(sequence({delayTime(0.1f), callFunc([&, n] {
                               // The order matters: stopping comes first, since the other way
                               // round would cancel the new action too. The rest of the running
                               // sequence must not follow, so `rest` stays 0.
                               n->stopAllActions();
                               n->runAction(sequence({delayTime(0.1f), callFunc([&] { ++next; })}));
                           }),
                           callFunc([&] { ++rest; })}));
    frames(10);
    EXPECT_EQ(rest, 0);
    EXPECT_EQ(next, 1);
}

TEST_F(ActionTest, ActionsOfANodeOutOfTheTreeAreHeldStill) {
    Node* n = addNode({0, 0});
    // Without this reference, taking the node out of the scene would destroy it and its action
    // with it.
    RefPtr<Node> keep(n);
    // 30 units in 1 s is one unit per frame, so x equals the number of frames the node has spent
    // in the tree.
    n->runAction(moveBy(1, {30, 0}));
    frames(10);
    EXPECT_NEAR(n->getPositionX(), 10, 1e-3);
    n->removeFromParent(false);
    // Long enough to finish the move if time still counted; back in the scene, the node needs the
    // 20 frames that were left.
    frames(30);
    EXPECT_NEAR(n->getPositionX(), 10, 1e-3);
    scene->addChild(n);
    frames(20);
    EXPECT_NEAR(n->getPositionX(), 30, 1e-3);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, OneActionObjectRunsOnOneNodeAtATime) {
    Node* a = addNode();
    Node* b = addNode();
    MoveBy* m = moveBy(0.1f, {10, 0});
    a->runAction(m);
    b->runAction(m);  // refused with a warning: it would take the action from a
    // The clone is a separate object, free to run on b although the original is busy on a. That b
    // ends at 10 and not 20 shows that the refused action did not move it as well.
    b->runAction(m->clone());
    frames(10);
    EXPECT_NEAR(a->getPositionX(), 10, 1e-3);
    EXPECT_NEAR(b->getPositionX(), 10, 1e-3);
}

TEST_F(ActionTest, NullChildrenAreSkipped) {
    Node* n = addNode();
    int ran = 0;
    // Null entries are dropped when the sequence is built, so its size counts just the one
    // call-back.
    Sequence* s = sequence({nullptr, callFunc([&] { ++ran; }), nullptr});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->size(), 1u);
    n->runAction(s);
    // A wrapper has nothing to run without its inner action, so these factories hand the null on,
    // and runAction then ignores it.
    EXPECT_EQ(repeat(nullptr, 2), nullptr);
    EXPECT_EQ(repeatForever(nullptr), nullptr);
    EXPECT_EQ(easeCubicIn(nullptr), nullptr);
    n->runAction(nullptr);
    frames(2);
    EXPECT_EQ(ran, 1);
}

// --- frame animation ----------------------------------------------------------------------------

TEST_F(ActionTest, AnimateShowsEachFrameForItsDelay) {
    // The process id keeps test runs going on at the same time out of each other's files.
    std::string dir = std::filesystem::temp_directory_path() / ("tuftwick_anim_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::vector<std::string> files = {dir + "/f0.png", dir + "/f1.png", dir + "/f2.png"};
    // The images are 10x20, 11x21 and 12x22, so the sprite's size tells which one it shows.
    for (int i = 0; i < 3; ++i) writePng(files[std::size_t(i)], 10 + i, 20 + i);

    Sprite* s = Sprite::create();
    scene->addChild(s);
    std::vector<std::pair<uint64_t, std::string>> shown;
    uint64_t f = frame();
    s->runAction(animate(files, 0.1f));
    for (int i = 0; i < 12; ++i) {
        d->mainLoop();
        std::string name = s->getTexture() ? s->getTexture()->requestedName() : "";
        // Adds an entry only when the picture changes, so `shown` lists each picture with the
        // first frame it was seen on.
        if (shown.empty() || shown.back().second != name) shown.emplace_back(frame(), name);
    }
    // The first picture appears with the first step; the next ones are due after 0.1 and 0.2 s, on
    // the 3rd and 6th frame. The last is due to end on the 9th and stays on the sprite, well
    // within the 12 frames run.
    std::vector<std::pair<uint64_t, std::string>> want = {{f + 1, files[0]}, {f + 3, files[1]}, {f + 6, files[2]}};
    EXPECT_EQ(shown, want);
    EXPECT_EQ(s->getContentSize(), Size(12, 22)) << "the size follows the frame's image";
    EXPECT_EQ(s->getNumberOfRunningActions(), 0u);

    // An empty list takes no time; a missing frame warns and leaves the sprite empty.
    uint64_t ranAt = 0;
    f = frame();
    s->runAction(sequence({animate({}, 0.1f), callFunc([&] { ranAt = frame(); })}));
    frames(2);
    EXPECT_EQ(ranAt, f + 1);
    // The empty animation must not have cleared the picture left by the earlier one.
    EXPECT_EQ(s->getTexture()->requestedName(), files[2]);
    s->runAction(animate({dir + "/missing.png"}, 0.1f));
    frames(5);
    EXPECT_EQ(s->getTexture(), nullptr);
    // On a node that is not a sprite it does nothing.
    Node* plain = addNode();
    // It still takes its normal time: three pictures of 0.05 s, twice, are 0.3 s or 9 frames, so
    // it is over within the 10 run here.
    plain->runAction(repeat(animate(files, 0.05f), 2));
    frames(10);
    EXPECT_EQ(plain->getNumberOfRunningActions(), 0u);
    std::filesystem::remove_all(dir);
}

}  // namespace
