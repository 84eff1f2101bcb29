// The engine's PNG reader on real files written here byte by byte (stored deflate blocks, real
// checksums): every kind of PNG comes out as the same RGBA, a file cut at any byte fails at once
// with a reason and prints nothing, and an image declaring more than the size limit is refused
// from its header (by the reader and by the texture cache, with one warning naming it).
#include <engine/backend/sdl/Renderer.h>
#include <engine/base/Crc32.h>
#include <engine/platform/FileUtils.h>
#include <engine/scene/Texture.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace engine;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

void be32(Bytes& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<unsigned char>(v >> s));
}

void chunk(Bytes& png, const char* type, const Bytes& data) {
    be32(png, uint32_t(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    be32(png, crc32(typed.data(), typed.size()));
}

// A zlib stream of stored (uncompressed) blocks.
Bytes zlibStored(const Bytes& raw) {
    Bytes z = {0x78, 0x01};
    std::size_t at = 0;
    do {
        std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(static_cast<unsigned char>(n)), z.push_back(static_cast<unsigned char>(n >> 8));
        z.push_back(static_cast<unsigned char>(~n)), z.push_back(static_cast<unsigned char>(~n >> 8));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
    be32(z, (b << 16) | a);
    return z;
}

// A PNG of `rows` (each without its filter byte: filter 0 is added) with the given header fields.
Bytes makePng(uint32_t width, uint32_t height, int depth, int colour, const std::vector<Bytes>& rows,
              const std::vector<std::pair<const char*, Bytes>>& extra = {}) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes ihdr;
    be32(ihdr, width);
    be32(ihdr, height);
    ihdr.insert(ihdr.end(), {static_cast<unsigned char>(depth), static_cast<unsigned char>(colour), 0, 0, 0});
    chunk(png, "IHDR", ihdr);
    for (const auto& [type, data] : extra) chunk(png, type, data);
    Bytes raw;
    for (const Bytes& r : rows) {
        raw.push_back(0);
        raw.insert(raw.end(), r.begin(), r.end());
    }
    chunk(png, "IDAT", zlibStored(raw));
    chunk(png, "IEND", {});
    return png;
}

struct PngTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tuftwick_png_" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string write(const std::string& name, const Bytes& bytes, std::size_t n = SIZE_MAX) {
        std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(std::min(n, bytes.size())));
        return path;
    }
};

}  // namespace

TEST_F(PngTest, EveryKindOfPngReadsAsTheSameRgba) {
    // Two pixels: opaque orange, then half-transparent blue (where the kind has alpha).
    struct Case {
        const char* name;
        int depth, colour;
        Bytes row;
        std::vector<std::pair<const char*, Bytes>> extra;
        Image::Pixel first, second;
    };
    const Case cases[] = {
        {"rgba8", 8, 6, {255, 128, 0, 255, 0, 0, 255, 128}, {}, {255, 128, 0, 255}, {0, 0, 255, 128}},
        {"rgb8", 8, 2, {255, 128, 0, 0, 0, 255}, {}, {255, 128, 0, 255}, {0, 0, 255, 255}},
        {"rgba16",
         16,
         6,
         {255, 255, 128, 0, 0, 0, 255, 255, 0, 0, 0, 0, 255, 255, 128, 0},
         {},
         {255, 128, 0, 255},
         {0, 0, 255, 128}},
        {"grey8", 8, 0, {200, 50}, {}, {200, 200, 200, 255}, {50, 50, 50, 255}},
        {"greyAlpha8", 8, 4, {200, 255, 50, 128}, {}, {200, 200, 200, 255}, {50, 50, 50, 128}},
        {"grey1", 1, 0, {0b10000000}, {}, {255, 255, 255, 255}, {0, 0, 0, 255}},
        {"palette+tRNS",
         8,
         3,
         {1, 0},
         {{"PLTE", {0, 0, 255, 255, 128, 0}}, {"tRNS", {128}}},
         {255, 128, 0, 255},
         {0, 0, 255, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = write(std::string(c.name) + ".png", makePng(2, 1, c.depth, c.colour, {c.row}, c.extra));
        Image img;
        std::string err;
        ASSERT_TRUE(loadPng(path, img, &err)) << err;
        ASSERT_EQ(img.width, 2);
        ASSERT_EQ(img.height, 1);
        for (int x = 0; x < 2; ++x) {
            Image::Pixel got = img.at(x, 0), want = x == 0 ? c.first : c.second;
            EXPECT_EQ(got.r, want.r) << x;
            EXPECT_EQ(got.g, want.g) << x;
            EXPECT_EQ(got.b, want.b) << x;
            EXPECT_EQ(got.a, want.a) << x;
        }
    }
}

// Cut at every byte: each read fails with a reason, at once (a short read used to leave libpng
// parsing stale bytes without end), and nothing reaches stderr. The whole file and a file cut
// after its pixel data still read.
TEST_F(PngTest, AFileCutAtAnyByteFailsAtOnceWithAReason) {
    std::vector<Bytes> rows(4, Bytes(4 * 4, 90));
    Bytes whole = makePng(4, 4, 8, 6, rows, {{"tEXt", Bytes{'k', 0, 'v', 'a', 'l', 'u', 'e'}}});
    const std::size_t pixelsEnd = whole.size() - 12;  // IEND is the last 12 bytes
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
        std::string path = write("cut.png", whole, cut);
        Image img;
        std::string err;
        ::testing::internal::CaptureStderr();
        bool ok = loadPng(path, img, &err);
        std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed, "");
        if (cut >= pixelsEnd) {
            EXPECT_TRUE(ok) << err;
            EXPECT_EQ(img.width, 4);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_NE(err.find("cut.png"), std::string::npos) << err;
            EXPECT_TRUE(img.rgba.empty());
        }
    }
}

