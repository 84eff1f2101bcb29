#include "backend/sdl/PngDecoder.h"

#include <engine/scene/Texture.h>

#include <SDL.h>
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace engine::render {

namespace {

// Side chunks: at most 1 MiB each (the asset build's opacity chunk is 23 bytes; a colour profile a
// few KiB), and at most 100 of them kept.
constexpr png_alloc_size_t kMaxSideChunkBytes = 1 << 20;
constexpr png_uint_32 kMaxSideChunks = 100;

// Everything the decode touches lives here, made before setjmp: libpng's errors longjmp out, and
// nothing with a destructor may be made between setjmp and a longjmp.
struct Decode {
    std::FILE* file = nullptr;
    const PixelsFor* pixelsFor = nullptr;
    std::string error;
    std::string firstWarning;
    std::vector<png_bytep> rows;
};

void onError(png_structp png, png_const_charp message) {
    static_cast<Decode*>(png_get_error_ptr(png))->error = message ? message : "damaged";
    png_longjmp(png, 1);
}

// Warnings (a damaged text chunk, a bad colour profile) do not stop the image; they are kept to
// explain an error that follows, never printed.
void onWarning(png_structp png, png_const_charp message) {
    auto* d = static_cast<Decode*>(png_get_error_ptr(png));
    if (d->firstWarning.empty() && message) d->firstWarning = message;
}

// A read that comes back short is the end of a file cut short: stop here. (Ignoring it leaves
// libpng parsing whatever its buffer held before, which can go on for ever.)
void onRead(png_structp png, png_bytep data, png_size_t length) {
    auto* d = static_cast<Decode*>(png_get_io_ptr(png));
    if (std::fread(data, 1, length, d->file) != length) {
        bool failed = std::ferror(d->file) != 0;
        png_error(png, failed ? "read error" : "the file ends early (cut short)");
    }
}

// The chunk headers are walked before libpng sees the file. libpng reads a side chunk whole into a buffer of the length
// the chunk declares, and still allocates it after warning that the length is over its chunk limit: a damaged length in
// a tiny file asked for 1.7 GB. So a side chunk over the limit refuses the file (the walk seeks over the data), and so
// does a file whose first chunk is not the header. The walk stops at the end of the file; libpng's own reads then find
// a chunk cut short.
bool sideChunksFit(std::FILE* f, std::string& why) {
    unsigned char header[8];
    bool fits = true;
    for (bool first = true; fits && std::fread(header, 1, sizeof header, f) == sizeof header; first = false) {
        uint32_t length = (uint32_t(header[0]) << 24) | (uint32_t(header[1]) << 16) | (uint32_t(header[2]) << 8) |
                          uint32_t(header[3]);
        // libpng lets other chunks come before the header; the texture cache does not.
        if (first && (length != 13 || std::memcmp(header + 4, "IHDR", 4) != 0)) {
            why = "the first chunk is not the image header (IHDR)";
            fits = false;
            break;
        }
        if (std::memcmp(header + 4, "IEND", 4) == 0) break;
        if (std::memcmp(header + 4, "IDAT", 4) != 0 && length > kMaxSideChunkBytes) {
            why = "a side chunk declares " + std::to_string(length) + " bytes, over the limit of " +
                  std::to_string(kMaxSideChunkBytes);
            fits = false;
        }
        if (fits && fseeko(f, off_t(length) + 4, SEEK_CUR) != 0) break;  // the data and its checksum
    }
    if (fseeko(f, 8, SEEK_SET) != 0 && fits) {
        why = "read error";
        fits = false;
    }
    return fits;
}

// The part under setjmp: only plain data is made here.
bool run(png_structp png, png_infop info, Decode& d) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &d, onRead);
    png_set_user_limits(png, png_uint_32(TextureCache::kMaxImageSide), png_uint_32(TextureCache::kMaxImageSide));
    // A side chunk (text, colour profile) is read whole into memory at the length it declares:
    // without a cap, a damaged length asks for gigabytes. The pixel data is streamed, not capped.
    png_set_chunk_malloc_max(png, kMaxSideChunkBytes);
    png_set_chunk_cache_max(png, kMaxSideChunks);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);
    // Whatever the file holds becomes 8-bit RGBA.
    png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, a tRNS chunk to alpha
    png_set_strip_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!(colour & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != png_size_t(width) * 4) png_error(png, "unsupported pixel layout");
    std::size_t stride = 0;
    uint8_t* pixels = (*d.pixelsFor)(int(width), int(height), stride);
    if (!pixels || stride < std::size_t(width) * 4) png_error(png, "out of memory");
    d.rows.resize(height);  // within the capacity reserved before setjmp: no allocation, no throw
    for (png_uint_32 y = 0; y < height; ++y) d.rows[y] = pixels + std::size_t(y) * stride;
    png_read_image(png, d.rows.data());
    // The end chunks are not read: the pixels are whole, and a file cut after them still shows.
    return true;
}

}  // namespace

bool decodePngFile(const std::string& path, const PixelsFor& pixelsFor, std::string& why) {
    Decode d;
    d.pixelsFor = &pixelsFor;
    d.rows.reserve(std::size_t(TextureCache::kMaxImageSide));
    d.file = std::fopen(path.c_str(), "rb");
    if (!d.file) {
        why = std::strerror(errno);
        return false;
    }
    unsigned char signature[8] = {};
    bool isPng = std::fread(signature, 1, sizeof signature, d.file) == sizeof signature &&
                 png_sig_cmp(signature, 0, sizeof signature) == 0;
    if (!isPng) {
        std::fclose(d.file);
        why = "not a PNG file";
        return false;
    }
    if (!sideChunksFit(d.file, why)) {
        std::fclose(d.file);
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (info) {
        png_set_sig_bytes(png, sizeof signature);
        ok = run(png, info, d);
    } else {
        d.error = "out of memory";
    }
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    std::fclose(d.file);
    if (!ok) {
        why = d.error;
        if (!d.firstWarning.empty() && d.firstWarning != d.error) why += " (after: " + d.firstWarning + ")";
    }
    return ok;
}

SDL_Surface* decodePngSurface(const std::string& path, std::string& why) {
    SDL_Surface* surface = nullptr;
    PixelsFor into = [&surface](int width, int height, std::size_t& stride) -> uint8_t* {
        surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
        if (!surface) return nullptr;
        stride = std::size_t(surface->pitch);
        return static_cast<uint8_t*>(surface->pixels);
    };
    if (decodePngFile(path, into, why)) return surface;
    if (surface) SDL_FreeSurface(surface);
    return nullptr;
}

}  // namespace engine::render
