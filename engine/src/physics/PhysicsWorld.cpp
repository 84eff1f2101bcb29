// Placeholder until the Box2D world lands: a world with no bodies.
#include <engine/physics/PhysicsWorld.h>

namespace engine {

struct PhysicsWorld::Impl {};

PhysicsWorld::PhysicsWorld(Scene*) : impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;
void PhysicsWorld::step(float) {}
Vec2 PhysicsWorld::getGravity() const { return {0, -98}; }
int PhysicsWorld::addEdgeBox(Node*, Size, const PhysicsMaterial&, float, Vec2) { return 0; }
int PhysicsWorld::addDynamicBox(Node*, Size, const PhysicsMaterial&) { return 0; }
int PhysicsWorld::bodyCount() const { return 0; }
int PhysicsWorld::activeContactCount() const { return 0; }

}  // namespace engine
