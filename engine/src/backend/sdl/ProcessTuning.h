// Process-wide settings for the desktop game: the allocator's arenas and large blocks, and the
// software rasteriser's threads. Each yields to the environment variable of the same setting.
#pragma once

namespace engine {

/// LP_NUM_THREADS when the environment sets none.
inline constexpr const char* kSoftwareRasteriserThreads = "4";

/// Bounds glibc's malloc arenas (MALLOC_ARENA_MAX 2), maps large blocks on their own
/// (MALLOC_MMAP_THRESHOLD_ 256 KiB) and sets LP_NUM_THREADS, each unless the environment sets it. Call before any
/// thread or GL context is made.
void tuneProcess();

}  // namespace engine
