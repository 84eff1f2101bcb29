/*
 * Draws one texture as a rectangle the size of the node. Setting a texture also resets the content
 * size to the image's size; with no texture the size is zero and draw adds nothing.
 */
#include <engine/scene/Director.h>
#include <engine/scene/DrawList.h>
#include <engine/scene/Sprite.h>

namespace engine {

Sprite* Sprite::create(const std::string& file) { return makeRef<Sprite>(file); }
Sprite* Sprite::create() { return makeRef<Sprite>(); }

bool Sprite::init(const std::string& file) {
    setTexture(file);
    return true;
}

void Sprite::setTexture(const std::string& file) {
    file_ = file;
    // A missing image yields a null texture, so the sprite stays usable but empty.
    setTexture(Director::getInstance()->getTextureCache()->addImage(file));
}

void Sprite::setTexture(Texture2D* texture) {
    texture_.reset(texture);
    setContentSize(texture ? texture->size() : Size());
}

void Sprite::draw(DrawList& list, const AffineTransform& nodeToWorld, uint8_t opacity, Color3B color) {
    if (!texture_) return;
    DrawCommand c;
    c.texture = texture_.get();
    c.width = getContentSize().width;
    c.height = getContentSize().height;
    c.uv = Rect(0, 0, float(texture_->width()), float(texture_->height()));
    // Flipping reverses the source rectangle and leaves the node's transform alone: for width 64
    // the origin moves to 64 and the width becomes -64.
    if (flipX_) {
        c.uv.origin.x += c.uv.size.width;
        c.uv.size.width = -c.uv.size.width;
    }
    if (flipY_) {
        c.uv.origin.y += c.uv.size.height;
        c.uv.size.height = -c.uv.size.height;
    }
    c.transform = nodeToWorld;
    c.color = {color.r, color.g, color.b, opacity};
    c.blend = blend_;
    c.node = this;
    list.add(c);
}

}  // namespace engine
