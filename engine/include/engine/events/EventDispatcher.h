// Event listeners and the dispatcher.
//
// Touch (one by one): a touch began goes to listeners in priority order until one claims it (its
// began handler returns true); the claimer then receives that touch's moved, ended and cancelled.
// With `swallow` set, a claimed began is not offered to the listeners after the claimer. An
// unclaimed began goes on to the next listener.
//
// Priority: listeners with a fixed priority below 0 first (lowest first); then scene-graph
// listeners, front-most node first (higher global z, then higher local z, then later in tree
// order); then fixed priorities above 0 (lowest first). Fixed priority 0 is reserved.
// Listeners of nodes that are not running receive nothing.
//
// Adding and removing listeners (also all of them) from inside a handler is allowed: removals
// take effect at once (a removed listener gets nothing more), additions from the next event.
#pragma once

#include <engine/base/Ref.h>
#include <engine/events/Touch.h>

#include <functional>
#include <string>
#include <vector>

namespace engine {

class Node;

class EventListener : public Ref {
public:
    enum class Type { Touch, Keyboard, Acceleration, PhysicsContact, Custom };
    Type getType() const { return type_; }
    /// Disabled listeners receive nothing.
    void setEnabled(bool e) { enabled_ = e; }
    bool isEnabled() const { return enabled_; }
    /// The node of a scene-graph listener (null for fixed priority). Non-owning.
    Node* getNode() const { return node_; }
    int getFixedPriority() const { return fixedPriority_; }
    bool isRegistered() const { return registered_; }

protected:
    explicit EventListener(Type t) : type_(t) {}

private:
    friend class EventDispatcher;
    Type type_;
    bool enabled_ = true;
    bool registered_ = false;
    Node* node_ = nullptr;
    int fixedPriority_ = 0;
    uint64_t order_ = 0;
};

class EventListenerTouchOneByOne : public EventListener {
public:
    static EventListenerTouchOneByOne* create();
    bool init() { return true; }
    void setSwallowTouches(bool s) { swallow_ = s; }
    bool isSwallowTouches() const { return swallow_; }

    std::function<bool(Touch*)> onTouchBegan;
    std::function<void(Touch*)> onTouchMoved;
    std::function<void(Touch*)> onTouchEnded;
    std::function<void(Touch*)> onTouchCancelled;

    EventListenerTouchOneByOne() : EventListener(Type::Touch) {}

private:
    friend class EventDispatcher;
    bool swallow_ = false;
    std::vector<int> claimed_;  // touch ids this listener claimed
};

class EventListenerKeyboard : public EventListener {
public:
    static EventListenerKeyboard* create();
    bool init() { return true; }
    /// Key released; `name` is the key's name ("back", "backspace", "a", ...).
    std::function<void(KeyCode, const std::string& name)> onKeyReleased;
    EventListenerKeyboard() : EventListener(Type::Keyboard) {}
};

class EventListenerAcceleration : public EventListener {
public:
    static EventListenerAcceleration* create(std::function<void(const Acceleration&)> fn);
    bool init(std::function<void(const Acceleration&)> fn) {
        onAcceleration = std::move(fn);
        return true;
    }
    std::function<void(const Acceleration&)> onAcceleration;
    EventListenerAcceleration() : EventListener(Type::Acceleration) {}
};

struct PhysicsContact;

class EventListenerPhysicsContact : public EventListener {
public:
    static EventListenerPhysicsContact* create();
    bool init() { return true; }
    /// Returning false from begin disables the contact.
    std::function<bool(PhysicsContact&)> onContactBegin;
    std::function<bool(PhysicsContact&)> onContactPreSolve;
    std::function<void(PhysicsContact&)> onContactPostSolve;
    std::function<void(PhysicsContact&)> onContactSeparate;
    EventListenerPhysicsContact() : EventListener(Type::PhysicsContact) {}
};

class EventDispatcher {
public:
    ~EventDispatcher();
    /// Scene-graph priority: ordered by the node's place in the drawing order. Retains the listener.
    void addListener(EventListener* listener, Node* node);
    /// Fixed priority (not 0). Retains the listener.
    void addListener(EventListener* listener, int fixedPriority);
    void removeListener(EventListener* listener);
    /// Every listener of `node` (called when a node is cleaned up or destroyed).
    void removeListenersOf(Node* node);
    /// Every listener of every kind.
    void removeAllListeners();
    std::size_t listenerCount() const;
    /// The registered listeners, in the order they were added (non-owning; valid until removed).
    std::vector<EventListener*> listeners() const { return listeners_; }

    /// Delivers one touch phase. Returns, for a began, whether a listener claimed it.
    bool dispatchTouch(TouchPhase phase, Touch* touch);
    void dispatchKeyReleased(KeyCode code, const std::string& name);
    /// Delivered only while the accelerometer is on.
    void dispatchAcceleration(const Acceleration& acc);
    void setAccelerometerEnabled(bool on) { accelerometer_ = on; }
    bool isAccelerometerEnabled() const { return accelerometer_; }
    /// Physics contact listeners in priority order (used by the physics world).
    std::vector<EventListenerPhysicsContact*> contactListeners();

private:
    std::vector<EventListener*> sorted(EventListener::Type type);
    std::vector<EventListener*> listeners_;  // retained
    uint64_t nextOrder_ = 1;
    bool accelerometer_ = false;
};

}  // namespace engine
