// Intrusive reference counting and the per-frame autorelease pool.
//
// A new Ref starts with one reference owned by its creator. `create` functions hand it to the
// autorelease pool, which releases it when the pool is drained at the end of the frame; whoever
// wants to keep it (a parent node, an action manager) retains it first.
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace engine {

class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    /// Adds one owner.
    void retain();
    /// Drops one owner; the object is deleted when the last one goes.
    void release();
    /// Hands the creator's reference to the autorelease pool (released at the next drain).
    Ref* autorelease();
    unsigned getReferenceCount() const { return refCount_; }

protected:
    Ref() = default;

private:
    unsigned refCount_ = 1;
};

/// The autorelease pool: one for the process, drained once per frame by the Director.
class AutoreleasePool {
public:
    static void add(Ref* ref);
    /// Releases every object added since the last drain (objects added during the drain wait).
    static void drain();
    static std::size_t size();
};

/// Allocates a T value-initialised (zero-filled members), runs `init(args...)` and returns it
/// autoreleased; when init returns false the object is destroyed and null is returned.
template <class T, class... Args>
T* makeRef(Args&&... args) {
    T* obj = new (std::nothrow) T();
    if (obj && obj->init(std::forward<Args>(args)...)) {
        obj->autorelease();
        return obj;
    }
    delete obj;
    return nullptr;
}

/// Owning smart pointer over a Ref (retains on copy, releases on destruction).
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* p) : p_(p) {
        if (p_) p_->retain();
    }
    RefPtr(const RefPtr& o) : p_(o.p_) {
        if (p_) p_->retain();
    }
    RefPtr(RefPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ~RefPtr() {
        if (p_) p_->release();
    }
    RefPtr& operator=(RefPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const RefPtr& o) const { return p_ == o.p_; }
    void reset(T* p = nullptr) { RefPtr(p).swap(*this); }
    void swap(RefPtr& o) noexcept { std::swap(p_, o.p_); }

private:
    T* p_ = nullptr;
};

}  // namespace engine
