// Node: the tree (children by z-order and name), the transform, appearance, the lifecycle walk,
// actions, scheduling and drawing into the frame's draw list.
//
// Sections: tree - transform - appearance - lifecycle - actions - scheduling - drawing.
#include <engine/actions/Action.h>
#include <engine/actions/ActionManager.h>
#include <engine/events/EventDispatcher.h>
#include <engine/scene/Director.h>
#include <engine/scene/DrawList.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Node.h>
#include <engine/scene/Scheduler.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

namespace {
// Counts up across all parents, so a child added later has the larger number.
uint64_t nextArrival() {
    static uint64_t n = 0;
    return ++n;
}
}  // namespace

Node* Node::create() { return makeRef<Node>(); }

Node::Node() = default;

// Gives up the one reference per child taken in insertChild. A child that someone else still holds
// lives on, so its parent_ must be cleared or it would point to freed memory. No exit handlers run
// here.
Node::~Node() {
    Director* d = Director::getInstance();
    d->getActionManager()->removeAllActionsFromTarget(this);
    d->getScheduler()->unscheduleAllFor(this);
    d->getEventDispatcher()->removeListenersOf(this);
    for (Node* c : children_) {
        c->parent_ = nullptr;
        c->release();
    }
}

// --- tree ---------------------------------------------------------------------------------------

void Node::addChild(Node* child) { addChild(child, child ? child->localZ_ : 0); }

// A child that already has a parent is refused without notice; it must be removed from there
// first.
void Node::addChild(Node* child, int localZ) {
    if (!child || child->parent_ || child == this) return;
    insertChild(child, localZ);
}

void Node::addChild(Node* child, int localZ, const std::string& name) {
    // Checked before the name is set, so a refused child keeps its old name.
    if (!child || child->parent_ || child == this) return;
    child->name_ = name;
    insertChild(child, localZ);
}

void Node::insertChild(Node* child, int localZ) {
    child->retain();
    child->parent_ = this;
    child->localZ_ = localZ;
    // A fresh number on each insertion: a child removed and added again goes behind its siblings
    // of equal z.
    child->arrival_ = nextArrival();
    children_.push_back(child);
    // Under a running parent the child enters at once. Otherwise it waits until the parent's own
    // onEnter walks the children.
    if (running_) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child || child->parent_ != this) return;
    detachChild(child, cleanup);
}

// Runs the exit handlers while the child is still attached, then cleans up, and only then unlinks
// and releases it. The handlers may change the tree, so each stage checks again whether the child
// is still here.
void Node::detachChild(Node* child, bool cleanup) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    // A removal asked for by the child's own exit handlers (it removes itself, or all its
    // parent's children) does not run them again; it finishes the removal at once.
    if (!child->detaching_) {
        // Keeps the child valid for the parent_ check below, even if its handlers drop the last
        // other reference.
        RefPtr<Node> hold(child);
        if (running_) {
            child->detaching_ = true;
            child->onExitTransitionDidStart();
            child->onExit();
            child->detaching_ = false;
        }
        // The exit handlers may have removed the child, or moved it to another parent.
        if (child->parent_ != this) return;
    }
    if (cleanup) child->cleanup();
    // Searched again because handlers and cleanup may have changed children_, which makes the
    // earlier iterator invalid. If the child is gone, its reference was given up by the removal
    // that took it.
    it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    children_.erase(it);
    child->parent_ = nullptr;
    // Last, since this may destroy the child.
    child->release();
}

void Node::removeAllChildren(bool cleanup) {
    // Held for the walk: an exit handler may remove (and so destroy) a later sibling.
    std::vector<RefPtr<Node>> copy(children_.begin(), children_.end());
    for (const RefPtr<Node>& c : copy) removeChild(c.get(), cleanup);
}

