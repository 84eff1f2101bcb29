/*
 * Shows part of a sprite's texture as a bar that grows with a percentage. The setters store
 * clamped values, getVisibleRect turns them into a rectangle in node units, and draw uses that one
 * rectangle for both the quad and its texture area, so the picture is cropped and not squeezed.
 * The sprite is not drawn itself; it lends its texture, color and opacity.
 */
#include <engine/scene/DrawList.h>
#include <engine/scene/Sprite.h>
#include <engine/ui/ProgressTimer.h>

#include <algorithm>
#include <cmath>

namespace engine {

ProgressTimer::ProgressTimer() { setAnchorPoint(Vec2(0.5f, 0.5f)); }
ProgressTimer::~ProgressTimer() = default;

ProgressTimer* ProgressTimer::create(Sprite* sprite) { return makeRef<ProgressTimer>(sprite); }

bool ProgressTimer::init(Sprite* sprite) {
    setSprite(sprite);
    return true;
}

void ProgressTimer::setSprite(Sprite* sprite) {
    sprite_.reset(sprite);
    // The size is read once, here. If the sprite's content size changes later, it must be set
    // again.
    setContentSize(sprite ? sprite->getContentSize() : Size());
}

Sprite* ProgressTimer::getSprite() const { return sprite_.get(); }

void ProgressTimer::setMidpoint(Vec2 m) { midpoint_ = {std::clamp(m.x, 0.0f, 1.0f), std::clamp(m.y, 0.0f, 1.0f)}; }

void ProgressTimer::setBarChangeRate(Vec2 r) { rate_ = {std::clamp(r.x, 0.0f, 1.0f), std::clamp(r.y, 0.0f, 1.0f)}; }

void ProgressTimer::setPercentage(float percent) {
    // Not a number (0 / 0 in the caller) would pass the clamp and reach the renderer as sizes.
    percent_ = std::isnan(percent) ? 0.0f : std::clamp(percent, 0.0f, 100.0f);
}

Rect ProgressTimer::getVisibleRect() const {
    float p = percent_ / 100;
    Size s = getContentSize();
    // Each axis shows a fraction between p (rate 1) and all of it (rate 0), placed around the midpoint.
    float fx = 1 - rate_.x * (1 - p);
    float fy = 1 - rate_.y * (1 - p);
    // At 25 percent, rate 1 and width 200, fx is 0.25. Midpoint 0 gives x0 = 0 and shows the left
    // 50 units; midpoint 1 gives x0 = 0.75 and shows the right 50.
    float x0 = midpoint_.x * (1 - fx);
    float y0 = midpoint_.y * (1 - fy);
    return Rect(x0 * s.width, y0 * s.height, fx * s.width, fy * s.height);
}

void ProgressTimer::draw(DrawList& list, const AffineTransform& nodeToWorld, uint8_t opacity, Color3B color) {
    if (!sprite_ || !sprite_->getTexture()) return;
    Size s = getContentSize();
    Rect r = getVisibleRect();
    // Also keeps the divisions by s below away from zero.
    if (r.size.width <= 0 || r.size.height <= 0 || s.width <= 0 || s.height <= 0) return;
    Texture2D* tex = sprite_->getTexture();
    float tw = float(tex->width()), th = float(tex->height());
    DrawCommand c;
    c.texture = tex;
    c.transform = AffineTransform{1, 0, 0, 1, r.origin.x, r.origin.y}.concat(nodeToWorld);
    c.width = r.size.width;
    c.height = r.size.height;
    // Texture rows run top-down, node y runs bottom-up.
    float u0 = r.getMinX() / s.width, u1 = r.getMaxX() / s.width;
    // On a node 100 high, a visible y of 0 to 25 gives v0 = 0.75 and v1 = 1, the bottom rows of
    // the texture.
    float v0 = 1 - r.getMaxY() / s.height, v1 = 1 - r.getMinY() / s.height;
    c.uv = Rect(u0 * tw, v0 * th, (u1 - u0) * tw, (v1 - v0) * th);
    Color3B sc = sprite_->getColor();
    c.color = {uint8_t(color.r * sc.r / 255), uint8_t(color.g * sc.g / 255), uint8_t(color.b * sc.b / 255),
               uint8_t(unsigned(opacity) * sprite_->getOpacity() / 255)};
    c.node = this;
    list.add(c);
}

}  // namespace engine
