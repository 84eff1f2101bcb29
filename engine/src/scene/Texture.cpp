#include <engine/base/Log.h>
#include <engine/platform/FileUtils.h>
#include <engine/scene/Texture.h>

#include <cstdio>

namespace engine {

Texture2D::Texture2D(std::string path, int width, int height)
    : path_(std::move(path)), width_(width), height_(height) {}

Texture2D::~Texture2D() {
    if (backend_ && deleter_) deleter_(backend_);
}

void Texture2D::setBackendData(void* data, void (*deleter)(void*)) {
    if (backend_ && deleter_) deleter_(backend_);
    backend_ = data;
    deleter_ = deleter;
}

bool TextureCache::readPngSize(const std::string& path, int& width, int& height) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char h[24];
    bool ok = std::fread(h, 1, sizeof h, f) == sizeof h;
    std::fclose(f);
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    for (int i = 0; ok && i < 8; ++i) ok = h[i] == sig[i];
    if (!ok || h[12] != 'I' || h[13] != 'H' || h[14] != 'D' || h[15] != 'R') return false;
    width = int((h[16] << 24) | (h[17] << 16) | (h[18] << 8) | h[19]);
    height = int((h[20] << 24) | (h[21] << 16) | (h[22] << 8) | h[23]);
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
    if (!readPngSize(path, w, h)) {
        if (warned_.insert(file).second) warn("not a PNG image \"%s\"", path.c_str());
        return nullptr;
    }
    auto* t = new Texture2D(path, w, h);
    t->setRequestedName(file);
    cache_[path] = RefPtr<Texture2D>(t);
    t->release();  // the cache's RefPtr holds it
    return t;
}

void TextureCache::removeAllTextures() { cache_.clear(); }

}  // namespace engine
