// PhysicsWorld on Box2D 2.4.
//
// Units: the scene works in design units (pixels of the design area), Box2D in metres;
// 32 design units are one metre (kPixelsPerMetre). Gravity is 9.8 m/s² downwards, which is
// 313.6 design units/s². Each frame's dt is stepped in equal sub-steps of at most 1/60 s.
//
// Bodies follow their nodes' content centre: before a step, edge boxes are moved to where their
// node now is (waking what rests on them), and a dynamic body whose node was moved by game code
// jumps there; after the step, dynamic bodies move and turn their nodes. Bodies of nodes that are
// not running take no part. The world keeps a reference to every body's node (except its own
// scene, which owns it).
//
// Contacts go to the dispatcher's physics contact listeners (those of this world's scene, and
// fixed-priority ones). A begin handler returning false disables the contact until the bodies
// separate: Box2D re-enables every contact at each step, so PreSolve disables it again each time.
// Handlers run inside the step: they must not add bodies.
//
// Sections: bodies and contacts (PhysicsWorld::Impl) - stepping - adding bodies.
#include <engine/base/Log.h>
#include <engine/events/EventDispatcher.h>
#include <engine/physics/PhysicsWorld.h>
#include <engine/scene/Director.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Node.h>

#include <box2d/box2d.h>

#include <cmath>
#include <map>
#include <numbers>
#include <set>

namespace engine {

namespace {
constexpr float kPixelsPerMetre = 32.0f;
constexpr float kGravity = -9.8f;  // m/s²
constexpr float kMaxSubStep = 1.0f / 60.0f;
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;

b2Vec2 toMetres(Vec2 p) { return {p.x / kPixelsPerMetre, p.y / kPixelsPerMetre}; }
Vec2 toDesign(b2Vec2 p) { return {p.x * kPixelsPerMetre, p.y * kPixelsPerMetre}; }
float degToRad(float d) { return d * std::numbers::pi_v<float> / 180.0f; }
float radToDeg(float r) { return r * 180.0f / std::numbers::pi_v<float>; }

// The node's content centre in world (design) space.
Vec2 worldCentre(const Node* n) {
    Size s = n->getContentSize();
    return n->convertToWorldSpace({s.width / 2, s.height / 2});
}

struct BodyRecord {
    int id = 0;
    b2Body* body = nullptr;
    Node* node = nullptr;  // retained unless it is the world's scene
    bool retained = false;
    bool dynamic = false;
    Vec2 offset;            // edge boxes: centre offset from the node's centre
    Vec2 lastNodePosition;  // dynamic: where the world last put the node
};

BodyRecord* recordOf(b2Fixture* f) { return reinterpret_cast<BodyRecord*>(f->GetBody()->GetUserData().pointer); }
}  // namespace

// --- bodies and contacts ------------------------------------------------------------------------

struct PhysicsWorld::Impl : public b2ContactListener {
    Scene* scene;
    b2World world{b2Vec2(0, kGravity)};
    std::map<int, std::unique_ptr<BodyRecord>> bodies;
    int nextId = 1;
    std::set<b2Contact*> rejected;  // begin said no; disabled until the bodies separate

    explicit Impl(Scene* s) : scene(s) { world.SetContactListener(this); }

    ~Impl() override {
        world.SetContactListener(nullptr);
        for (auto& [id, rec] : bodies)
            if (rec->retained) rec->node->release();
    }

    // The contact listeners this world reports to, held for the walk (a handler may remove them).
    std::vector<RefPtr<EventListenerPhysicsContact>> listeners() {
        std::vector<RefPtr<EventListenerPhysicsContact>> out;
        for (EventListenerPhysicsContact* l : Director::getInstance()->getEventDispatcher()->contactListeners())
            if (!l->getNode() || l->getNode()->getScene() == scene) out.emplace_back(l);
        return out;
    }

    static PhysicsContact describe(b2Contact* c) {
        PhysicsContact pc;
        pc.nodeA = recordOf(c->GetFixtureA())->node;
        pc.nodeB = recordOf(c->GetFixtureB())->node;
        pc.enabled = c->IsEnabled();
        return pc;
    }

    void BeginContact(b2Contact* c) override {
        PhysicsContact pc = describe(c);
        bool accept = true;
        for (auto& l : listeners())
            if (l->isRegistered() && l->onContactBegin && !l->onContactBegin(pc)) accept = false;
        if (!accept) {
            rejected.insert(c);
            c->SetEnabled(false);
        }
    }

    void PreSolve(b2Contact* c, const b2Manifold*) override {
        if (rejected.count(c)) {
            c->SetEnabled(false);
            return;
        }
        for (auto& l : listeners()) {
            if (!l->isRegistered() || !l->onContactPreSolve) continue;
            PhysicsContact pc = describe(c);
            if (!l->onContactPreSolve(pc)) c->SetEnabled(false);  // this step only
        }
    }

    void PostSolve(b2Contact* c, const b2ContactImpulse*) override {
        for (auto& l : listeners()) {
            if (!l->isRegistered() || !l->onContactPostSolve) continue;
            PhysicsContact pc = describe(c);
            l->onContactPostSolve(pc);
        }
    }

    void EndContact(b2Contact* c) override {
        rejected.erase(c);
        for (auto& l : listeners()) {
            if (!l->isRegistered() || !l->onContactSeparate) continue;
            PhysicsContact pc = describe(c);
            l->onContactSeparate(pc);
        }
    }

