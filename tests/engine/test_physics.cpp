// PhysicsWorld on Box2D, stepped by the Director's frame loop: boxes dropped into an edge box come to
// rest inside it; contact listeners see the contacts, and a begin returning false lets a box fall
// through; the edge box follows its node.
#include <engine/events/EventDispatcher.h>
#include <engine/physics/PhysicsWorld.h>
#include <engine/scene/Director.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Node.h>
#include <gtest/gtest.h>

#include <set>

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 30;
const Size kBin(400, 400);  // the edge box, centred on (320, 480): inside x 120..520, y 280..680
const Size kCrate(40, 40);

struct PhysicsTest : ::testing::Test {
    Scene* scene = nullptr;
    Node* bin = nullptr;
    PhysicsWorld* world = nullptr;

    void SetUp() override {
        Director* d = Director::getInstance();
        d->setAnimationInterval(kFrame);
        scene = Scene::createWithPhysics();
        ASSERT_NE(scene, nullptr);
        world = scene->getPhysicsWorld();
        ASSERT_NE(world, nullptr);
        bin = Node::create();
        bin->setPosition(320, 480);
        scene->addChild(bin);
        d->runWithScene(scene);
        d->mainLoop();
    }
    void TearDown() override { Director::reset(); }

    Node* crate(Vec2 at, float rotation = 0) {
        Node* n = Node::create();
        n->setContentSize(kCrate);
        n->setAnchorPoint({0.5f, 0.5f});
        n->setPosition(at);
        n->setRotation(rotation);
        scene->addChild(n);
        EXPECT_GT(world->addDynamicBox(n, kCrate, PhysicsMaterial{1.0f, 0.1f, 0.6f}), 0);
        return n;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) Director::getInstance()->mainLoop();
    }
};

}  // namespace

TEST_F(PhysicsTest, GravityIsScaledToDesignUnits) {
    Vec2 g = world->getGravity();
    EXPECT_FLOAT_EQ(g.x, 0);
    EXPECT_NEAR(g.y, -9.8f * 32, 1e-3);
    // A free fall over one second covers g/2 (sub-stepping keeps it close).
    Node* n = crate({320, 900});
    frames(30);
    EXPECT_NEAR(n->getPositionY(), 900 + g.y / 2, 6.0f);
}

TEST_F(PhysicsTest, DroppedBoxComesToRestInsideTheEdgeBox) {
    ASSERT_GT(world->addEdgeBox(bin, kBin, PhysicsMaterial{}, 4), 0);
    Node* c = crate({320, 600});
    EXPECT_EQ(world->bodyCount(), 2);
    frames(300);
    // Resting on the floor: the inside edge is at y = 280, so the centre at 300.
    EXPECT_NEAR(c->getPositionY(), 280 + kCrate.height / 2, 1.5f);
    EXPECT_NEAR(c->getPositionX(), 320, 1.0f);
    EXPECT_GE(world->activeContactCount(), 1);
}

TEST_F(PhysicsTest, TumblingBoxesStayInsideEveryWall) {
    ASSERT_GT(world->addEdgeBox(bin, kBin, PhysicsMaterial{0.1f, 0.6f, 0.3f}, 2), 0);
    std::vector<Node*> crates;
    // Near each wall, turned, and stacked: they bounce off the walls and each other.
    const Vec2 starts[] = {{135, 650}, {505, 650}, {140, 400}, {500, 400}, {320, 660}, {330, 600}, {310, 540}};
    for (std::size_t i = 0; i < std::size(starts); ++i) crates.push_back(crate(starts[i], float(i) * 25));
    frames(450);
    for (std::size_t i = 0; i < crates.size(); ++i) {
        Rect r = crates[i]->getBoundingBox();
        EXPECT_GE(r.getMinX(), 120 - 1.5f) << "crate " << i;
        EXPECT_LE(r.getMaxX(), 520 + 1.5f) << "crate " << i;
        EXPECT_GE(r.getMinY(), 280 - 1.5f) << "crate " << i;
        EXPECT_LE(r.getMaxY(), 680 + 1.5f) << "crate " << i;
    }
}

