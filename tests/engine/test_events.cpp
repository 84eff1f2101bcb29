// Event dispatch: touch priority (scene graph and fixed), swallowing, delivery of a claimed
// touch, changes to the listener list from inside handlers, keyboard and acceleration.
#include <engine/events/EventDispatcher.h>
#include <engine/events/InputRouter.h>
#include <engine/scene/Director.h>
#include <engine/scene/Layer.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Holds a running scene and a log of what the listeners heard. The Director pointer is taken once
// and used across resets, while the dispatcher and the scene are fetched anew in each SetUp. Tests
// that loop over cases call SetUp and TearDown themselves, and must clear got, which neither of
// them does.
struct EventsTest : ::testing::Test {
    Director* d = Director::getInstance();
    EventDispatcher* ev = nullptr;
    Scene* scene = nullptr;
    std::vector<std::string> got;  // "<listener> <phase>"

    void SetUp() override {
        Director::reset();
        d->setAnimationInterval(1.0 / 30);
        ev = d->getEventDispatcher();
        scene = Scene::create();
        scene->setName("scene");
        d->runWithScene(scene);
        // One frame, so that the scene is running before the first touch: listeners on nodes that
        // are not running hear nothing.
        d->mainLoop();
    }
    void TearDown() override { Director::reset(); }

    // The returned pointer holds no reference of its own; the parent keeps the node alive. A test
    // that takes a node out of the tree and uses it again holds a RefPtr meanwhile.
    Node* node(const std::string& name, Node* parent, int localZ = 0, float globalZ = 0) {
        Node* n = Node::create();
        n->setName(name);
        n->setGlobalZOrder(globalZ);
        parent->addChild(n, localZ);
        return n;
    }
    /// A touch listener that records every phase under `name`; its began returns `claim`.
    EventListenerTouchOneByOne* recorder(const std::string& name, bool claim, bool swallow) {
        auto* l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(swallow);
        l->onTouchBegan = [this, name, claim](Touch* t) {
            // The touch id is appended to the phase, so touch 0 on "front" is logged as "front
            // began0" and simultaneous touches can be told apart.
            got.push_back(name + " began" + std::to_string(t->getId()));
            return claim;
        };
        l->onTouchMoved = [this, name](Touch* t) { got.push_back(name + " moved" + std::to_string(t->getId())); };
        l->onTouchEnded = [this, name](Touch* t) { got.push_back(name + " ended" + std::to_string(t->getId())); };
        l->onTouchCancelled = [this, name](Touch* t) {
            got.push_back(name + " cancelled" + std::to_string(t->getId()));
        };
        return l;
    }
    // Registers with scene graph priority, so the node's place in the drawing order decides when
    // the listener is asked. The log uses the name the node has at this moment.
    EventListenerTouchOneByOne* listenOn(Node* n, bool claim = false, bool swallow = false) {
        auto* l = recorder(n->getName(), claim, swallow);
        ev->addListener(l, n);
        return l;
    }
    bool touch(TouchPhase phase, int id = 0, Vec2 at = {}) {
        // A new Touch starts with one reference and RefPtr takes another; the release gives up the
        // first, so the touch is freed when this function returns.
        RefPtr<Touch> t(new Touch(id, at, at, at));
        t->release();
        // The result tells whether a listener claimed the touch, which the tests compare directly.
        return ev->dispatchTouch(phase, t.get());
    }
};

using Strings = std::vector<std::string>;

// --- priority -----------------------------------------------------------------------------------

