// SdlInput: SDL's events to the InputRouter, for a backend built on SDL (the desktop's and the
// browser's). The left mouse button is one finger; a touch screen's fingers are fingers (the mouse
// events SDL makes up from them are left out); each finger gets the lowest free touch id; at most
// one move per finger reaches a frame (the latest point: a step's progress counts moves, as on a
// phone); keys go by name ("back" for Escape and the Android back key); a window minimised or an
// app sent away is the background (the touches down are cancelled first), restored the
// foreground; a closed window ends the run. The view's frame size follows the window's.
#pragma once

#include <engine/base/Geometry.h>

#include <SDL.h>

#include <map>
#include <set>

namespace engine {

class Renderer;

class SdlInput {
public:
    /// A new run: in the foreground, not closed, no touch down.
    void reset() {
        quit_ = false;
        background_ = false;
    }
    /// Keeps the view's size on the window's and hands the events waiting since the last call to
    /// the InputRouter. False once the user closed the window.
    bool deliver(const Renderer& renderer) {
        syncViewSize(renderer);
        pollEvents(renderer);
        return !quit_;
    }

private:
    void syncViewSize(const Renderer& renderer);
    void pollEvents(const Renderer& renderer);
    void goBackground();
    void goForeground();
    void cancelTouches();
    int takeId();
    void flushMove(int id);
    void flushMoves();
    static Vec2 fingerPoint(const Renderer& renderer, const SDL_TouchFingerEvent& f);

    bool quit_ = false;
    bool background_ = false;
    // Touch ids handed to the InputRouter: the lowest free one, for the mouse and each finger.
    std::set<int> usedIds_;
    int mouseId_ = -1;
    std::map<SDL_FingerID, int> fingers_;
    // Moves waiting for the end of this frame's events: one per pointer with its latest point.
    std::map<int, Vec2> pendingMoves_;
};

}  // namespace engine
