/*
 * Checks the geometry of a Node (bounding box, hit test, world conversions), its lookup by path,
 * and its behaviour when exit handlers change the tree. Three of the tests walk a table of cases,
 * building new nodes for each row and printing something from the row when a check fails. The
 * geometry tests work on nodes outside any scene, while the exit test needs a scene run by the
 * Director. That Director is shared state, so it is reset between tests and also between the rows
 * of the exit test.
 */
#include <engine/scene/Director.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Node.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace engine;

namespace {
struct NodeTest : ::testing::Test {
    void TearDown() override { Director::reset(); }
};
}  // namespace

TEST_F(NodeTest, BoundingBoxThroughTransform) {
    struct Case {
        Vec2 pos, anchor;
        Size size;
        float sx, sy, rot;
        Rect want;
    };
    // Want is the axis-aligned box in parent space. Row one: the anchor puts the origin at 100 -
    // 0.5 * 40 = 80 and 100 - 0.5 * 20 = 90. Positive rotation is clockwise with y up, so at 90
    // degrees the 40 wide side points down, from y = 10 to -30. Mirroring about the right edge
    // flips the box to x = 50..60, and its width stays positive.
    const Case cases[] = {
        {{100, 100}, {0.5f, 0.5f}, {40, 20}, 1, 1, 0, {80, 90, 40, 20}},
        {{0, 0}, {0, 0}, {40, 20}, 2, 3, 0, {0, 0, 80, 60}},
        {{10, 10}, {0, 0}, {40, 20}, 1, 1, 90, {10, -30, 20, 40}},
        {{50, 50}, {1, 1}, {10, 10}, -1, 1, 0, {50, 40, 10, 10}},
        {{320, 480}, {0.5f, 0.5f}, {100, 100}, 0, 0, 0, {320, 480, 0, 0}},
    };
    for (const Case& c : cases) {
        RefPtr<Node> n(Node::create());
        n->setPosition(c.pos);
        n->setAnchorPoint(c.anchor);
        n->setContentSize(c.size);
        n->setScale(c.sx, c.sy);
        n->setRotation(c.rot);
        Rect r = n->getBoundingBox();
        EXPECT_NEAR(r.origin.x, c.want.origin.x, 1e-3) << c.pos.x << " rot " << c.rot;
        EXPECT_NEAR(r.origin.y, c.want.origin.y, 1e-3) << c.pos.x << " rot " << c.rot;
        EXPECT_NEAR(r.size.width, c.want.size.width, 1e-3) << c.pos.x << " rot " << c.rot;
        EXPECT_NEAR(r.size.height, c.want.size.height, 1e-3) << c.pos.x << " rot " << c.rot;
    }
}

// At scale 1 or -1 the node covers 80 to 120 on both axes, so x = 100 hits and x = 200 misses. A
// zero scale on even one axis leaves no area, so the point at the node's own position must miss
// too.
TEST_F(NodeTest, HitTestNeedsAVisibleNodeWithAnInside) {
    struct Case {
        const char* name;
        float sx, sy;
        bool visible;
        Vec2 p;
        bool hit;
    } cases[] = {
        {"inside", 1, 1, true, {100, 100}, true},
        {"outside", 1, 1, true, {200, 100}, false},
        {"hidden", 1, 1, false, {100, 100}, false},
        {"scaled to nothing, at its centre", 0, 0, true, {100, 100}, false},
        {"flat in x only", 0, 1, true, {100, 100}, false},
        {"mirrored", -1, 1, true, {100, 100}, true},
    };
    for (const Case& c : cases) {
        RefPtr<Node> n(Node::create());
        n->setPosition({100, 100});
        n->setAnchorPoint({0.5f, 0.5f});
        n->setContentSize({40, 40});
        n->setScale(c.sx, c.sy);
        n->setVisible(c.visible);
        EXPECT_EQ(n->hitTest(c.p), c.hit) << c.name;
    }
}

