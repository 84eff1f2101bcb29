// Sprite: a node that draws an image. Its content size is the image's size.
#pragma once

#include <engine/scene/DrawList.h>
#include <engine/scene/Node.h>
#include <engine/scene/Texture.h>

namespace engine {

class Sprite : public Node {
public:
    /// A sprite of the image file (missing file: an empty sprite of size 0 and one warning).
    static Sprite* create(const std::string& file);
    /// An empty sprite (no image).
    static Sprite* create();
    bool init() { return true; }
    bool init(const std::string& file);
    const char* typeName() const override { return "Sprite"; }

    /// Replaces the image; the content size becomes the new image's size.
    void setTexture(const std::string& file);
    void setTexture(Texture2D* texture);
    Texture2D* getTexture() const { return texture_.get(); }
    /// The file name the sprite was last given (may be missing on disk).
    const std::string& getFileName() const { return file_; }
    void setBlendMode(BlendMode b) { blend_ = b; }
    void setFlippedX(bool f) { flipX_ = f; }
    void setFlippedY(bool f) { flipY_ = f; }

    void draw(DrawList& list, const AffineTransform& nodeToWorld, uint8_t opacity, Color3B color) override;

    Sprite() { setAnchorPoint(Vec2(0.5f, 0.5f)); }

private:
    RefPtr<Texture2D> texture_;
    std::string file_;
    BlendMode blend_ = BlendMode::Alpha;
    bool flipX_ = false, flipY_ = false;
};

/// A flat coloured rectangle (used by transitions and overlays).
class LayerColor;

}  // namespace engine
