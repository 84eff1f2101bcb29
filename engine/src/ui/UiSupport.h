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

}  // namespace engine::ui_detail