TEST_F(EventsTest, SceneGraphPriorityGoesFrontMostFirst) {
    // Drawing order (back to front): behind (z -1 under a), a, a1, a2 (added later, same z),
    // b (z 1), b's child bneg (z -1: drawn before b), b1; then global z 5 (top, under a).
    Node* a = node("a", scene);
    Node* behind = node("behind", a, -1);
    Node* a1 = node("a1", a);
    Node* a2 = node("a2", a);
    Node* b = node("b", scene, 1);
    Node* bneg = node("bneg", b, -1);
    Node* b1 = node("b1", b, 2);
    Node* top = node("top", a, 0, 5);
    // Registered in an order that differs from the drawing order, so the expected result can come
    // only from the tree. No listener claims, so the touch passes through all nine.
    for (Node* n : {a, behind, a1, a2, b, bneg, b1, top, static_cast<Node*>(scene)}) listenOn(n);
    touch(TouchPhase::Began);
    // The drawing order read backwards: it is drawn as scene, behind, a, a1, a2, bneg, b, b1, top.
    Strings want = {"top began0", "b1 began0", "b began0",      "bneg began0", "a2 began0",
                    "a1 began0",  "a began0",  "behind began0", "scene began0"};
    EXPECT_EQ(got, want);
    EXPECT_FALSE(touch(TouchPhase::Ended)) << "nobody claimed it";
}

TEST_F(EventsTest, AGlobalZInsideARaisedSubtreeOrdersOnlyWithinIt) {
    // As drawn: the popup (global z 10) with its panel at global z 2 inside it is in front of a
    // node at global z 5, whatever the panel's own z.
    Node* popup = node("popup", scene, 0, 10);
    Node* panel = node("panel", popup, 0, 2);
    Node* other = node("other", scene, 1, 5);
    Node* plain = node("plain", scene, 2);
    // The popup has no listener of its own but still decides the order: its 10 beats the 5 of
    // other, and the panel's 2 counts only inside the popup. Comparing 2 with 5 directly would put
    // other first.
    for (Node* n : {plain, other, panel}) listenOn(n);
    touch(TouchPhase::Began);
    EXPECT_EQ(got, (Strings{"panel began0", "other began0", "plain began0"}));
}

TEST_F(EventsTest, LocalZChangesTakeEffectAtTheNextTouch) {
    Node* a = node("a", scene);
    Node* b = node("b", scene);
    listenOn(a);
    listenOn(b);
    touch(TouchPhase::Began);
    EXPECT_EQ(got, (Strings{"b began0", "a began0"}));
    got.clear();
    // The listeners are already registered here, so the order has to follow the node's current z.
    // At equal z the later added b was in front; with z 3 a is.
    a->setLocalZOrder(3);
    touch(TouchPhase::Began);
    EXPECT_EQ(got, (Strings{"a began0", "b began0"}));
}

TEST_F(EventsTest, FixedPrioritiesSurroundTheSceneGraph) {
    Node* n = node("graph", scene);
    listenOn(n);
    // Negative priorities run before the scene graph and positive ones after it, ascending within
    // each group. They are added out of order (5, -1, 1, -10) to show that the number decides.
    for (int p : {5, -1, 1, -10}) ev->addListener(recorder("fixed" + std::to_string(p), false, false), p);
    auto* zero = recorder("zero", false, false);
    // A literal 0 is an int, so it selects the fixed priority overload, not the one taking a node
    // pointer. The listener is turned down and must not show up in the log.
    ev->addListener(zero, 0);
    EXPECT_FALSE(zero->isRegistered()) << "fixed priority 0 is reserved";
    touch(TouchPhase::Began);
    Strings want = {"fixed-10 began0", "fixed-1 began0", "graph began0", "fixed1 began0", "fixed5 began0"};
    EXPECT_EQ(got, want);
}

// --- claiming and swallowing --------------------------------------------------------------------

