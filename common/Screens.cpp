/*
 * Looks screens up by walking the table from screenRows() in order; the first match wins, and null
 * means none, in which case createScreen builds nothing.
 */
#include "common/Screens.h"

const ScreenRow* screenRow(const std::string& name) {
    for (const ScreenRow& r : screenRows())
        if (name == r.name) return &r;
    return nullptr;
}

const ScreenRow* screenRowOf(SceneFactory create) {
    for (const ScreenRow& r : screenRows())
        if (r.create == create) return &r;
    return nullptr;
}

// Level 0 marks screens outside the mini-games, so asking for 0 finds nothing.
const ScreenRow* screenForLevel(int level) {
    for (const ScreenRow& r : screenRows())
        if (r.level != 0 && r.level == level) return &r;
    return nullptr;
}

engine::Scene* createScreen(const std::string& name) {
    const ScreenRow* row = screenRow(name);
    return row ? row->create() : nullptr;
}
