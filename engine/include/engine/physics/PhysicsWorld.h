// PhysicsWorld: a Box2D world owned by a scene and stepped with the frame. Bodies are static
// edge boxes attached to nodes; contacts are reported to the dispatcher's contact listeners.
// Positions and sizes are in design units; 32 design units are one metre.
#pragma once

#include <engine/base/Geometry.h>

#include <memory>

namespace engine {

class Node;
class Scene;

/// Material of a body's shapes.
struct PhysicsMaterial {
    float density = 0.1f, restitution = 0.5f, friction = 0.5f;
};

/// What a contact listener is told about one contact.
struct PhysicsContact {
    Node* nodeA = nullptr;  // non-owning; the nodes the two bodies are attached to
    Node* nodeB = nullptr;
    bool enabled = true;
};

class PhysicsWorld {
public:
    explicit PhysicsWorld(Scene* scene);
    ~PhysicsWorld();
    /// Advances the world by dt seconds (in sub-steps of at most 1/60 s); Scene::stepPhysics calls it.
    void step(float dt);
    /// Design units per second squared: (0, -9.8 m/s² x 32).
    Vec2 getGravity() const;
    /// A static body made of four edges around a `size` box centred on `node`'s content centre
    /// plus `offset` (design units), following the node. Box2D edges are thin: `edgeThickness` does
    /// not move them, the inside is exactly `size`. Returns a body id (> 0), 0 when refused.
    /// The world keeps a reference to the node.
    int addEdgeBox(Node* node, Size size, const PhysicsMaterial& material, float edgeThickness, Vec2 offset = Vec2());
    /// A dynamic box body on `node`'s content centre; the body moves and turns the node. 0 when refused.
    int addDynamicBox(Node* node, Size size, const PhysicsMaterial& material);
    int bodyCount() const;
    /// Number of contacts currently touching and enabled.
    int activeContactCount() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
