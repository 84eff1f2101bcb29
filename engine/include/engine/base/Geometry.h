// Plain geometry value types: Vec2, Size, Rect and 2-D affine transforms.
#pragma once

#include <cmath>

namespace engine {

// Does 2-D arithmetic on single-precision floats held in small values that own nothing. A
// rectangle is stored as a corner plus an extent, and its edges, centre and hit tests are computed
// from those on each call. Transforms map points, chain and invert by returning new values; only
// the compound assignments of Vec2 change their operand.
struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2& operator+=(Vec2 o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vec2& operator-=(Vec2 o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    // Compares exactly, with no tolerance, so two results that differ by rounding are unequal.
    constexpr bool operator==(const Vec2&) const = default;
    float length() const { return std::sqrt(x * x + y * y); }
    float distance(Vec2 o) const { return (*this - o).length(); }
};

struct Size {
    float width = 0, height = 0;
    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    constexpr bool operator==(const Size&) const = default;
};

// `origin` is the minimum corner only while the size is not negative; nothing here normalises a
// negative width or height.
struct Rect {
    Vec2 origin;
    Size size;
    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr Rect(Vec2 o, Size s) : origin(o), size(s) {}
    float getMinX() const { return origin.x; }
    float getMaxX() const { return origin.x + size.width; }
    float getMidX() const { return origin.x + size.width * 0.5f; }
    float getMinY() const { return origin.y; }
    float getMaxY() const { return origin.y + size.height; }
    float getMidY() const { return origin.y + size.height * 0.5f; }
    Vec2 center() const { return {getMidX(), getMidY()}; }
    /// Edges count as inside.
    bool containsPoint(Vec2 p) const {
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
    /// Touching edges count as intersecting.
    bool intersectsRect(const Rect& r) const {
        // Two rects miss each other when a gap separates them on either axis: x spans 0..10 and
        // 11..20 miss because 10 < 11, while 0..10 and 10..20 pass.
        return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
                 r.getMaxY() < getMinY());
    }
    constexpr bool operator==(const Rect&) const = default;
};

/// x' = a*x + c*y + tx ; y' = b*x + d*y + ty
struct AffineTransform {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static constexpr AffineTransform identity() { return {}; }
    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    /// The transform that applies `this` first, then `then`.
    AffineTransform concat(const AffineTransform& then) const {
        // Order matters: scaling by 2 and then moving by 10 gives tx = 10, but moving first gives
        // tx = 10 * 2 = 20.
        return {a * then.a + b * then.c,
                a * then.b + b * then.d,
                c * then.a + d * then.c,
                c * then.b + d * then.d,
                tx * then.a + ty * then.c + then.tx,
                tx * then.b + ty * then.d + then.ty};
    }
    AffineTransform inverse() const {
        float det = a * d - b * c;
        // A transform that flattens the plane has no inverse; the identity comes back instead, and
        // the caller gets no other signal.
        if (det == 0) return {};
        float inv = 1.0f / det;
        // The translation is undone through the inverted matrix: scale 2 with tx 10 gives a = 0.5
        // and tx = -20 * 0.25 = -5, so x = 10 maps back to 0.
        return {d * inv, -b * inv, -c * inv, a * inv, (c * ty - d * tx) * inv, (b * tx - a * ty) * inv};
    }
    /// Axis-aligned bounds of `r` after the transform.
    Rect applyToRect(const Rect& r) const;
};

}  // namespace engine