TEST_F(NodeTest, WorldConversionsRoundTrip) {
    RefPtr<Node> root(Node::create());
    Node* a = Node::create();
    Node* b = Node::create();
    root->addChild(a);
    a->addChild(b);
    // Offset, scale and rotation on the parent are all non-trivial, so a conversion that skips an
    // ancestor or applies the steps in the wrong order is likely to miss {3, 4}.
    a->setPosition(100, 50);
    a->setScale(2);
    a->setRotation(30);
    b->setPosition(10, 20);
    Vec2 w = b->convertToWorldSpace({3, 4});
    Vec2 back = b->convertToNodeSpace(w);
    EXPECT_NEAR(back.x, 3, 1e-3);
    EXPECT_NEAR(back.y, 4, 1e-3);
    EXPECT_EQ(root->findByPath(""), nullptr);
    a->setName("a");
    b->setName("b");
    EXPECT_EQ(root->findByPath("a/b"), b);
    EXPECT_EQ(root->findByPath("a/x"), nullptr);
}

// --- exit handlers that change the tree ---------------------------------------------------------

namespace {
/// Runs `onExitFn` at the start of its first onExit, while it is still in the tree.
struct ExitHook : Node {
    std::function<void(ExitHook*)> onExitFn;
    int exits = 0;
    // The count goes up before the hook runs, so a nested or later exit sees 2 or more and cannot
    // run the hook again.
    void onExit() override {
        if (++exits == 1 && onExitFn) onExitFn(this);
        Node::onExit();
    }
};
}  // namespace

// An exit handler may remove its own node, a sibling, or every child of the parent while the
// parent is removing it. Each node leaves once, nothing is used after it is destroyed (the asan
// preset shows that), and the parent ends up empty.
TEST_F(NodeTest, ExitHandlersMayRemoveNodesBeingRemoved) {
    struct Case {
        const char* name;
        std::function<void(ExitHook* self, Node* sibling)> inExit;
        bool removeAll;  // the parent removes all its children, else only the hooked one
    };
    const Case cases[] = {
        {"removes itself", [](ExitHook* self, Node*) { self->removeFromParent(); }, false},
        {"removes a later sibling, during removeAllChildren",
         [](ExitHook*, Node* sibling) { sibling->removeFromParent(); }, true},
        {"removes all its parent's children", [](ExitHook* self, Node*) { self->getParent()->removeAllChildren(); },
         false},
        {"removes all its parent's children, during removeAllChildren",
         [](ExitHook* self, Node*) { self->getParent()->removeAllChildren(); }, true},
        {"moves itself under its sibling",
         [](ExitHook* self, Node* sibling) {
             // The hook runs while self still has its old parent, so it is detached before it
             // joins the sibling.
             self->removeFromParent(false);
             sibling->addChild(self);
         },
         false},
    };
    for (const Case& c : cases) {
        Director::reset();
        Scene* scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        Director::getInstance()->mainLoop();
        Node* parent = Node::create();
        scene->addChild(parent);
        auto* hooked = makeRef<ExitHook>();
        auto* sibling = makeRef<ExitHook>();
        parent->addChild(hooked);
        parent->addChild(sibling);
        // The sibling is captured as a raw pointer and adds no reference, so a case that removes
        // it can really destroy it midway. The case is captured by reference, which holds because
        // the table outlives the loop.
        hooked->onExitFn = [&c, sibling](ExitHook* self) { c.inExit(self, sibling); };
        AutoreleasePool::drain();  // the parent holds the only references now
        // Keeps the hooked node alive for the checks below, after its parent has let go of it.
        RefPtr<ExitHook> watch(hooked);
        if (c.removeAll)
            parent->removeAllChildren();
        else
            hooked->removeFromParent();
        EXPECT_EQ(watch->exits, 1) << c.name;
        // The checks are chosen by the wording of the case name, here by its first word, so
        // renaming a case can change what is tested.
        bool moved = std::string(c.name).rfind("moves", 0) == 0;
        EXPECT_EQ(watch->getParent(), moved ? static_cast<Node*>(sibling) : nullptr) << c.name;
        // A moved node ends up under a sibling that was not removed, so it is not expected to have
        // stopped.
        if (!moved) {
            EXPECT_FALSE(watch->isRunning()) << c.name;
        }
        // In the other cases the sibling stays behind, so the parent is not empty.
        if (c.removeAll || std::string(c.name).find("all its") != std::string::npos) {
            EXPECT_TRUE(parent->getChildren().empty()) << c.name;
        }
    }
}