TEST_F(EventsTest, SwallowingAndClaimingDecideWhoHearsTheTouch) {
    // One set-up of two overlapping listeners: want is the whole log for began, moved, ended and
    // one stray moved, and claimed is what dispatching the began returns.
    struct Case {
        const char* name;
        bool frontClaims, frontSwallows, backClaims;
        Strings want;
        bool claimed;
    };
    // Swallowing takes effect only together with a claim. In the third case front has swallowing
    // on but returns false, so back still gets the began and then receives the later phases alone.
    const Case cases[] = {
        {"claim and swallow", true, true, true, {"front began0", "front moved0", "front ended0"}, true},
        {"claim without swallowing",
         true,
         false,
         true,
         {"front began0", "back began0", "front moved0", "back moved0", "front ended0", "back ended0"},
         true},
        {"unclaimed began goes on",
         false,
         true,
         true,
         {"front began0", "back began0", "back moved0", "back ended0"},
         true},
        {"nobody claims", false, true, false, {"front began0", "back began0"}, false},
    };
    for (const Case& c : cases) {
        // Starts each case with a new scene and an empty listener list. In the first pass this
        // simply repeats the set-up already done by the framework.
        SetUp();
        // Added first and at the same z, so back is drawn under front and is asked second.
        Node* back = node("back", scene);
        Node* front = node("front", scene);
        ev->addListener(recorder("back", c.backClaims, true), back);
        ev->addListener(recorder("front", c.frontClaims, c.frontSwallows), front);
        EXPECT_EQ(touch(TouchPhase::Began), c.claimed) << c.name;
        touch(TouchPhase::Moved);
        touch(TouchPhase::Ended);
        touch(TouchPhase::Moved);  // after its end the touch belongs to nobody
        EXPECT_EQ(got, c.want) << c.name;
        got.clear();
        TearDown();
    }
}

TEST_F(EventsTest, EachTouchGoesToTheListenerThatClaimedIt) {
    Node* left = node("left", scene);
    Node* right = node("right", scene);
    // Each claims only its own half of the screen.
    for (Node* n : {left, right}) {
        // The claim value given here does not matter, since onTouchBegan is replaced below; the
        // recorded moved, ended and cancelled handlers are kept.
        auto* l = recorder(n->getName(), false, true);
        bool isLeft = n == left;
        l->onTouchBegan = [this, isLeft, name = n->getName()](Touch* t) {
            // At x = 100 the comparison is true, which equals isLeft for the left node only; at x
            // = 500 it is false, which matches the right one. Refusals are not logged, so right
            // being asked first about touch 1 leaves no trace.
            bool mine = (t->getLocation().x < 320) == isLeft;
            if (mine) got.push_back(name + " began" + std::to_string(t->getId()));
            return mine;
        };
        ev->addListener(l, n);
    }
    touch(TouchPhase::Began, 1, {100, 100});
    touch(TouchPhase::Began, 2, {500, 100});
    touch(TouchPhase::Moved, 1, {600, 100});  // a claimed touch stays with its claimer wherever it goes
    touch(TouchPhase::Moved, 2, {10, 100});
    touch(TouchPhase::Cancelled, 1);
    touch(TouchPhase::Ended, 2);
    touch(TouchPhase::Ended, 1);  // already over
    Strings want = {"left began1", "right began2", "left moved1", "right moved2", "left cancelled1", "right ended2"};
    EXPECT_EQ(got, want);
}

TEST_F(EventsTest, ANewBeganForAnIdEndsTheOldClaim) {
    Node* a = node("a", scene);
    Node* b = node("b", scene);
    listenOn(a, true, true);
    listenOn(b, true, true);
    touch(TouchPhase::Began, 0);  // b (front) claims and swallows; its ended is lost
    // Changes who is in front while b still holds id 0, so the next began for that id reaches a
    // first and a swallows it.
    b->setLocalZOrder(-1);
    touch(TouchPhase::Began, 0);  // now a is in front and claims id 0 again
    touch(TouchPhase::Ended, 0);
    Strings want = {"b began0", "a began0", "a ended0"};
    EXPECT_EQ(got, want) << "b must not receive the end of a touch it no longer holds";
}

// --- changing the listeners inside a handler ----------------------------------------------------

