// The engine's PNG reader (libpng straight, not SDL_image): every read is checked, so a file cut
// short fails at once with a reason instead of feeding libpng stale bytes; libpng's warnings are
// kept, never printed; an image beyond TextureCache::kMaxImageSide a side is refused from its
// header, before any pixel is decoded. Any PNG (palette, grey, 16-bit, interlaced) comes out as
// 8-bit RGBA. Safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct SDL_Surface;

namespace engine::render {

/// Asked once the size is known, for where the rows go: the first row's address and the stride
/// in bytes between rows (at least width * 4); null to give up (the reason is "out of memory").
using PixelsFor = std::function<uint8_t*(int width, int height, std::size_t& stride)>;

/// Decodes the PNG file at `path` into RGBA rows from `pixelsFor`. False with the reason in `why`
/// (the file cannot be opened, is not a PNG, is cut short or damaged, or is too large).
bool decodePngFile(const std::string& path, const PixelsFor& pixelsFor, std::string& why);

/// The same into a new RGBA32 surface (the caller frees it); null with the reason in `why`.
SDL_Surface* decodePngSurface(const std::string& path, std::string& why);

}  // namespace engine::render
