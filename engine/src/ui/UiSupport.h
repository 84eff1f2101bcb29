// Helpers shared by the touch widgets (private to the engine).
#pragma once

#include <engine/scene/Node.h>

namespace engine::ui_detail {

/// False when the node or any ancestor is invisible (nothing hidden takes touches).
inline bool visibleUpToRoot(const Node* n) {
    for (; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

/// `world` in the node's space; false when the node (or an ancestor) is scaled to nothing, which
/// has no inverse and so no area that a touch could hit.
inline bool worldToNode(const Node* n, Vec2 world, Vec2& local) {
    AffineTransform t = n->getNodeToWorldTransform();
    if (t.a * t.d - t.b * t.c == 0) return false;
    local = t.inverse().apply(world);
    return true;
}

}  // namespace engine::ui_detail
