#include <engine/base/Log.h>
#include <engine/qa/SceneRegistry.h>
#include <engine/scene/Layer.h>

#include <map>

namespace engine::qa {

namespace {
std::map<std::string, std::function<Scene*()>>& registry() {
    static std::map<std::string, std::function<Scene*()>> r;
    return r;
}
}  // namespace

void SceneRegistry::registerScene(const std::string& name, std::function<Scene*()> factory) {
    auto& r = registry();
    if (r.count(name)) warn("scene %s registered twice; the later one is kept", name.c_str());
    r[name] = std::move(factory);
}

Scene* SceneRegistry::create(const std::string& name) {
    auto& r = registry();
    auto it = r.find(name);
    if (it == r.end() || !it->second) return nullptr;
    Scene* s = it->second();
    if (s && s->getScreenName() == "Scene") s->setScreenName(name);
    return s;
}

bool SceneRegistry::has(const std::string& name) { return registry().count(name) != 0; }

std::vector<std::string> SceneRegistry::names() {
    std::vector<std::string> n;
    for (const auto& [k, v] : registry()) n.push_back(k);
    return n;
}

void SceneRegistry::clear() { registry().clear(); }

}  // namespace engine::qa
