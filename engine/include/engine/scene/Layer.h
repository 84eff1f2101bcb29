// Layer: the node a screen derives from; its content size is the design area.
// Scene: the root of a tree that the Director runs. A scene can own a physics world.
#pragma once

#include <engine/scene/Node.h>

#include <memory>
#include <string>

namespace engine {

class PhysicsWorld;

class Layer : public Node {
public:
    static Layer* create();
    bool init();
    const char* typeName() const override { return "Layer"; }

    Layer();
};

/// A layer filled with one colour.
class LayerColor : public Layer {
public:
    static LayerColor* create(Color4B color);
    bool init(Color4B color);
    const char* typeName() const override { return "LayerColor"; }
    void draw(DrawList& list, const AffineTransform& nodeToWorld, uint8_t opacity, Color3B color) override;

    LayerColor() = default;
};

class Scene : public Node {
public:
    static Scene* create();
    /// A scene that owns a physics world stepped with the frame.
    static Scene* createWithPhysics();
    bool init();
    bool initWithPhysics();
    ~Scene() override;
    const char* typeName() const override { return "Scene"; }

    /// The physics world, or null for a plain scene. Owned by the scene.
    PhysicsWorld* getPhysicsWorld() const { return physics_.get(); }
    /// The screen's class name shown in the trace ("Scene" unless set).
    void setScreenName(const std::string& n) { screenName_ = n; }
    const std::string& getScreenName() const { return screenName_; }

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    /// Steps the physics world (called by the Director each frame while running).
    void stepPhysics(float dt);

    Scene();

private:
    std::unique_ptr<PhysicsWorld> physics_;
    std::string screenName_ = "Scene";
};

}  // namespace engine
