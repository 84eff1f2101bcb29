// Process-wide settings the desktop runner makes before it opens its window (see Runner::init).
#include "backend/sdl/ProcessTuning.h"

#include <malloc.h>

#include <cstdlib>

namespace engine {

void tuneProcess() {
    // glibc gives each thread that meets a locked heap an arena of its own (up to 8 per core) and
    // keeps what each arena once held: with llvmpipe's, the decoders' and curl's threads, playing the
    // whole game five times in one process climbed from 236 to 327 MB peak while the heap itself
    // stayed at 128 MB. Two arenas keep it flat. MALLOC_ARENA_MAX in the environment still wins.
#ifdef M_ARENA_MAX  // glibc's
    if (!std::getenv("MALLOC_ARENA_MAX")) mallopt(M_ARENA_MAX, 2);
    // Blocks of 256 KiB and more (decoded images, captures, their PNG bytes) are mapped on their
    // own and go back to the system when freed. glibc would raise the threshold to 32 MiB after
    // the first such block is freed and keep the later ones in the heap: the whole game then
    // peaked 11 MB higher (184 against 173 MiB).
    if (!std::getenv("MALLOC_MMAP_THRESHOLD_")) mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    // Mesa's software rasteriser (no GPU, as in CI) starts a thread per core and splits every frame
    // over them; the game's frames are small, so a few threads draw them for less CPU (docs/engine.md,
    // "Figures"). Only llvmpipe reads the variable; one set in the environment still wins.
    setenv("LP_NUM_THREADS", kSoftwareRasteriserThreads, 0);
}

}  // namespace engine
