// png32: rewrites a PNG as 8-bit RGBA (colour type 6), whatever it was (rsvg-convert writes RGB
// for fully opaque art; the game's art is RGBA throughout so every image loads the same way).
//
//   png32 IN.png OUT.png
//
// OUT is written under a temporary name and renamed into place. Exit status 1 on any error.
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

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
    std::string tmp = std::string(argv[2]) + ".tmp";
    if (!png_image_write_to_file(&image, tmp.c_str(), 0, pixels.data(), 0, nullptr)) {
        std::fprintf(stderr, "png32: %s: %s\n", tmp.c_str(), image.message);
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
