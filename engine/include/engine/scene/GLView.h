// GLView: the drawing surface's size and the design resolution. Under the exact-fit policy the
// design area covers the whole surface, x and y scaled apart (no borders, no cropping).
#pragma once

#include <engine/base/Geometry.h>

#include <string>

namespace engine {

enum class ResolutionPolicy { ExactFit };

class GLView {
public:
    /// Frame and design size start as the game's design size (GameInfo).
    explicit GLView(std::string name);
    const std::string& getName() const { return name_; }
    /// Surface size in pixels.
    void setFrameSize(Size s) { frame_ = s; }
    Size getFrameSize() const { return frame_; }
    void setDesignResolutionSize(float w, float h, ResolutionPolicy policy);
    Size getDesignResolutionSize() const { return design_; }
    float getScaleX() const { return frame_.width / design_.width; }
    float getScaleY() const { return frame_.height / design_.height; }
    /// Pixel point (origin top-left) -> design point (origin bottom-left).
    Vec2 viewToDesign(Vec2 view) const;
    /// Design point -> pixel point.
    Vec2 designToView(Vec2 design) const;

private:
    std::string name_;
    Size frame_;
    Size design_;
};

}  // namespace engine
