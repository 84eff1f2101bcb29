// The draw list: what one frame draws, in order. The renderer consumes it; tests read it.
#pragma once

#include <engine/base/Color.h>
#include <engine/base/Geometry.h>

#include <vector>

namespace engine {

class Texture2D;
class Node;

enum class BlendMode { Alpha, Additive };

/// One textured (or, with no texture, solid) quad: the rectangle (0,0)-(width,height) in node
/// space, mapped to design space by `transform`, sampling the `uv` rectangle of the texture
/// (texture pixels, origin top-left).
struct DrawCommand {
    Texture2D* texture = nullptr;  // non-owning; valid for the frame
    AffineTransform transform;
    float width = 0, height = 0;
    Rect uv;
    Color4B color;  // tint and opacity
    BlendMode blend = BlendMode::Alpha;
    float globalZ = 0;
    const Node* node = nullptr;  // who drew it (for tests and dumps)
};

class DrawList {
public:
    void clear() { commands_.clear(); }
    void add(const DrawCommand& c) { commands_.push_back(c); }
    /// Stable sort by global z (the tree order stays within equal global z).
    void sortByGlobalZ();
    const std::vector<DrawCommand>& commands() const { return commands_; }
    std::vector<DrawCommand>& commands() { return commands_; }

private:
    std::vector<DrawCommand> commands_;
};

}  // namespace engine