// Returns a sorted copy and leaves children_ in insertion order. Equal z falls back to arrival:
// children added as A(1), B(0), C(1) come out as B, A, C.
std::vector<Node*> Node::sortedChildren() const {
    std::vector<Node*> s = children_;
    std::stable_sort(s.begin(), s.end(), [](const Node* a, const Node* b) {
        if (a->localZ_ != b->localZ_) return a->localZ_ < b->localZ_;
        return a->arrival_ < b->arrival_;
    });
    return s;
}

// Looks at direct children only; with duplicate names the one inserted first wins, whatever its z.
Node* Node::getChildByName(const std::string& name) const {
    for (Node* c : children_)
        if (c->name_ == name) return c;
    return nullptr;
}

// Walks one child name per segment. Empty segments are skipped, so "/a//b" finds the same node as
// "a/b". A path without any name, such as "" or "/", gives null rather than this node, and so does
// a name that is not found.
Node* Node::findByPath(const std::string& path) const {
    const Node* cur = this;
    std::size_t start = 0;
    while (cur && start <= path.size()) {
        std::size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!part.empty()) cur = cur->getChildByName(part);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return const_cast<Node*>(cur == this ? nullptr : cur);
}

// Searches depth first in z-order, so a match deep inside an earlier child wins over a later
// direct child of the same name.
Node* Node::findDescendant(const std::string& name) const {
    for (Node* c : sortedChildren()) {
        if (c->name_ == name) return c;
        if (Node* n = c->findDescendant(name)) return n;
    }
    return nullptr;
}

// --- transform ----------------------------------------------------------------------------------

void Node::setPosition(Vec2 p) {
    // Stored before the hook is called, so onTransformChanged sees the new value; the other
    // setters keep this order.
    position_ = p;
    onTransformChanged();
}
void Node::setAnchorPoint(Vec2 a) {
    anchor_ = a;
    onTransformChanged();
}
void Node::setContentSize(Size s) {
    size_ = s;
    onTransformChanged();
}
void Node::setScale(float s) { setScale(s, s); }
void Node::setScale(float sx, float sy) {
    scaleX_ = sx;
    scaleY_ = sy;
    onTransformChanged();
}
// Goes through the two-value setter, so the hook fires once and the other axis keeps its scale.
void Node::setScaleX(float s) { setScale(s, scaleY_); }
void Node::setScaleY(float s) { setScale(scaleX_, s); }
void Node::setRotation(float degrees) {
    rotation_ = degrees;
    onTransformChanged();
}

AffineTransform Node::getNodeToParentTransform() const {
    // p' = position + R(-rot) * S * (p - anchorInPoints)
    float rad = -rotation_ * std::numbers::pi_v<float> / 180.0f;
    // The angle was negated above, so positive degrees turn clockwise with y pointing up: at 90, c
    // is 0 and s is -1, and the local x axis points down.
    float c = std::cos(rad), s = std::sin(rad);
    if (rotation_ == 0) {
        c = 1;
        s = 0;
    }
    float ax = anchor_.x * size_.width, ay = anchor_.y * size_.height;
    AffineTransform t;
    t.a = c * scaleX_;
    t.b = s * scaleX_;
    t.c = -s * scaleY_;
    t.d = c * scaleY_;
    // Shifts the result so that the anchor lands on position_. With size 100 x 50, anchor (0.5,
    // 0.5), scale 2, no rotation and position (200, 100), tx is 200 - 2 * 50 = 100 and ty is 100 -
    // 2 * 25 = 50.
    t.tx = position_.x - (t.a * ax + t.c * ay);
    t.ty = position_.y - (t.b * ax + t.d * ay);
    return t;
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    // Applied from the inside out: this node's transform first, then each ancestor's up to the
    // root.
    for (const Node* p = parent_; p; p = p->parent_) t = t.concat(p->getNodeToParentTransform());
    return t;
}

