/*
 * Keeps one shared texture object per resolved image path and learns an image's size and opacity
 * from the start of the PNG file, without decoding its pixels. addImage resolves the name, looks
 * in the cache, reads the header and up to two tEXt chunks behind it through readPngInfo, checks
 * the pixel limit, and only then stores the texture and calls the prefetch hook. The cache holds a
 * reference to each texture and hands out plain pointers. Backend data is attached from outside
 * and freed by the deleter that came with it.
 */
#include <engine/base/Crc32.h>
#include <engine/base/GameInfo.h>
#include <engine/base/Log.h>
#include <engine/platform/FileUtils.h>
#include <engine/scene/Texture.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace engine {

Texture2D::Texture2D(std::string path, int width, int height)
    : path_(std::move(path)), width_(width), height_(height) {}

Texture2D::~Texture2D() {
    if (backend_ && deleter_) deleter_(backend_);
}

// Frees the old data with its own deleter before storing the new pair, so `data` must not be the
// pointer already held.
void Texture2D::setBackendData(void* data, void (*deleter)(void*)) {
    if (backend_ && deleter_) deleter_(backend_);
    backend_ = data;
    deleter_ = deleter;
}

namespace {

void (*g_prefetch)(Texture2D&) = nullptr;

uint32_t be32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The value of a tEXt chunk `keyword` (whose checksum holds) at `chunk`, and the chunk's length in
// `used`; nullopt when the chunk is something else.
std::optional<std::string> textChunk(const unsigned char* chunk, std::size_t available, const std::string& keyword,
                                     std::size_t& used) {
    // A chunk is length (4), type (4), data and checksum (4), so 12 bytes is the least; testing it
    // first also keeps `available - 12` below from wrapping.
    if (available < 12) return std::nullopt;
    uint32_t length = be32(chunk);
    if (length > available - 12 || std::memcmp(chunk + 4, "tEXt", 4) != 0) return std::nullopt;
    // The checksum covers type and data but not the length field, hence `length + 4` bytes from
    // offset 4.
    if (engine::crc32(chunk + 4, length + 4) != be32(chunk + 8 + length)) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(chunk + 8), length);
    if (text.size() <= keyword.size() || text.compare(0, keyword.size(), keyword) != 0 || text[keyword.size()] != 0)
        return std::nullopt;
    used = 12 + length;
    return text.substr(keyword.size() + 1);
}

// "WIDTHxHEIGHT", both from 1 to 65535.
bool parseSize(const std::string& text, int& width, int& height) {
    auto x = text.find('x');
    // "640x960" has x at 3 and three digits after it. At most five digits a side keeps std::stoi
    // in range; "99999" gets through here and fails the last check.
    if (x == std::string::npos || x == 0 || x + 1 == text.size() || x > 5 || text.size() - x - 1 > 5) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != x && (text[i] < '0' || text[i] > '9')) return false;
    width = std::stoi(text.substr(0, x));
    height = std::stoi(text.substr(x + 1));
    return width > 0 && height > 0 && width <= 65535 && height <= 65535;
}

}  // namespace

void TextureCache::setPrefetch(void (*prefetch)(Texture2D&)) { g_prefetch = prefetch; }

bool TextureCache::readPngSize(const std::string& path, int& width, int& height) {
    TextureOpacity ignored;
    return readPngInfo(path, width, height, ignored);
}

bool TextureCache::readPngInfo(const std::string& path, int& width, int& height, TextureOpacity& opacity,
                               Size* pixels) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    // Only these bytes are searched: a chunk that doesn't end within the first 160 counts as
    // absent.
    unsigned char h[160];
    std::size_t got = std::fread(h, 1, sizeof h, f);
    std::fclose(f);
    bool ok = got >= 24;
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    for (int i = 0; ok && i < 8; ++i) ok = h[i] == sig[i];
    if (!ok || h[12] != 'I' || h[13] != 'H' || h[14] != 'D' || h[15] != 'R') return false;
    width = int(be32(h + 16));
    height = int(be32(h + 20));
    // The header's own pixel size, taken before a size chunk can replace width and height with the
    // placed size.
    if (pixels) *pixels = Size(float(be32(h + 16)), float(be32(h + 20)));
    // IHDR is always 13 bytes of data: the next chunk starts at 8 + 8 + 13 + 4. The asset build's
    // chunks follow it: the opacity, then (for art made smaller than it is placed) the size.
    opacity = TextureOpacity::Unknown;
    if (got > 33 && be32(h + 8) == 13) {
        std::size_t used = 0;
        std::optional<std::string> value = textChunk(h + 33, got - 33, gameInfo().name + "-opacity", used);
        if (value == "opaque") opacity = TextureOpacity::Opaque;
        if (value == "transparent") opacity = TextureOpacity::Transparent;
        std::size_t next = 33 + used, unused = 0;
        int w = 0, hh = 0;
        // The size chunk is looked for only directly behind an opacity chunk. parseSize may write
        // its outputs and still fail, so it fills w and hh first.
        if (value && next < got)
            if (std::optional<std::string> size = textChunk(h + next, got - next, gameInfo().name + "-size", unused);
                size && parseSize(*size, w, hh))
                width = w, height = hh;
    }
    return width > 0 && height > 0;
}

Texture2D* TextureCache::addImage(const std::string& file) {
    std::string path = FileUtils::getInstance()->fullPathForFilename(file);
    if (path.empty()) {
        if (warned_.insert(file).second) warn("missing image \"%s\"", file.c_str());
        return nullptr;
    }
    auto it = cache_.find(path);
    if (it != cache_.end()) return it->second.get();
    int w = 0, h = 0;
    TextureOpacity opacity = TextureOpacity::Unknown;
    Size pixels;
    if (!readPngInfo(path, w, h, opacity, &pixels)) {
        if (warned_.insert(file).second) warn("not a PNG image \"%s\"", path.c_str());
        return nullptr;
    }
    // The limit applies to the stored pixels, not to the placed size in w and h.
    if (pixels.width > float(kMaxImageSide) || pixels.height > float(kMaxImageSide)) {
        if (warned_.insert(file).second)
            warn("image \"%s\" is %.0f x %.0f pixels, over the limit of %d a side: left out", path.c_str(),
                 double(pixels.width), double(pixels.height), kMaxImageSide);
        return nullptr;
    }
    auto* t = new Texture2D(path, w, h);
    t->setRequestedName(file);
    t->setOpacity(opacity);
    cache_[path] = RefPtr<Texture2D>(t);
    t->release();  // the cache's RefPtr holds it
    if (g_prefetch) g_prefetch(*t);
    return t;
}

void TextureCache::removeAllTextures() { cache_.clear(); }

void TextureCache::removeTexture(Texture2D* texture) {
    if (!texture) return;
    auto it = cache_.find(texture->path());
    // The pointer is compared too, so an old texture can't evict a newer one cached under the same
    // path.
    if (it != cache_.end() && it->second.get() == texture) cache_.erase(it);
}

}  // namespace engine