// 20000 x 20000 would be 1.6 GB decoded: refused from the header by the reader and by the cache.
TEST_F(PngTest, AnImageOverTheSizeLimitIsRefusedFromItsHeader) {
    const int limit = TextureCache::kMaxImageSide;
    struct Case {
        uint32_t width, height;
        bool refused;
    };
    const Case cases[] = {{20000, 20000, true},
                          {uint32_t(limit) + 1, 1, true},
                          {1, uint32_t(limit) + 1, true},
                          {uint32_t(limit), 1, false}};
    FileUtils::getInstance()->setAssetRoot(dir.string());
    FileUtils::getInstance()->clearSearchPaths();
    for (const Case& c : cases) {
        std::string name = "big" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".png";
        SCOPED_TRACE(name);
        // Real rows of the declared width (all zero), so a reader that went on would decode them.
        std::vector<Bytes> rows(c.height <= 1 ? 1 : 2, Bytes(std::size_t(c.width) * 4, 0));
        write(name, makePng(c.width, c.height, 8, 6, rows));
        Image img;
        std::string err;
        bool ok = loadPng((dir / name).string(), img, &err);
        if (c.refused) {
            EXPECT_FALSE(ok);
            EXPECT_NE(err.find("limit"), std::string::npos) << err;
        }
        TextureCache cache;
        ::testing::internal::CaptureStderr();
        Texture2D* t = cache.addImage(name);
        std::string printed = ::testing::internal::GetCapturedStderr();
        if (c.refused) {
            EXPECT_EQ(t, nullptr);
            EXPECT_NE(printed.find(name), std::string::npos) << printed;
            EXPECT_NE(printed.find("limit of " + std::to_string(limit)), std::string::npos) << printed;
        } else {
            ASSERT_NE(t, nullptr) << printed;
            EXPECT_EQ(t->width(), int(c.width));
            EXPECT_EQ(printed, "");
        }
    }
}

// A side chunk whose length was damaged into 1.7 GB (in a 138-byte file): libpng allocated the
// declared length even after warning about it. Refused from the chunk headers instead.
TEST_F(PngTest, ASideChunkDeclaringGigabytesIsRefused) {
    Bytes png = makePng(2, 2, 8, 6, std::vector<Bytes>(2, Bytes(8, 1)), {{"tEXt", Bytes{'k', 0, 'v'}}});
    const std::size_t text = 33;  // the chunk right after IHDR
    ASSERT_EQ(std::string(png.begin() + text + 4, png.begin() + text + 8), "tEXt");
    png[text] = 0x69, png[text + 1] = 0x54, png[text + 2] = 0x58, png[text + 3] = 0x74;
    Image img;
    std::string err;
    EXPECT_FALSE(loadPng(write("huge-chunk.png", png), img, &err));
    EXPECT_NE(err.find("1767135348 bytes, over the limit"), std::string::npos) << err;
}