bool Node::tryConvertToNodeSpace(Vec2 world, Vec2& local) const {
    AffineTransform t = getNodeToWorldTransform();
    // A zero determinant, for instance from a scale of 0 on this node or an ancestor, has no
    // inverse. local is then left untouched, so callers must look at the result.
    if (t.a * t.d - t.b * t.c == 0) return false;
    local = t.inverse().apply(world);
    return true;
}

Rect Node::getBoundingBox() const {
    return getNodeToParentTransform().applyToRect(Rect(0, 0, size_.width, size_.height));
}

// The point is in the parent's coordinates, as is the bounding box. Only this node's own visible_
// counts; a hidden ancestor is not noticed here.
bool Node::hitTest(Vec2 p) const {
    return visible_ && getScaleX() != 0 && getScaleY() != 0 && getBoundingBox().containsPoint(p);
}

Rect Node::getWorldBoundingBox() const {
    return getNodeToWorldTransform().applyToRect(Rect(0, 0, size_.width, size_.height));
}

// --- appearance ---------------------------------------------------------------------------------

uint8_t Node::getDisplayedOpacity() const {
    // Climbs as long as the next parent cascades and stops at the first that does not, even if
    // nodes above it do. Integer division truncates: 128 under a parent of 128 gives 128 * 128 /
    // 255 = 64.
    unsigned o = opacity_;
    for (const Node* n = this; n->parent_ && n->parent_->cascadeOpacity_; n = n->parent_)
        o = o * n->parent_->opacity_ / 255;
    return uint8_t(o);
}

// Follows cascadeColor_ upwards, each channel on its own; a white parent leaves the colour
// unchanged.
Color3B Node::getDisplayedColor() const {
    unsigned r = color_.r, g = color_.g, b = color_.b;
    for (const Node* n = this; n->parent_ && n->parent_->cascadeColor_; n = n->parent_) {
        r = r * n->parent_->color_.r / 255;
        g = g * n->parent_->color_.g / 255;
        b = b * n->parent_->color_.b / 255;
    }
    return {uint8_t(r), uint8_t(g), uint8_t(b)};
}

// Nothing has to be re-sorted here, because sortedChildren orders the children anew on each call.
void Node::setLocalZOrder(int z) { localZ_ = z; }

// --- lifecycle ----------------------------------------------------------------------------------

namespace {
// One lifecycle call on every child of `node`, over a copy of the list, since a call may add or
// remove children (one added meanwhile is not walked here). Each child is kept alive through its own
// call; with `whileChild`, one that has left `node` in the meantime is skipped.
void walkChildren(Node* node, void (Node::*call)(), bool whileChild = true) {
    std::vector<Node*> copy = node->getChildren();
    for (Node* c : copy) {
        c->retain();
        if (!whileChild || c->getParent() == node) (c->*call)();
        c->release();
    }
}
}  // namespace

void Node::onEnter() {
    // Set before the walk: a child added by a handler meanwhile is not in the walked copy, and
    // enters through insertChild because the node already counts as running.
    running_ = true;
    walkChildren(this, &Node::onEnter);
}

void Node::onEnterTransitionDidFinish() { walkChildren(this, &Node::onEnterTransitionDidFinish); }

void Node::onExitTransitionDidStart() { walkChildren(this, &Node::onExitTransitionDidStart); }

// The reverse of onEnter: the children leave first, while this node still counts as running.
void Node::onExit() {
    walkChildren(this, &Node::onExit);
    running_ = false;
}

// Cleanup reaches every child the node had when it started, also one taken away meanwhile, so that
// none of their actions or listeners outlives the walk.
void Node::cleanup() {
    walkChildren(this, &Node::cleanup, false);
    stopAllActions();
    unscheduleAll();
    Director::getInstance()->getEventDispatcher()->removeListenersOf(this);
}

// Gives null when the topmost ancestor is not a Scene, as in a subtree that is not attached to
// one.
Scene* Node::getScene() const {
    const Node* n = this;
    while (n->parent_) n = n->parent_;
    return dynamic_cast<Scene*>(const_cast<Node*>(n));
}

