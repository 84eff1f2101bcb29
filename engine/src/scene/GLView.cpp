/*
 * Converts points between view coordinates, with y running down, and design coordinates, with y
 * running up; the two conversions are inverses and need nonzero sizes, since each divides by one
 * of them.
 */
#include <engine/base/GameInfo.h>
#include <engine/scene/GLView.h>

namespace engine {

GLView::GLView(std::string name)
    : name_(std::move(name)), frame_(gameInfo().designSize), design_(gameInfo().designSize) {}

void GLView::setDesignResolutionSize(float w, float h, ResolutionPolicy) { design_ = Size(w, h); }

Vec2 GLView::viewToDesign(Vec2 v) const {
    return {v.x * design_.width / frame_.width, design_.height - v.y * design_.height / frame_.height};
}

Vec2 GLView::designToView(Vec2 d) const {
    return {d.x * frame_.width / design_.width, (design_.height - d.y) * frame_.height / design_.height};
}

}  // namespace engine
