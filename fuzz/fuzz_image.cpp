// The image path: the texture cache's header check (size and opacity chunk), then the decoder, on
// the bytes as a file. A decoded image has the size its header declares and is never beyond the
// size limit; a header beyond the limit is never decoded. Cut and damaged files must end quickly
// (libFuzzer's per-input time-out catches a decoder that loops).
#include "FuzzSupport.h"

#include <engine/backend/sdl/Renderer.h>
#include <engine/scene/Texture.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

using namespace engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const int fd = ::memfd_create("fuzz_image.png", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != ssize_t(size)) std::abort();

    int placedWidth = 0, placedHeight = 0;
    TextureOpacity opacity = TextureOpacity::Unknown;
    Size pixels;
    bool header = TextureCache::readPngInfo(path, placedWidth, placedHeight, opacity, &pixels);
    const auto width = int64_t(pixels.width), height = int64_t(pixels.height);
    // Pictures over a million pixels are checked by their header alone: each would allocate up
    // to 64 MiB, and ASan keeps freed memory in quarantine, so a few hundred of them exhaust the
    // fuzzer's memory limit. The decoder's own refusal of oversized images is tested in test_png.
    if (header && width * height > (int64_t(1) << 20)) return 0;
    Image img;
    std::string error;
    bool decoded = loadPng(path, img, &error);
    if (!decoded) {
        if (error.empty() || !img.rgba.empty()) std::abort();
        return 0;
    }
    // What decodes has a header the cache accepts, within the limit, with the same size.
    if (!header || width != img.width || height != img.height) std::abort();
    if (width > TextureCache::kMaxImageSide || height > TextureCache::kMaxImageSide) std::abort();
    if (placedWidth <= 0 || placedHeight <= 0) std::abort();
    if (img.rgba.size() != std::size_t(width) * std::size_t(height) * 4) std::abort();
    return 0;
}
