// Textures and the texture cache. The cache knows an image's file, size and opacity (read from the
// PNG header and the opacity chunk the asset build writes); the pixels are the render backend's:
// it starts decoding them when the texture is added (see TextureCache::setPrefetch) and uploads
// them when it first draws the texture.
#pragma once

#include <engine/base/Geometry.h>
#include <engine/base/Ref.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace engine {

/// What the asset build found in an image's alpha: every pixel opaque, every pixel fully
/// transparent, or neither / not known (an image from elsewhere).
enum class TextureOpacity { Unknown, Opaque, Transparent };

class Texture2D : public Ref {
public:
    /// The resolved file path; the size the game places it at (in design pixels): the image's own
    /// size, or the one the asset build recorded for art it made smaller (the renderer stretches
    /// the pixels over it).
    Texture2D(std::string path, int width, int height);
    ~Texture2D() override;
    const std::string& path() const { return path_; }
    /// The name the texture was asked for (as the game wrote it).
    const std::string& requestedName() const { return name_; }
    void setRequestedName(std::string n) { name_ = std::move(n); }
    int width() const { return width_; }
    int height() const { return height_; }
    Size size() const { return Size(float(width_), float(height_)); }
    TextureOpacity opacity() const { return opacity_; }
    void setOpacity(TextureOpacity o) { opacity_ = o; }

    /// Backend data (the GPU texture), destroyed with the texture.
    void* backendData() const { return backend_; }
    void setBackendData(void* data, void (*deleter)(void*));

private:
    std::string path_, name_;
    int width_, height_;
    TextureOpacity opacity_ = TextureOpacity::Unknown;
    void* backend_ = nullptr;
    void (*deleter_)(void*) = nullptr;
};

class TextureCache {
public:
    /// The largest width or height of an image the engine loads (decoded, 4096 x 4096 is 64 MiB).
    /// The game's largest picture is its 640 x 960 screen, and many phone GPUs take no texture
    /// larger than this; a bigger image is refused from its header, before decoding.
    static constexpr int kMaxImageSide = 4096;

    /// The texture for an image file (found through FileUtils), or null with one warning naming
    /// the file when it is missing, not a readable PNG or larger than kMaxImageSide a side.
    Texture2D* addImage(const std::string& file);
    /// Drops the cache's references; textures still used by sprites live on.
    void removeAllTextures();
    /// Drops the cache's reference to `texture` (if it holds it): it goes with its last sprite,
    /// and the next addImage of its file reads the file again.
    void removeTexture(Texture2D* texture);
    std::size_t size() const { return cache_.size(); }

    /// Reads width and height from a PNG file's header. False if it is not a PNG.
    static bool readPngSize(const std::string& path, int& width, int& height);
    /// The same, and the opacity recorded by the asset build (`<game>-opacity` text chunk right
    /// after the header; Unknown when there is none or its checksum is wrong). For art the build
    /// made smaller, the size is the one recorded in the `<game>-size` chunk after it
    /// (<game>: the game's name, GameInfo); `pixels`, when given, gets the header's own size (what
    /// decoding makes).
    static bool readPngInfo(const std::string& path, int& width, int& height, TextureOpacity& opacity,
                            Size* pixels = nullptr);

    /// Called with every texture the cache adds (the render backend starts decoding its pixels);
    /// null for none. Main thread only.
    static void setPrefetch(void (*prefetch)(Texture2D&));

private:
    std::unordered_map<std::string, RefPtr<Texture2D>> cache_;
    std::unordered_set<std::string> warned_;
};

}  // namespace engine
