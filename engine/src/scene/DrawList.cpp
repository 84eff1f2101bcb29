#include <engine/scene/DrawList.h>

#include <algorithm>

namespace engine {

void DrawList::sortByGlobalZ() {
    std::stable_sort(commands_.begin(), commands_.end(),
                     [](const DrawCommand& a, const DrawCommand& b) { return a.globalZ < b.globalZ; });
}

}  // namespace engine
