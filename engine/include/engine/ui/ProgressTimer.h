// ProgressTimer: draws a sprite's image cropped to a percentage, as a bar that grows from its
// midpoint along the axes its change rate names. The radial type is drawn as a bar.
#pragma once

#include <engine/scene/Node.h>

namespace engine {

class Sprite;

class ProgressTimer : public Node {
public:
    enum class Type { Bar, Radial };

    /// Shows `sprite`'s image (the sprite is retained, not added as a child); its size becomes
    /// the timer's content size. Starts at 0 %, midpoint (0.5, 0.5), change rate (1, 1).
    static ProgressTimer* create(Sprite* sprite);
    bool init(Sprite* sprite);
    const char* typeName() const override { return "ProgressTimer"; }

    void setSprite(Sprite* sprite);
    /// Non-owning view of the retained sprite (may be null).
    Sprite* getSprite() const;
    void setType(Type type) { type_ = type; }
    Type getType() const { return type_; }
    /// Where the bar grows from, as fractions of the content size: (0, 0.5) is the left edge.
    void setMidpoint(Vec2 midpoint);
    Vec2 getMidpoint() const { return midpoint_; }
    /// How far each axis follows the percentage (0: always full, 1: fully): (1, 0) grows in x only.
    void setBarChangeRate(Vec2 rate);
    Vec2 getBarChangeRate() const { return rate_; }
    /// 0..100, clamped; not a number counts as 0.
    void setPercentage(float percent);
    float getPercentage() const { return percent_; }

    /// The part of the content rectangle shown at the current percentage (node space).
    Rect getVisibleRect() const;
    /// One command for the visible part (none when it is empty or the sprite has no image).
    void draw(DrawList& list, const AffineTransform& nodeToWorld, uint8_t opacity, Color3B color) override;

    ProgressTimer();
    ~ProgressTimer() override;

private:
    RefPtr<Sprite> sprite_;
    Type type_ = Type::Bar;
    Vec2 midpoint_{0.5f, 0.5f};
    Vec2 rate_{1, 1};
    float percent_ = 0;
};

}  // namespace engine
