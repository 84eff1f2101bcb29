/*
 * Keeps a list of retained listeners and calls those that match an incoming touch, key release or
 * acceleration. Each dispatch walks its own ordered copy from sorted(): negative fixed priorities,
 * then node-bound listeners from front to back, then positive priorities. That copy holds a
 * reference to each listener, so whoever calls sorted() must hand the result to releaseAll().
 * Handlers may change the registrations during a walk, so deliverable() is asked again right
 * before each call. For touches, the claim made at Began decides who receives the later phases.
 */
#include <engine/base/Trace.h>
#include <engine/events/EventDispatcher.h>
#include <engine/scene/Director.h>
#include <engine/scene/Node.h>

#include <algorithm>
#include <tuple>

namespace engine {

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() { return makeRef<EventListenerTouchOneByOne>(); }
EventListenerKeyboard* EventListenerKeyboard::create() { return makeRef<EventListenerKeyboard>(); }
EventListenerAcceleration* EventListenerAcceleration::create(std::function<void(const Acceleration&)> fn) {
    return makeRef<EventListenerAcceleration>(std::move(fn));
}
EventListenerPhysicsContact* EventListenerPhysicsContact::create() { return makeRef<EventListenerPhysicsContact>(); }

EventDispatcher::~EventDispatcher() { removeAllListeners(); }

void EventDispatcher::addListener(EventListener* listener, Node* node) {
    // A listener can be registered only once at a time; adding it again is ignored until it has
    // been removed.
    if (!listener || !node || listener->registered_) return;
    listener->retain();
    listener->registered_ = true;
    listener->node_ = node;
    listener->fixedPriority_ = 0;
    listener->order_ = nextOrder_++;
    listeners_.push_back(listener);
}

void EventDispatcher::addListener(EventListener* listener, int fixedPriority) {
    // Priority 0 is refused because it is the value node-bound listeners carry.
    if (!listener || fixedPriority == 0 || listener->registered_) return;
    listener->retain();
    listener->registered_ = true;
    listener->node_ = nullptr;
    listener->fixedPriority_ = fixedPriority;
    listener->order_ = nextOrder_++;
    listeners_.push_back(listener);
}

void EventDispatcher::removeListener(EventListener* listener) {
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it == listeners_.end()) return;
    listeners_.erase(it);
    listener->registered_ = false;
    listener->node_ = nullptr;
    // Added again later, it must not receive the rest of a touch it claimed before.
    if (listener->type_ == EventListener::Type::Touch)
        static_cast<EventListenerTouchOneByOne*>(listener)->claimed_.clear();
    // Comes last because it may delete the listener.
    listener->release();
}

void EventDispatcher::removeListenersOf(Node* node) {
    // Collected first, since removeListener() erases from listeners_ and would upset a loop
    // running over it.
    std::vector<EventListener*> gone;
    for (EventListener* l : listeners_)
        if (l->node_ == node) gone.push_back(l);
    for (EventListener* l : gone) removeListener(l);
}

void EventDispatcher::removeAllListeners() {
    std::vector<EventListener*> gone;
    // The member list is emptied before any release, so code run by a listener's destructor finds
    // no half-removed entries in it.
    gone.swap(listeners_);
    for (EventListener* l : gone) {
        l->registered_ = false;
        l->node_ = nullptr;
        if (l->type_ == EventListener::Type::Touch) static_cast<EventListenerTouchOneByOne*>(l)->claimed_.clear();
        l->release();
    }
}

std::size_t EventDispatcher::listenerCount() const { return listeners_.size(); }

namespace {
// Drawing-order key of a node: the global z of each drawing layer it is in, from the root down, and
// the chain of (local z, arrival) from the root, so that comparing two keys compares places in the
// drawing order (DrawList: layers first, a missing level counting as 0; then the tree order).
struct OrderKey {
    std::vector<float> layers;
    std::vector<std::tuple<int, uint64_t>> path;
};

OrderKey keyOf(const Node* n) {
    OrderKey k;
    for (const Node* m = n; m; m = m->getParent())
        if (m->getGlobalZOrder() != 0) k.layers.push_back(m->getGlobalZOrder());
    std::reverse(k.layers.begin(), k.layers.end());
    // The root has no parent and is left out, so its own key has an empty path.
    for (; n && n->getParent(); n = n->getParent()) k.path.emplace_back(n->getLocalZOrder(), n->getOrderOfArrival());
    std::reverse(k.path.begin(), k.path.end());
    return k;
}

/// -1, 0 or 1 as layer chain a lies below, with, or above b.
int compareLayers(const std::vector<float>& a, const std::vector<float>& b) {
    std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // For {2} against {2, -1} the second level compares 0 with -1, so the shorter chain lies
        // above.
        float x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// True when a is drawn in front of b. A parent is drawn before (behind) its children with z >= 0.
bool inFront(const OrderKey& a, const OrderKey& b) {
    if (int c = compareLayers(a.layers, b.layers)) return c > 0;
    // The first differing level decides: after a shared (0, 1), the entry (5, 2) is in front of
    // (3, 9). Arrival counts only when the local z is equal.
    std::size_t n = std::min(a.path.size(), b.path.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a.path[i] != b.path[i]) return a.path[i] > b.path[i];
    if (a.path.size() == b.path.size()) return false;
    // One is an ancestor of the other: the descendant is in front when its branch has z >= 0.
    if (a.path.size() > b.path.size()) return std::get<0>(a.path[n]) >= 0;
    // Here b is the descendant, so a is in front only if b's branch is drawn behind its parent.
    return std::get<0>(b.path[n]) < 0;
}
}  // namespace

std::vector<EventListener*> EventDispatcher::sorted(EventListener::Type type) {
    std::vector<EventListener*> neg, graph, pos;
    for (EventListener* l : listeners_) {
        if (l->type_ != type) continue;
        if (l->node_)
            graph.push_back(l);
        else
            (l->fixedPriority_ < 0 ? neg : pos).push_back(l);
    }
    // Lower numbers go first, and equal ones keep the order of registration, the reverse of
    // listeners on the same node.
    auto byFixed = [](EventListener* a, EventListener* b) {
        return a->fixedPriority_ != b->fixedPriority_ ? a->fixedPriority_ < b->fixedPriority_ : a->order_ < b->order_;
    };
    std::stable_sort(neg.begin(), neg.end(), byFixed);
    std::stable_sort(pos.begin(), pos.end(), byFixed);
    // Each key is built once up front, so the comparisons do not walk the parent chains again.
    std::vector<std::pair<OrderKey, EventListener*>> keyed;
    for (EventListener* l : graph) keyed.emplace_back(keyOf(l->node_), l);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (inFront(a.first, b.first)) return true;
        if (inFront(b.first, a.first)) return false;
        return a.second->order_ > b.second->order_;  // same node: the later listener first
    });
    std::vector<EventListener*> out = neg;
    for (auto& k : keyed) out.push_back(k.second);
    out.insert(out.end(), pos.begin(), pos.end());
    // Hold them for the walk: a handler may remove listeners (even all of them).
    for (EventListener* l : out) l->retain();
    return out;
}

