// Textures and the texture cache. The cache knows an image's file and size (read from the PNG
// header); pixels are loaded by the renderer backend when it first draws the texture.
#pragma once

#include <engine/base/Geometry.h>
#include <engine/base/Ref.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace engine {

class Texture2D : public Ref {
public:
    /// The resolved file path; size in pixels.
    Texture2D(std::string path, int width, int height);
    ~Texture2D() override;
    const std::string& path() const { return path_; }
    /// The name the texture was asked for (as the game wrote it).
    const std::string& requestedName() const { return name_; }
    void setRequestedName(std::string n) { name_ = std::move(n); }
    int width() const { return width_; }
    int height() const { return height_; }
    Size size() const { return Size(float(width_), float(height_)); }

    /// Backend data (the GPU texture), destroyed with the texture.
    void* backendData() const { return backend_; }
    void setBackendData(void* data, void (*deleter)(void*));

private:
    std::string path_, name_;
    int width_, height_;
    void* backend_ = nullptr;
    void (*deleter_)(void*) = nullptr;
};

class TextureCache {
public:
    /// The texture for an image file (found through FileUtils), or null with one warning naming
    /// the file when it is missing or not a readable PNG.
    Texture2D* addImage(const std::string& file);
    /// Drops the cache's references; textures still used by sprites live on.
    void removeAllTextures();
    std::size_t size() const { return cache_.size(); }

    /// Reads width and height from a PNG file's header. False if it is not a PNG.
    static bool readPngSize(const std::string& path, int& width, int& height);

private:
    std::unordered_map<std::string, RefPtr<Texture2D>> cache_;
    std::unordered_set<std::string> warned_;
};

}  // namespace engine
