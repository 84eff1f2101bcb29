// The yardstick for the game's memory and start-up: the smallest SDL2 + GL process that shows
// what the game's binary shows headless. It opens a hidden 640 x 960 window on the video driver the
// environment names (offscreen in the benchmarks), makes an accelerated renderer as the game does
// (SDL's software renderer when there is none), loads one PNG with SDL_image, draws it for
// --frames N frames (default 1), each presented and flushed, reads one pixel back and exits.
//
// Run: SDL_VIDEODRIVER=offscreen build/release/bench/bare_process IMAGE.png [--frames N]
// (paired with `tuftwick --headless --frames 1 ...`: peak memory and wall time side by side).
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const char* image = nullptr;
    long frames = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            frames = std::strtol(argv[++i], nullptr, 10);
        else
            image = argv[i];
    }
    if (!image || frames < 1) {
        std::fprintf(stderr, "usage: bare_process IMAGE.png [--frames N]\n");
        return 2;
    }
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bare_process: %s\n", SDL_GetError());
        return 1;
    }
    IMG_Init(IMG_INIT_PNG);
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 960,
                                          SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    SDL_Renderer* renderer =
        window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE) : nullptr;
    if (window && !renderer)
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    SDL_Surface* surface = renderer ? IMG_Load(image) : nullptr;
    SDL_Texture* texture = surface ? SDL_CreateTextureFromSurface(renderer, surface) : nullptr;
    if (!texture) {
        std::fprintf(stderr, "bare_process: %s\n", SDL_GetError());
        return 1;
    }
    SDL_FreeSurface(surface);
    auto glFlush = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFlush"));
    for (long f = 0; f < frames; ++f) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        if (glFlush) glFlush();
    }
    SDL_Rect one{0, 0, 1, 1};
    Uint32 pixel = 0;
    SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_RGBA32, &pixel, 4);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    IMG_Quit();
    SDL_Quit();
    return 0;
}