    BodyRecord* add(Node* node, const b2BodyDef& def) {
        if (world.IsLocked()) {
            warn("physics: a body cannot be added during a step (from a contact handler)");
            return nullptr;
        }
        auto rec = std::make_unique<BodyRecord>();
        rec->id = nextId++;
        rec->node = node;
        rec->retained = node != static_cast<Node*>(scene);
        b2BodyDef d = def;
        d.userData.pointer = reinterpret_cast<uintptr_t>(rec.get());
        rec->body = world.CreateBody(&d);
        if (rec->retained) node->retain();
        BodyRecord* raw = rec.get();
        bodies[raw->id] = std::move(rec);
        return raw;
    }

    // Before a step: bodies follow what game code did to their nodes.
    void pullFromNodes() {
        for (auto& [id, rec] : bodies) {
            b2Body* b = rec->body;
            bool running = rec->node->isRunning();
            if (b->IsEnabled() != running) b->SetEnabled(running);
            if (!running) continue;
            if (!rec->dynamic) {
                b2Vec2 want = toMetres(worldCentre(rec->node) + rec->offset);
                if (b2DistanceSquared(want, b->GetPosition()) > 1e-12f) {
                    b->SetTransform(want, 0);
                    for (b2ContactEdge* e = b->GetContactList(); e; e = e->next) e->other->SetAwake(true);
                }
            } else if (!(rec->node->getPosition() == rec->lastNodePosition)) {
                b->SetTransform(toMetres(worldCentre(rec->node)), -degToRad(rec->node->getRotation()));
                b->SetAwake(true);
                rec->lastNodePosition = rec->node->getPosition();
            }
        }
    }

    // After a step: dynamic bodies move and turn their nodes.
    void pushToNodes() {
        for (auto& [id, rec] : bodies) {
            if (!rec->dynamic || !rec->body->IsEnabled()) continue;
            Node* n = rec->node;
            n->setRotation(-radToDeg(rec->body->GetAngle()));
            Vec2 target = toDesign(rec->body->GetPosition());
            Vec2 current = worldCentre(n);
            Node* parent = n->getParent();
            Vec2 delta =
                parent ? parent->convertToNodeSpace(target) - parent->convertToNodeSpace(current) : target - current;
            n->setPosition(n->getPosition() + delta);
            rec->lastNodePosition = n->getPosition();
        }
    }
};

PhysicsWorld::PhysicsWorld(Scene* scene) : impl_(std::make_unique<Impl>(scene)) {}
PhysicsWorld::~PhysicsWorld() = default;

// --- stepping -----------------------------------------------------------------------------------

void PhysicsWorld::step(float dt) {
    if (!(dt > 0)) return;
    impl_->pullFromNodes();
    int n = std::max(1, int(std::ceil(dt / kMaxSubStep - 1e-3f)));
    for (int i = 0; i < n; ++i) impl_->world.Step(dt / float(n), kVelocityIterations, kPositionIterations);
    impl_->pushToNodes();
}

Vec2 PhysicsWorld::getGravity() const { return toDesign(impl_->world.GetGravity()); }

// --- adding bodies ------------------------------------------------------------------------------

int PhysicsWorld::addEdgeBox(Node* node, Size size, const PhysicsMaterial& material, float edgeThickness, Vec2 offset) {
    if (!node || size.width <= 0 || size.height <= 0) {
        warn("physics: addEdgeBox refused: %s",
             node ? formatString("size %g x %g is empty", size.width, size.height).c_str() : "no node");
        return 0;
    }
    b2BodyDef def;
    def.type = b2_staticBody;
    def.position = toMetres(worldCentre(node) + offset);
    BodyRecord* rec = impl_->add(node, def);
    if (!rec) return 0;
    rec->offset = offset;
    // One loop on the outline, clockwise: Box2D's chain edges collide on their right-hand side,
    // which is then the inside. Box2D 2.4 gives chain edges no width (their radius is not used
    // against polygons), so `edgeThickness` does not move the walls: the inside is exactly `size`.
    float hw = size.width / 2 / kPixelsPerMetre, hh = size.height / 2 / kPixelsPerMetre;
    const b2Vec2 corners[4] = {{-hw, hh}, {hw, hh}, {hw, -hh}, {-hw, -hh}};
    b2ChainShape chain;
    chain.CreateLoop(corners, 4);
    b2FixtureDef f;
    f.shape = &chain;
    f.density = material.density;
    f.friction = material.friction;
    f.restitution = material.restitution;
    rec->body->CreateFixture(&f);
    return rec->id;
}

int PhysicsWorld::addDynamicBox(Node* node, Size size, const PhysicsMaterial& material) {
    if (!node || size.width < 1 || size.height < 1) {
        warn("physics: addDynamicBox refused: %s",
             node ? formatString("size %g x %g is under 1 x 1", size.width, size.height).c_str() : "no node");
        return 0;
    }
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = toMetres(worldCentre(node));
    def.angle = -degToRad(node->getRotation());
    BodyRecord* rec = impl_->add(node, def);
    if (!rec) return 0;
    rec->dynamic = true;
    rec->lastNodePosition = node->getPosition();
    b2PolygonShape box;
    box.SetAsBox(size.width / 2 / kPixelsPerMetre, size.height / 2 / kPixelsPerMetre);
    b2FixtureDef f;
    f.shape = &box;
    f.density = material.density;
    f.friction = material.friction;
    f.restitution = material.restitution;
    rec->body->CreateFixture(&f);
    return rec->id;
}

int PhysicsWorld::bodyCount() const { return int(impl_->bodies.size()); }

int PhysicsWorld::activeContactCount() const {
    int n = 0;
    for (b2Contact* c = impl_->world.GetContactList(); c; c = c->GetNext())
        if (c->IsTouching() && c->IsEnabled()) ++n;
    return n;
}

}  // namespace engine
