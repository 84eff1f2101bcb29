// Node: the element of the scene tree. Transform (position, anchor, size, scale, rotation),
// visibility, opacity and tint, drawing order, names, lifecycle, actions and scheduling.
//
// Ownership: a parent retains its children; screens keep plain pointers to nodes in their tree.
// Lifecycle order (fixed): onEnter runs parent first, then children; onEnterTransitionDidFinish
// parent first; onExitTransitionDidStart parent first; onExit children first, then the parent;
// cleanup (stops actions, timers and listeners) children first. Changes to the child list made
// during a lifecycle walk take effect on the copy being walked only after the walk.
#pragma once

#include <engine/base/Color.h>
#include <engine/base/Geometry.h>
#include <engine/base/Ref.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

class Action;
class Scene;
class DrawList;

class Node : public Ref {
public:
    static Node* create();
    bool init() { return true; }
    ~Node() override;

    /// A short type name for dumps ("Node", "Sprite", ...).
    virtual const char* typeName() const { return "Node"; }

    // --- tree ---------------------------------------------------------------------------------
    /// Adds `child` (retained). Ties in local z keep the order of adding.
    void addChild(Node* child);
    void addChild(Node* child, int localZ);
    void addChild(Node* child, int localZ, const std::string& name);
    /// Removes `child`; with cleanup its actions, timers and listeners stop.
    void removeChild(Node* child, bool cleanup = true);
    void removeAllChildren(bool cleanup = true);
    void removeFromParent(bool cleanup = true) {
        if (parent_) parent_->removeChild(this, cleanup);
    }
    Node* getParent() const { return parent_; }
    const std::vector<Node*>& getChildren() const { return children_; }
    /// Children sorted in drawing order (local z, then order of adding).
    std::vector<Node*> sortedChildren() const;
    /// Direct child with this name, or null.
    Node* getChildByName(const std::string& name) const;
    /// A path of names below this node ("man/center/head"); null when any step is missing.
    Node* findByPath(const std::string& path) const;
    /// Depth-first (drawing order) search of the whole subtree for a node with this name.
    Node* findDescendant(const std::string& name) const;
    void setName(const std::string& n) { name_ = n; }
    const std::string& getName() const { return name_; }
    void setTag(int t) { tag_ = t; }
    int getTag() const { return tag_; }

