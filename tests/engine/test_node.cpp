#include <engine/scene/Director.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Node.h>
#include <gtest/gtest.h>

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

TEST_F(NodeTest, WorldConversionsRoundTrip) {
    RefPtr<Node> root(Node::create());
    Node* a = Node::create();
    Node* b = Node::create();
    root->addChild(a);
    a->addChild(b);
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