namespace {
bool deliverable(EventListener* l) {
    // A listener without a node needs only to be registered and enabled.
    return l->isRegistered() && l->isEnabled() && (!l->getNode() || l->getNode()->isRunning());
}
void releaseAll(std::vector<EventListener*>& v) {
    for (EventListener* l : v) l->release();
}
}  // namespace

// Returns true if a listener claimed the touch at Began or, in a later phase, if a deliverable
// listener held the claim, even when it has no handler for that phase.
bool EventDispatcher::dispatchTouch(TouchPhase phase, Touch* touch) {
    std::vector<EventListener*> order = sorted(EventListener::Type::Touch);
    bool claimed = false;
    int id = touch->getId();
    if (phase == TouchPhase::Began) {
        // A new began for an id ends whatever touch had it before (its ended was lost).
        for (EventListener* base : order) {
            auto& c = static_cast<EventListenerTouchOneByOne*>(base)->claimed_;
            c.erase(std::remove(c.begin(), c.end(), id), c.end());
        }
    }
    for (EventListener* base : order) {
        auto* l = static_cast<EventListenerTouchOneByOne*>(base);
        if (phase == TouchPhase::Began) {
            if (!deliverable(l) || !l->onTouchBegan) continue;
            if (l->onTouchBegan(touch)) {
                claimed = true;
                // The handler may have removed its own listener; a claim stored after that would
                // outlive the removal and show up when it is added again.
                if (l->isRegistered()) l->claimed_.push_back(id);
                // Listeners further back never see this Began, so they hold no claim and get none
                // of the later phases.
                if (l->swallow_) break;
            }
        } else {
            auto it = std::find(l->claimed_.begin(), l->claimed_.end(), id);
            if (it == l->claimed_.end()) continue;
            // Dropped before the deliverable check, so a disabled listener keeps no stale claim,
            // and before the handler runs, since that may change claimed_ and invalidate the
            // iterator.
            if (phase != TouchPhase::Moved) l->claimed_.erase(it);
            if (!deliverable(l)) continue;
            if (phase == TouchPhase::Moved && l->onTouchMoved) l->onTouchMoved(touch);
            if (phase == TouchPhase::Ended && l->onTouchEnded) l->onTouchEnded(touch);
            if (phase == TouchPhase::Cancelled && l->onTouchCancelled) l->onTouchCancelled(touch);
            claimed = true;
        }
    }
    releaseAll(order);
    return claimed;
}

void EventDispatcher::dispatchKeyReleased(KeyCode code, const std::string& name) {
    std::vector<EventListener*> order = sorted(EventListener::Type::Keyboard);
    for (EventListener* base : order) {
        auto* l = static_cast<EventListenerKeyboard*>(base);
        if (deliverable(l) && l->onKeyReleased) l->onKeyReleased(code, name);
    }
    releaseAll(order);
}

void EventDispatcher::dispatchAcceleration(const Acceleration& acc) {
    // While the accelerometer is off, readings are dropped, not queued.
    if (!accelerometer_) return;
    std::vector<EventListener*> order = sorted(EventListener::Type::Acceleration);
    for (EventListener* base : order) {
        auto* l = static_cast<EventListenerAcceleration*>(base);
        if (deliverable(l) && l->onAcceleration) l->onAcceleration(acc);
    }
    releaseAll(order);
}

std::vector<EventListenerPhysicsContact*> EventDispatcher::contactListeners() {
    std::vector<EventListener*> order = sorted(EventListener::Type::PhysicsContact);
    std::vector<EventListenerPhysicsContact*> out;
    for (EventListener* l : order)
        if (deliverable(l)) out.push_back(static_cast<EventListenerPhysicsContact*>(l));
    // The returned pointers carry no reference of their own: they stay valid only while
    // registration or another owner keeps the listeners alive.
    releaseAll(order);
    return out;
}

}  // namespace engine
