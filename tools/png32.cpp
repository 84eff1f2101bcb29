// png32: rewrites a PNG as 8-bit RGBA (colour type 6), whatever it was (rsvg-convert writes RGB
// for fully opaque art; the game's art is RGBA throughout so every image loads the same way).
//
//   png32 IN.png OUT.png [--shrink N]
//
// It also records what the renderer may skip: a `tEXt` chunk right after IHDR with the keyword
// `tuftwick-opacity` and the value `opaque` (every alpha 255: drawn without blending),
// `transparent` (every alpha 0: never drawn) or `mixed`. The engine reads it with the image size.
//
// --shrink N (2 to 16) makes art that is always drawn much smaller than it is made 1/N of its size
// in each direction (each pixel the average of an N x N block, weighted by alpha, as a smaller
// rendering would be; blocks cut by the edge average what they hold), and records the size the
// game places it at in a second chunk, `tuftwick-size` = "WIDTHxHEIGHT" (IN's size): sprites keep
// that size and the renderer stretches the smaller texture over it.
//
// OUT is written under a temporary name and renamed into place. Exit status 1 on any error.
#include "app/GameInfo.h"

#include <engine/base/Crc32.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void put32(std::vector<unsigned char>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<unsigned char>(v >> s));
}

const char* opacityOf(const std::vector<png_byte>& rgba) {
    bool opaque = true, transparent = true;
    for (std::size_t i = 3; i < rgba.size(); i += 4) {
        opaque = opaque && rgba[i] == 255;
        transparent = transparent && rgba[i] == 0;
    }
    return opaque ? "opaque" : transparent ? "transparent" : "mixed";
}

/// `png` with a tEXt chunk `keyword`=`value` inserted after IHDR (the signature and IHDR are 33 bytes).
std::vector<unsigned char> withText(const std::vector<unsigned char>& png, const char* keyword, const char* value) {
    std::vector<unsigned char> chunk;
    const char type[] = "tEXt";
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), keyword, keyword + std::strlen(keyword) + 1);
    chunk.insert(chunk.end(), value, value + std::strlen(value));
    std::vector<unsigned char> out(png.begin(), png.begin() + 33);
    put32(out, uint32_t(chunk.size() - 4));
    out.insert(out.end(), chunk.begin(), chunk.end());
    put32(out, engine::crc32(chunk.data(), chunk.size()));
    out.insert(out.end(), png.begin() + 33, png.end());
    return out;
}

/// `rgba` (w x h) made 1/n in each direction: alpha-weighted N x N box averages.
std::vector<png_byte> shrink(const std::vector<png_byte>& rgba, int w, int h, int n, int& ow, int& oh) {
    ow = (w + n - 1) / n;
    oh = (h + n - 1) / n;
    std::vector<png_byte> out(std::size_t(ow) * std::size_t(oh) * 4);
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) {
            uint64_t sum[4] = {0, 0, 0, 0};
            int count = 0;
            for (int sy = y * n; sy < std::min(h, y * n + n); ++sy)
                for (int sx = x * n; sx < std::min(w, x * n + n); ++sx) {
                    const png_byte* p = &rgba[(std::size_t(sy) * std::size_t(w) + std::size_t(sx)) * 4];
                    for (int c = 0; c < 3; ++c) sum[c] += uint64_t(p[c]) * p[3];
                    sum[3] += p[3];
                    ++count;
                }
            png_byte* o = &out[(std::size_t(y) * std::size_t(ow) + std::size_t(x)) * 4];
            for (int c = 0; c < 3; ++c) o[c] = sum[3] ? png_byte((sum[c] + sum[3] / 2) / sum[3]) : 0;
            o[3] = png_byte((sum[3] + uint64_t(count) / 2) / uint64_t(count));
        }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int shrinkBy = 1;
    if (argc == 5 && std::strcmp(argv[3], "--shrink") == 0) {
        char* end = nullptr;
        long n = std::strtol(argv[4], &end, 10);
        if (*end || n < 2 || n > 16) {
            std::fprintf(stderr, "png32: --shrink takes a whole number from 2 to 16, not %s\n", argv[4]);
            return 2;
        }
        shrinkBy = int(n);
    } else if (argc != 3) {
        std::fprintf(stderr, "usage: png32 IN.png OUT.png [--shrink N]\n");
        return 2;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, argv[1])) {
        std::fprintf(stderr, "png32: %s: %s\n", argv[1], image.message);
        return 1;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        std::fprintf(stderr, "png32: %s: %s\n", argv[1], image.message);
        png_image_free(&image);
        return 1;
    }
    const std::string designSize = std::to_string(image.width) + "x" + std::to_string(image.height);
    if (shrinkBy > 1) {
        int w = 0, h = 0;
        pixels = shrink(pixels, int(image.width), int(image.height), shrinkBy, w, h);
        image.width = png_uint_32(w);
        image.height = png_uint_32(h);
    }
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr)) {
        std::fprintf(stderr, "png32: %s: %s\n", argv[2], image.message);
        return 1;
    }
    std::vector<unsigned char> png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr) || size < 33) {
        std::fprintf(stderr, "png32: %s: %s\n", argv[2], image.message);
        return 1;
    }
    png.resize(size);
    // Each chunk goes right after IHDR: the size first, so the opacity chunk stays the first.
    const std::string game = tuftwickGameInfo().name;
    if (shrinkBy > 1) png = withText(png, (game + "-size").c_str(), designSize.c_str());
    png = withText(png, (game + "-opacity").c_str(), opacityOf(pixels));
    std::string tmp = std::string(argv[2]) + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    bool written = f && std::fwrite(png.data(), 1, png.size(), f) == png.size();
    if (f && std::fclose(f) != 0) written = false;
    if (!written) {
        std::perror(tmp.c_str());
        std::remove(tmp.c_str());
        return 1;
    }
    if (std::rename(tmp.c_str(), argv[2]) != 0) {
        std::perror(argv[2]);
        std::remove(tmp.c_str());
        return 1;
    }
    return 0;
}
