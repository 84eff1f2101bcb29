/*
 * Turns SDL's event queue into touch, key and lifecycle calls on the InputRouter. pollEvents
 * empties the queue and gives each pointer that goes down an id from usedIds_, which its later
 * events find through mouseId_ or fingers_. Moves are held in pendingMoves_ until their pointer
 * lifts or the queue is empty, so a move can reach the router after another pointer's later press.
 * Going to the background drops the held moves and cancels the touches still down.
 */
#include "backend/sdl/SdlInput.h"

#include <engine/backend/sdl/Renderer.h>
#include <engine/events/InputRouter.h>
#include <engine/scene/Director.h>
#include <engine/scene/GLView.h>

#include <cctype>
#include <string>

namespace engine {

namespace {
std::string keyName(SDL_Keycode sym) {
    if (sym == SDLK_ESCAPE || sym == SDLK_AC_BACK) return "back";
    if (sym == SDLK_BACKSPACE) return "backspace";
    std::string name = SDL_GetKeyName(sym);
    // The cast keeps tolower defined for UTF-8 bytes above 127, which are negative where char is
    // signed.
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    return name;
}
}  // namespace

// Counts up from 0 to the first gap: with 0 and 2 in use it returns 1. The id stays taken until
// its pointer lifts or cancelTouches clears the set.
int SdlInput::takeId() {
    int id = 0;
    while (usedIds_.count(id)) ++id;
    usedIds_.insert(id);
    return id;
}

void SdlInput::flushMove(int id) {
    auto it = pendingMoves_.find(id);
    if (it == pendingMoves_.end()) return;
    Vec2 at = it->second;
    // The entry goes before the router is called, so no iterator is held while handlers run and
    // the loop in flushMoves comes to an end.
    pendingMoves_.erase(it);
    InputRouter::touch(TouchPhase::Moved, id, at);
}

void SdlInput::flushMoves() {
    while (!pendingMoves_.empty()) flushMove(pendingMoves_.begin()->first);
}

Vec2 SdlInput::fingerPoint(const Renderer& renderer, const SDL_TouchFingerEvent& f) {
    Size s = renderer.windowSize();
    // SDL gives finger positions as fractions of the window: x 0.5 in a window 800 wide becomes
    // 400.
    return {f.x * s.width, f.y * s.height};
}

void SdlInput::syncViewSize(const Renderer& renderer) {
    GLView* view = Director::getInstance()->getOpenGLView();
    Size s = renderer.windowSize();
    if (view && s.width > 0 && s.height > 0 && !(view->getFrameSize() == s)) view->setFrameSize(s);
}

void SdlInput::cancelTouches() {
    pendingMoves_.clear();
    int x = 0, y = 0;
    // No last point is kept per finger, so the mouse position stands in for every cancelled touch.
    SDL_GetMouseState(&x, &y);
    if (mouseId_ >= 0) InputRouter::touch(TouchPhase::Cancelled, mouseId_, Vec2(float(x), float(y)));
    // With the id at -1 and fingers_ emptied, a release that arrives later for a cancelled touch
    // is ignored.
    mouseId_ = -1;
    for (auto& [finger, id] : fingers_) InputRouter::touch(TouchPhase::Cancelled, id, Vec2(float(x), float(y)));
    fingers_.clear();
    usedIds_.clear();
}

void SdlInput::goBackground() {
    // Minimising and the app events both lead here; the flag lets one background call through
    // until goForeground clears it.
    if (background_) return;
    background_ = true;
    cancelTouches();
    InputRouter::background();
}

void SdlInput::goForeground() {
    if (!background_) return;
    background_ = false;
    InputRouter::foreground();
}

void SdlInput::pollEvents(const Renderer& renderer) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                quit_ = true;
                break;
            // Touch screens also send emulated mouse events (SDL_TOUCH_MOUSEID); the finger
            // events already carry those touches.
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || mouseId_ >= 0) break;
                mouseId_ = takeId();
                InputRouter::touch(TouchPhase::Began, mouseId_, Vec2(float(e.button.x), float(e.button.y)));
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID || mouseId_ < 0) break;
                pendingMoves_[mouseId_] = Vec2(float(e.motion.x), float(e.motion.y));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || mouseId_ < 0) break;
                // The held move goes out first, so the router gets Moved before Ended for this id.
                flushMove(mouseId_);
                InputRouter::touch(TouchPhase::Ended, mouseId_, Vec2(float(e.button.x), float(e.button.y)));
                usedIds_.erase(mouseId_);
                mouseId_ = -1;
                break;
            case SDL_FINGERDOWN: {
                // A repeated down for a tracked finger would overwrite its id and leave the old
                // one taken in usedIds_.
                if (fingers_.count(e.tfinger.fingerId)) break;
                int id = takeId();
                fingers_[e.tfinger.fingerId] = id;
                InputRouter::touch(TouchPhase::Began, id, fingerPoint(renderer, e.tfinger));
                break;
            }
            case SDL_FINGERMOTION:
                if (auto it = fingers_.find(e.tfinger.fingerId); it != fingers_.end())
                    pendingMoves_[it->second] = fingerPoint(renderer, e.tfinger);
                break;
            case SDL_FINGERUP:
                if (auto it = fingers_.find(e.tfinger.fingerId); it != fingers_.end()) {
                    int id = it->second;
                    fingers_.erase(it);
                    usedIds_.erase(id);
                    flushMove(id);
                    InputRouter::touch(TouchPhase::Ended, id, fingerPoint(renderer, e.tfinger));
                }
                break;
            case SDL_KEYUP: {
                std::string name = keyName(e.key.keysym.sym);
                // SDL names an unknown key with an empty string; such a key is not reported.
                if (!name.empty()) InputRouter::keyReleased(name);
                break;
            }
            case SDL_WINDOWEVENT:
                if (e.window.windowID != renderer.windowId()) break;
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        syncViewSize(renderer);
                        break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                        goBackground();
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                        goForeground();
                        break;
                    default:
                        break;
                }
                break;
            case SDL_APP_WILLENTERBACKGROUND:
                goBackground();
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                goForeground();
                break;
            default:
                break;
        }
    }
    flushMoves();
}

}  // namespace engine