    // --- transform ----------------------------------------------------------------------------
    void setPosition(Vec2 p);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    Vec2 getPosition() const { return position_; }
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }
    void setPositionX(float x) { setPosition(Vec2(x, position_.y)); }
    void setPositionY(float y) { setPosition(Vec2(position_.x, y)); }
    void setAnchorPoint(Vec2 a);
    Vec2 getAnchorPoint() const { return anchor_; }
    virtual void setContentSize(Size s);
    Size getContentSize() const { return size_; }
    void setScale(float s);
    void setScale(float sx, float sy);
    void setScaleX(float s);
    void setScaleY(float s);
    float getScale() const { return scaleX_; }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    /// Degrees, clockwise (as on screen).
    void setRotation(float degrees);
    float getRotation() const { return rotation_; }

    /// Node space -> parent space.
    AffineTransform getNodeToParentTransform() const;
    AffineTransform getParentToNodeTransform() const { return getNodeToParentTransform().inverse(); }
    /// Node space -> world (design) space, through every ancestor.
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const { return getNodeToWorldTransform().inverse(); }
    Vec2 convertToNodeSpace(Vec2 world) const { return getWorldToNodeTransform().apply(world); }
    Vec2 convertToWorldSpace(Vec2 local) const { return getNodeToWorldTransform().apply(local); }
    /// `world` in this node's space; false (and `local` untouched) when the node or an ancestor is
    /// scaled to nothing: such a node has no inside, so hit tests through it must hit nothing.
    bool tryConvertToNodeSpace(Vec2 world, Vec2& local) const;
    /// The content rectangle (0,0,w,h) through the node-to-parent transform (axis-aligned).
    Rect getBoundingBox() const;
    /// The content rectangle in world space (axis-aligned).
    Rect getWorldBoundingBox() const;
    /// Whether a point `p` of the parent's space hits this node: it is visible, not scaled to
    /// nothing (its box would be a single point) and its bounding box holds `p`.
    bool hitTest(Vec2 p) const;

    // --- appearance ---------------------------------------------------------------------------
    void setVisible(bool v) { visible_ = v; }
    bool isVisible() const { return visible_; }
    /// 0..255.
    void setOpacity(uint8_t o) { opacity_ = o; }
    uint8_t getOpacity() const { return opacity_; }
    /// When on, the children's displayed opacity is multiplied by this node's.
    void setCascadeOpacityEnabled(bool on) { cascadeOpacity_ = on; }
    bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }
    void setColor(Color3B c) { color_ = c; }
    Color3B getColor() const { return color_; }
    void setCascadeColorEnabled(bool on) { cascadeColor_ = on; }
    bool isCascadeColorEnabled() const { return cascadeColor_; }
    /// Opacity as drawn: own opacity times the cascading ancestors'.
    uint8_t getDisplayedOpacity() const;
    Color3B getDisplayedColor() const;

    void setLocalZOrder(int z);
    int getLocalZOrder() const { return localZ_; }
    /// A global z of its own (not 0) puts the node and its subtree in a drawing layer of their own,
    /// ordered by z among what its parent's layer draws (see DrawList); touch order follows it.
    void setGlobalZOrder(float z) { globalZ_ = z; }
    float getGlobalZOrder() const { return globalZ_; }
    /// Order of adding among siblings (tie-break of local z).
    uint64_t getOrderOfArrival() const { return arrival_; }

    // --- lifecycle ----------------------------------------------------------------------------
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    /// Stops actions, timers and event listeners of this node and its subtree.
    virtual void cleanup();
    bool isRunning() const { return running_; }
    /// The scene at the root of this node's tree, or null.
    Scene* getScene() const;

    // --- actions ------------------------------------------------------------------------------
    /// Runs `action` (retained by the action manager) on this node; it starts advancing next frame.
    Action* runAction(Action* action);
    /// Stops every action of this node only (not of its children).
    void stopAllActions();
    void stopAction(Action* action);
    /// Stops every action of this node tagged `tag` (a tag names a kind of pending work, such as
    /// one timer run several times; all of it is cancelled). Action::kNoTag stops nothing.
    void stopActionByTag(int tag);
    /// The oldest running action of this node tagged `tag`, or null.
    Action* getActionByTag(int tag) const;
    std::size_t getNumberOfRunningActions() const;

    // --- scheduling ---------------------------------------------------------------------------
    /// Calls update(dt) every frame while the node is running.
    void scheduleUpdate();
    void unscheduleUpdate();
    virtual void update(float dt) {}
    /// Calls `fn` every `interval` s (0: every frame), `repeat` extra times (-1: forever) after
    /// `delay` s. A key names the timer for unschedule; scheduling the same key again replaces it.
    /// An interval or delay that is not a number counts as 0 (with a warning).
    void schedule(std::function<void(float)> fn, float interval, int repeat, float delay, const std::string& key);
    void scheduleOnce(std::function<void(float)> fn, float delay, const std::string& key);
    void unschedule(const std::string& key);
    void unscheduleAll();

    // --- drawing ------------------------------------------------------------------------------
    /// Appends this subtree to the draw list (used by the Director; skips invisible subtrees).
    /// A node's global z applies to its whole subtree, unless a descendant sets its own (non-zero).
    void visit(DrawList& list, const AffineTransform& parentToWorld, uint8_t parentOpacity, Color3B parentColor,
               bool parentCascadesOpacity, bool parentCascadesColor, int parentLayer = 0);
    /// What this node draws itself, in node space (nothing for a plain node).
    virtual void draw(DrawList& list, const AffineTransform& nodeToWorld, uint8_t opacity, Color3B color) {}

public:
    Node();

protected:
    /// Recomputes nothing by default; subclasses that cache transforms may override.
    virtual void onTransformChanged() {}

private:
    void insertChild(Node* child, int localZ);
    void detachChild(Node* child, bool cleanup);

    Node* parent_ = nullptr;
    std::vector<Node*> children_;
    std::string name_;
    int tag_ = -1;
    Vec2 position_;
    Vec2 anchor_;
    Size size_;
    float scaleX_ = 1, scaleY_ = 1;
    float rotation_ = 0;
    bool visible_ = true;
    uint8_t opacity_ = 255;
    bool cascadeOpacity_ = false;
    Color3B color_ = Color3B::white();
    bool cascadeColor_ = false;
    int localZ_ = 0;
    float globalZ_ = 0;
    uint64_t arrival_ = 0;
    bool running_ = false;
    bool detaching_ = false;  // its parent is running its exit handlers to remove it
};

}  // namespace engine
