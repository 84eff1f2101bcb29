#include <engine/scene/DrawList.h>

#include <algorithm>
#include <numeric>

namespace engine {

int DrawList::openLayer(int parent, float z) {
    Layer layer{layers_[std::size_t(parent)].path};
    layer.path.push_back(z);
    layers_.push_back(std::move(layer));
    return int(layers_.size() - 1);
}

namespace {
// Lexicographic, a missing level counting as 0: the content of a layer without a global z of its
// own sits at 0 among its sub-layers.
bool below(const std::vector<float>& a, const std::vector<float>& b) {
    std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        float x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
        if (x != y) return x < y;
    }
    return false;
}
}  // namespace

void DrawList::sortByGlobalZ() {
    if (layers_.size() == 1) return;  // one layer: the tree order is the drawing order
    std::vector<int> order(layers_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return below(layers_[std::size_t(a)].path, layers_[std::size_t(b)].path);
    });
    std::vector<int> rank(layers_.size());
    for (std::size_t i = 0, r = 0; i < order.size(); ++i) {
        if (i > 0 && below(layers_[std::size_t(order[i - 1])].path, layers_[std::size_t(order[i])].path)) ++r;
        rank[std::size_t(order[i])] = int(r);
    }
    std::stable_sort(commands_.begin(), commands_.end(), [&rank](const DrawCommand& a, const DrawCommand& b) {
        return rank[std::size_t(a.layer)] < rank[std::size_t(b.layer)];
    });
}

}  // namespace engine
