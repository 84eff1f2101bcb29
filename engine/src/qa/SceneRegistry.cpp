/*
 * Maps screen names to factory functions in one process-wide table and keeps a second list for the
 * names' order; both are function-local statics, built on first use, and registering and clearing
 * must change them together.
 */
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
// The names in the order they were first registered (a game registers its screens in play order).
std::vector<std::string>& order() {
    static std::vector<std::string> o;
    return o;
}
}  // namespace

void SceneRegistry::registerScene(const std::string& name, std::function<Scene*()> factory) {
    auto& r = registry();
    if (r.count(name))
        warn("scene %s registered twice; the later one is kept", name.c_str());
    else
        order().push_back(name);
    r[name] = std::move(factory);
}

Scene* SceneRegistry::create(const std::string& name) {
    auto& r = registry();
    auto it = r.find(name);
    if (it == r.end() || !it->second) return nullptr;
    Scene* s = it->second();
    // A scene still carrying the name "Scene" takes its registered name, so that script commands
    // comparing screen names can match it; a name set by the factory stays.
    if (s && s->getScreenName() == "Scene") s->setScreenName(name);
    return s;
}

bool SceneRegistry::has(const std::string& name) { return registry().count(name) != 0; }

std::vector<std::string> SceneRegistry::names() { return order(); }

void SceneRegistry::clear() {
    registry().clear();
    order().clear();
}

}  // namespace engine::qa