// --- actions ------------------------------------------------------------------------------------

Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    Director::getInstance()->getActionManager()->addAction(action, this);
    return action;
}
void Node::stopAllActions() { Director::getInstance()->getActionManager()->removeAllActionsFromTarget(this); }
void Node::stopAction(Action* action) { Director::getInstance()->getActionManager()->removeAction(action); }
void Node::stopActionByTag(int tag) { Director::getInstance()->getActionManager()->removeActionsByTag(tag, this); }
Action* Node::getActionByTag(int tag) const {
    return Director::getInstance()->getActionManager()->getActionByTag(tag, this);
}
std::size_t Node::getNumberOfRunningActions() const {
    return Director::getInstance()->getActionManager()->getNumberOfRunningActionsInTarget(this);
}

// --- scheduling ---------------------------------------------------------------------------------

void Node::scheduleUpdate() { Director::getInstance()->getScheduler()->scheduleUpdate(this); }
void Node::unscheduleUpdate() { Director::getInstance()->getScheduler()->unscheduleUpdate(this); }
// The key identifies the timer within this node, so scheduling under a key already in use replaces
// the earlier timer. A negative repeat goes on until unscheduled.
void Node::schedule(std::function<void(float)> fn, float interval, int repeat, float delay, const std::string& key) {
    Director::getInstance()->getScheduler()->schedule(this, std::move(fn), interval, repeat, delay, key);
}
// A repeat of 0 means no firing after the first, so the timer ends on the first update at which
// the delay has passed.
void Node::scheduleOnce(std::function<void(float)> fn, float delay, const std::string& key) {
    schedule(std::move(fn), 0, 0, delay, key);
}
void Node::unschedule(const std::string& key) { Director::getInstance()->getScheduler()->unschedule(this, key); }
void Node::unscheduleAll() { Director::getInstance()->getScheduler()->unscheduleAllFor(this); }

// --- drawing ------------------------------------------------------------------------------------

void Node::visit(DrawList& list, const AffineTransform& parentToWorld, uint8_t parentOpacity, Color3B parentColor,
                 bool parentCascadesOpacity, bool parentCascadesColor, int parentLayer) {
    // Skips the whole subtree, not just this node.
    if (!visible_) return;
    // A nonzero global z opens a layer nested in the parent's, and the descendants inherit it. The
    // node is thus sorted together with its subtree.
    int layer = globalZ_ != 0 ? list.openLayer(parentLayer, globalZ_) : parentLayer;
    AffineTransform world = getNodeToParentTransform().concat(parentToWorld);
    // The parent passes down values already multiplied by its own ancestors, so one step per level
    // is enough.
    uint8_t opacity = parentCascadesOpacity ? uint8_t(unsigned(opacity_) * parentOpacity / 255) : opacity_;
    Color3B color = color_;
    if (parentCascadesColor) {
        color = {uint8_t(color_.r * parentColor.r / 255), uint8_t(color_.g * parentColor.g / 255),
                 uint8_t(color_.b * parentColor.b / 255)};
    }
    // Children with negative z are drawn behind this node and the others in front; i carries over
    // between the two loops. With z of -1, 0 and 2 the order is -1, the node itself, 0, 2.
    std::vector<Node*> kids = sortedChildren();
    std::size_t i = 0;
    for (; i < kids.size() && kids[i]->localZ_ < 0; ++i)
        kids[i]->visit(list, world, opacity, color, cascadeOpacity_, cascadeColor_, layer);
    std::size_t before = list.commands().size();
    draw(list, world, opacity, color);
    // Stamps the layer on whatever draw appended, so draw need not set it. Indices are used
    // because the list may have grown and moved its storage.
    for (std::size_t k = before; k < list.commands().size(); ++k) list.commands()[k].layer = layer;
    for (; i < kids.size(); ++i) kids[i]->visit(list, world, opacity, color, cascadeOpacity_, cascadeColor_, layer);
}

}  // namespace engine
