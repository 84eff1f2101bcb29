// The page's events, as the phone's: pre.js calls these from the page's visibilitychange and
// popstate handlers, and they reach the game through SDL's queue like the desktop's events (the
// Runner's input step hands them on at the next frame).
#include <SDL.h>
#include <emscripten.h>

extern "C" {

/// The page was hidden (1) or shown again (0): the application goes to the background or comes
/// back, as the host's lifecycle says on a phone.
EMSCRIPTEN_KEEPALIVE void tuftwick_web_visibility(int hidden) {
    SDL_Event e{};
    e.type = hidden ? SDL_APP_WILLENTERBACKGROUND : SDL_APP_DIDENTERFOREGROUND;
    SDL_PushEvent(&e);
}

/// The browser's back (the phone's back button): the back key.
EMSCRIPTEN_KEEPALIVE void tuftwick_web_back() {
    SDL_Event e{};
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    e.key.keysym.sym = SDLK_AC_BACK;
    e.key.keysym.scancode = SDL_SCANCODE_AC_BACK;
    SDL_PushEvent(&e);
}
}