TEST_F(EventsTest, HandlersMayChangeTheListenerList) {
    struct Case {
        const char* name;
        // Runs inside front's began handler, while the dispatcher is still going through the
        // listeners. self is front's listener and back is the one due after it.
        std::function<void(EventsTest&, EventListenerTouchOneByOne* self, EventListenerTouchOneByOne* back)> act;
        Strings want;  // began, then a second began
    };
    // A removal takes effect within the same dispatch: with "remove the next one" back hears
    // nothing even the first time. An addition waits for the next touch, where "added" with
    // priority -1 then comes before the scene graph.
    const Case cases[] = {
        {"remove all", [](EventsTest& t, auto*, auto*) { t.ev->removeAllListeners(); }, {"front began0"}},
        {"remove itself",
         [](EventsTest& t, auto* self, auto*) { t.ev->removeListener(self); },
         {"front began0", "back began0", "back began0"}},
        {"remove the next one",
         [](EventsTest& t, auto*, auto* back) { t.ev->removeListener(back); },
         {"front began0", "front began0"}},
        {"add one",
         [](EventsTest& t, auto*, auto*) {
             // Front's handler runs for both touches; the count is 2 only the first time, so a
             // single listener is added.
             if (t.ev->listenerCount() == 2) t.ev->addListener(t.recorder("added", false, false), -1);
         },
         {"front began0", "back began0", "added began0", "front began0", "back began0"}},
        {"remove the node's listeners",
         [](EventsTest& t, auto*, auto*) { t.ev->removeListenersOf(t.scene->getChildByName("front")); },
         {"front began0", "back began0", "back began0"}},
    };
    for (const Case& c : cases) {
        SetUp();
        Node* back = node("back", scene);
        Node* front = node("front", scene);
        auto* lb = recorder("back", false, false);
        ev->addListener(lb, back);
        auto* lf = recorder("front", false, false);
        // Copies the recording handler before it is replaced. The new lambda calls this copy;
        // going through lf->onTouchBegan would call itself.
        auto record = lf->onTouchBegan;
        lf->onTouchBegan = [this, record, lf, lb, act = c.act](Touch* t) {
            // The recording and its result come before act, which may remove the very listener
            // that owns this lambda and the captured copy.
            bool r = record(t);
            act(*this, lf, lb);
            return r;
        };
        ev->addListener(lf, front);
        touch(TouchPhase::Began);
        touch(TouchPhase::Began);
        EXPECT_EQ(got, c.want) << c.name;
        got.clear();
        TearDown();
    }
}

TEST_F(EventsTest, AHandlerMayDestroyItsOwnNode) {
    Node* n = node("n", scene);
    Node* behind = node("behind", scene, -1);
    // The node behind is asked after n, so its entry in the log shows that the dispatch goes on
    // after n has been removed.
    listenOn(behind);
    auto* l = recorder("n", true, false);
    l->onTouchBegan = [this, n](Touch*) {
        got.push_back("n began0");
        n->removeFromParent();  // the node and its listener go
        return true;
    };
    ev->addListener(l, n);
    // The claim still counts in the result although the listener left during the call. The ended
    // that follows has no receiver: n's listener is gone and behind never claimed.
    EXPECT_TRUE(touch(TouchPhase::Began));
    touch(TouchPhase::Ended);
    EXPECT_EQ(got, (Strings{"n began0", "behind began0"}));
    EXPECT_EQ(ev->listenerCount(), 1u);
}

// --- running nodes only -------------------------------------------------------------------------

