// png32: rewrites a PNG as 8-bit RGBA (colour type 6), whatever it was (rsvg-convert writes RGB
// for fully opaque art; the game's art is RGBA throughout so every image loads the same way).
//
//   png32 IN.png OUT.png
//
// It also records what the renderer may skip: a `tEXt` chunk right after IHDR with the keyword
// `tuftwick-opacity` and the value `opaque` (every alpha 255: drawn without blending),
// `transparent` (every alpha 0: never drawn) or `mixed`. The engine reads it with the image size.
//
// OUT is written under a temporary name and renamed into place. Exit status 1 on any error.
#include <engine/base/Crc32.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: png32 IN.png OUT.png\n");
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
    png = withText(png, "tuftwick-opacity", opacityOf(pixels));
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
