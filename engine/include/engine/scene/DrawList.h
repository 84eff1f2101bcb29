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
    int layer = 0;               // the drawing layer it belongs to (DrawList::openLayer)
    const Node* node = nullptr;  // who drew it (for tests and dumps)
};

/// Global z order: a node with a global z of its own opens a drawing layer inside the layer its
/// parent draws in, placed among that layer's content by its global z (content without one of its
/// own is at 0); within one layer the tree order holds. So a popup at global z 10 draws above
/// everything at a lower global z, with whatever global z its own children use inside it.
class DrawList {
public:
    void clear() {
        commands_.clear();
        layers_.resize(1);
    }
    void add(const DrawCommand& c) { commands_.push_back(c); }
    /// A new layer inside `parent` at global z `z`; returns its index (0 is the root layer).
    int openLayer(int parent, float z);
    /// Puts the commands in drawing order: by layer, the tree order kept within a layer.
    void sortByGlobalZ();
    const std::vector<DrawCommand>& commands() const { return commands_; }
    std::vector<DrawCommand>& commands() { return commands_; }

private:
    struct Layer {
        std::vector<float> path;  // the global z of each layer from the root down
    };
    std::vector<DrawCommand> commands_;
    std::vector<Layer> layers_{1};
};

}  // namespace engine