TEST_F(PhysicsTest, ListenersSeeTheContact) {
    ASSERT_GT(world->addEdgeBox(bin, kBin, PhysicsMaterial{}, 4), 0);
    Node* c = crate({320, 400});
    int begins = 0, preSolves = 0, postSolves = 0, separations = 0;
    std::set<Node*> nodes;
    auto* l = EventListenerPhysicsContact::create();
    l->onContactBegin = [&](PhysicsContact& pc) {
        ++begins;
        nodes = {pc.nodeA, pc.nodeB};
        return true;
    };
    l->onContactPreSolve = [&](PhysicsContact& pc) {
        ++preSolves;
        return pc.enabled;
    };
    l->onContactPostSolve = [&](PhysicsContact&) { ++postSolves; };
    l->onContactSeparate = [&](PhysicsContact&) { ++separations; };
    Director::getInstance()->getEventDispatcher()->addListener(l, scene);
    frames(150);
    // It may bounce a few times; at rest it is touching: one begin more than separations.
    EXPECT_GE(begins, 1);
    EXPECT_EQ(begins, separations + 1);
    EXPECT_EQ(world->activeContactCount(), 1);
    EXPECT_GT(preSolves, 0);
    EXPECT_GT(postSolves, 0);
    EXPECT_EQ(nodes, (std::set<Node*>{bin, c}));
    EXPECT_NEAR(c->getPositionY(), 300, 1.5f);
}

TEST_F(PhysicsTest, BeginReturningFalseLetsTheBoxFallThrough) {
    ASSERT_GT(world->addEdgeBox(bin, kBin, PhysicsMaterial{}, 4), 0);
    Node* c = crate({320, 600});
    int begins = 0, separations = 0;
    auto* l = EventListenerPhysicsContact::create();
    l->onContactBegin = [&](PhysicsContact&) {
        ++begins;
        return false;
    };
    l->onContactSeparate = [&](PhysicsContact&) { ++separations; };
    Director::getInstance()->getEventDispatcher()->addListener(l, 5);
    int maxActive = 0;
    for (int i = 0; i < 120; ++i) {
        frames(1);
        maxActive = std::max(maxActive, world->activeContactCount());
    }
    EXPECT_EQ(begins, 1) << "the contact stays one (disabled) contact until the bodies separate";
    EXPECT_EQ(separations, 1);
    EXPECT_EQ(maxActive, 0);
    EXPECT_LT(c->getPositionY(), 280 - kCrate.height);  // below the floor
}

TEST_F(PhysicsTest, EdgeBoxFollowsItsNode) {
    ASSERT_GT(world->addEdgeBox(bin, kBin, PhysicsMaterial{}, 4, Vec2(0, 10)), 0);
    Node* c = crate({320, 600});
    frames(200);
    EXPECT_NEAR(c->getPositionY(), 290 + kCrate.height / 2, 1.5f);  // the offset lifts the floor by 10
    bin->setPosition(320, 380);                                     // the crate is asleep by now
    frames(200);
    EXPECT_NEAR(c->getPositionY(), 190 + kCrate.height / 2, 1.5f);
}

TEST_F(PhysicsTest, BodiesOfRemovedNodesTakeNoPart) {
    ASSERT_GT(world->addEdgeBox(bin, kBin, PhysicsMaterial{}, 4), 0);
    bin->removeFromParent();
    Node* c = crate({320, 600});
    frames(60);
    EXPECT_LT(c->getPositionY(), 280 - kCrate.height);
}

TEST_F(PhysicsTest, BadBodiesAreRefused) {
    EXPECT_EQ(world->addEdgeBox(nullptr, kBin, PhysicsMaterial{}, 1), 0);
    EXPECT_EQ(world->addEdgeBox(bin, Size(0, 10), PhysicsMaterial{}, 1), 0);
    EXPECT_EQ(world->addDynamicBox(bin, Size(0, 0), PhysicsMaterial{}), 0);
    EXPECT_EQ(world->bodyCount(), 0);
}
