/*
 * Holds one replaceable scene factory that launch consults through firstScreen, with the splash as
 * fallback when it is empty.
 */
#include "app/ScreenRegistry.h"

#include "common/Screens.h"
#include "menus/Splash.h"

#include <cstdio>

using engine::Scene;

namespace {
std::function<Scene*()>& maker() {
    static std::function<Scene*()> make;
    return make;
}
}  // namespace

void setFirstScreen(std::function<Scene*()> make) { maker() = std::move(make); }

void setFirstScreenName(const std::string& name) {
    if (name.empty()) {
        setFirstScreen({});
        return;
    }
    // The name is captured by value because the lambda outlives this call; an unknown name is
    // reported only when firstScreen runs it.
    setFirstScreen([name]() -> Scene* {
        Scene* scene = createScreen(name);
        if (!scene) {
            std::string known;
            for (const ScreenRow& r : screenRows()) known += std::string(" ") + r.name;
            std::fprintf(stderr, "tuftwick: no screen named \"%s\" (screens:%s)\n", name.c_str(), known.c_str());
        }
        return scene;
    });
}

Scene* firstScreen() { return maker() ? maker()() : Splash::createScene(); }
