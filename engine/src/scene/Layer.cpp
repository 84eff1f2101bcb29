/*
 * Builds the screen-sized nodes that hold a game's content. Layers and scenes copy the Director's
 * visible size once, at init, so a later change of view does not resize them. A colour layer draws
 * itself as one rectangle, and a scene traces its lifecycle and may own a physics world.
 */
#include <engine/base/Trace.h>
#include <engine/physics/PhysicsWorld.h>
#include <engine/scene/Director.h>
#include <engine/scene/DrawList.h>
#include <engine/scene/Layer.h>

namespace engine {

Layer::Layer() = default;
Layer* Layer::create() { return makeRef<Layer>(); }
bool Layer::init() {
    setContentSize(Director::getInstance()->getVisibleSize());
    return true;
}

LayerColor* LayerColor::create(Color4B color) { return makeRef<LayerColor>(color); }
bool LayerColor::init(Color4B color) {
    Layer::init();
    setColor({color.r, color.g, color.b});
    // Alpha is kept as the node's opacity, since draw takes its alpha from the opacity argument.
    setOpacity(color.a);
    return true;
}
void LayerColor::draw(DrawList& list, const AffineTransform& nodeToWorld, uint8_t opacity, Color3B color) {
    DrawCommand c;
    c.transform = nodeToWorld;
    c.width = getContentSize().width;
    c.height = getContentSize().height;
    c.color = {color.r, color.g, color.b, opacity};
    c.node = this;
    list.add(c);
}

Scene::Scene() = default;
Scene::~Scene() = default;
Scene* Scene::create() { return makeRef<Scene>(); }
// The caller gets an autoreleased scene and must have it retained, as replaceScene does, before
// the pool drains.
Scene* Scene::createWithPhysics() {
    Scene* s = new (std::nothrow) Scene();
    if (s && s->initWithPhysics()) {
        s->autorelease();
        return s;
    }
    delete s;
    return nullptr;
}
bool Scene::init() {
    setContentSize(Director::getInstance()->getVisibleSize());
    return true;
}
bool Scene::initWithPhysics() {
    init();
    physics_ = std::make_unique<PhysicsWorld>(this);
    return true;
}

// Traced before the children enter, whereas "entered" is traced after their callbacks.
void Scene::onEnter() {
    Trace::event("scene").str("name", screenName_).str("phase", "enter");
    Node::onEnter();
}
void Scene::onEnterTransitionDidFinish() {
    Node::onEnterTransitionDidFinish();
    Trace::event("scene").str("name", screenName_).str("phase", "entered");
}
void Scene::onExit() {
    Trace::event("scene").str("name", screenName_).str("phase", "exit");
    Node::onExit();
}
// Does nothing for a scene made without physics.
void Scene::stepPhysics(float dt) {
    if (physics_) physics_->step(dt);
}

}  // namespace engine