TEST_F(EventsTest, ListenersOfNodesNotRunningReceiveNothing) {
    // Never added to the scene, so this RefPtr is what keeps the node alive; its listener claims
    // but must not appear in the log.
    RefPtr<Node> loose(Node::create());
    loose->setName("loose");
    listenOn(loose.get(), true);
    Node* n = node("n", scene);
    // Keeps the node alive during the two stretches in which it has no parent.
    RefPtr<Node> keep(n);
    listenOn(n, true);
    touch(TouchPhase::Began);
    touch(TouchPhase::Ended);
    n->removeFromParent(false);  // out of the tree, listener kept
    touch(TouchPhase::Began);
    scene->addChild(n);
    // The listener was not registered again: it was kept through the removal without cleanup and
    // works once more as soon as the node is back.
    touch(TouchPhase::Began);
    touch(TouchPhase::Ended);
    n->removeFromParent();  // with cleanup: the listener goes
    scene->addChild(n);
    touch(TouchPhase::Began);
    EXPECT_EQ(got, (Strings{"n began0", "n ended0", "n began0", "n ended0"}));

    auto* disabled = listenOn(node("off", scene), true);
    // The node is running here, so the silence below comes from the disabled listener alone.
    disabled->setEnabled(false);
    got.clear();
    touch(TouchPhase::Began);
    EXPECT_TRUE(got.empty());
}

TEST_F(EventsTest, AClaimedTouchEndsSilentlyWhenItsNodeLeaves) {
    Node* n = node("n", scene);
    RefPtr<Node> keep(n);
    listenOn(n, true, true);
    touch(TouchPhase::Began);
    // Without cleanup the listener stays registered, so the missing moved and ended are due to the
    // node being out of the tree. No cancelled is logged either.
    n->removeFromParent(false);
    touch(TouchPhase::Moved);
    touch(TouchPhase::Ended);
    // Returning to the tree does not resume the old claim; the node needs a new began before it
    // hears anything more.
    scene->addChild(n);
    touch(TouchPhase::Moved);  // the old touch is over
    EXPECT_EQ(got, (Strings{"n began0"}));
}

// --- keyboard and acceleration ------------------------------------------------------------------

TEST_F(EventsTest, KeysReachEveryRunningKeyboardListener) {
    std::vector<std::pair<std::string, KeyCode>> keys;
    Node* a = node("a", scene);
    RefPtr<Node> loose(Node::create());
    // The same kind of listener goes on a running and on a loose node, so a key heard by both
    // would give two entries and fail the size check.
    for (Node* n : {a, loose.get()}) {
        auto* k = EventListenerKeyboard::create();
        k->onKeyReleased = [&keys](KeyCode code, const std::string& name) { keys.emplace_back(name, code); };
        ev->addListener(k, n);
    }
    struct Case {
        const char* name;
        KeyCode code;
    };
    // A key name without a code of its own, such as "a", arrives as Other; the name is passed on
    // unchanged, so a handler can still tell such keys apart.
    const Case cases[] = {{"back", KeyCode::Back}, {"backspace", KeyCode::Backspace}, {"a", KeyCode::Other}};
    for (const Case& c : cases) {
        keys.clear();
        InputRouter::keyReleased(c.name);
        ASSERT_EQ(keys.size(), 1u) << c.name << ": only the running node's listener hears it";
        EXPECT_EQ(keys[0].first, c.name);
        EXPECT_EQ(keys[0].second, c.code) << c.name;
    }
}

TEST_F(EventsTest, AccelerationArrivesOnlyWhileTheAccelerometerIsOn) {
    std::vector<double> xs;
    // The listener is registered from the start and never removed, so the switch on the dispatcher
    // alone decides what arrives: 0.1 comes before it is on and 0.4 after it is off again, which
    // leaves 0.2 and 0.3.
    ev->addListener(EventListenerAcceleration::create([&](const Acceleration& a) { xs.push_back(a.x); }), scene);
    InputRouter::acceleration(0.1, 0, 0);
    ev->setAccelerometerEnabled(true);
    InputRouter::acceleration(0.2, 0, 0);
    InputRouter::acceleration(0.3, 0, 0);
    ev->setAccelerometerEnabled(false);
    InputRouter::acceleration(0.4, 0, 0);
    EXPECT_EQ(xs, (std::vector<double>{0.2, 0.3}));
}

}  // namespace
