// ParticleSystem: a node that emits and draws particles described by a particle-designer .plist.
//
// Both emitter types of the format: gravity (particles fly with a speed and angle under gravity,
// radial and tangential acceleration) and radius (particles circle the emitter while their
// radius moves from maxRadius to minRadius). Emission runs at maxParticles / particleLifespan
// particles per second for `duration` seconds (-1: until stopped). Particles are kept in the
// system's node space; in free mode (positionType 0) they stay where they were emitted when the
// emitter moves, otherwise (1, 2) they move with it. The system steps with the frame while it is
// in a running scene and draws one tinted quad per particle. Randomness comes from
// engine::Random::shared().
#pragma once

#include <engine/scene/DrawList.h>
#include <engine/scene/Node.h>
#include <engine/scene/Texture.h>

#include <cstddef>
#include <string>
#include <vector>

namespace engine {

/// The values of a particle-designer file (colours 0..1, angles in degrees, times in seconds,
/// distances in design units).
struct ParticleConfig {
    struct ColorF {
        float r = 0, g = 0, b = 0, a = 0;
    };
    enum class Emitter { Gravity = 0, Radius = 1 };
    enum class Positioning { Free = 0, Relative = 1 };

    Emitter emitterType = Emitter::Gravity;
    float duration = -1;
    int maxParticles = 0;
    float lifespan = 0, lifespanVariance = 0;
    float angle = 0, angleVariance = 0;
    float speed = 0, speedVariance = 0;
    Vec2 gravity;
    float radialAccel = 0, radialAccelVariance = 0;
    float tangentialAccel = 0, tangentialAccelVariance = 0;
    float startSize = 0, startSizeVariance = 0;
    /// -1: every particle ends at its start size.
    float finishSize = 0, finishSizeVariance = 0;
    ColorF startColor, startColorVariance, finishColor, finishColorVariance;
    float rotationStart = 0, rotationStartVariance = 0, rotationEnd = 0, rotationEndVariance = 0;
    Vec2 sourcePositionVariance;
    float maxRadius = 0, maxRadiusVariance = 0, minRadius = 0, minRadiusVariance = 0;
    float rotatePerSecond = 0, rotatePerSecondVariance = 0;
    /// GL blend factors as the file gives them; a destination of 1 (GL_ONE) draws additively.
    int blendFuncSource = 770, blendFuncDestination = 771;
    std::string textureFileName;
    Positioning positionType = Positioning::Free;

    /// Particles per second: maxParticles / lifespan.
    float emissionRate() const { return lifespan > 0 ? float(maxParticles) / lifespan : 0.0f; }

    /// Parses the text of a .plist. On failure returns false and sets `error` (naming the key).
    static bool parse(const std::string& text, ParticleConfig& out, std::string& error);
};

class ParticleSystem : public Node {
public:
    /// A system from a .plist found through FileUtils, emitting at once; null and one warning
    /// naming the file when it is missing or malformed.
    static ParticleSystem* create(const std::string& plistFile);
    /// As create, but never null: when the file is missing or malformed (one warning naming it)
    /// the system emits nothing, so a damaged asset leaves a screen without that effect only.
    static ParticleSystem* createOrEmpty(const std::string& plistFile);
    /// A system from values made in code; `name` stands for the file in traces and warnings.
    static ParticleSystem* createWithConfig(const ParticleConfig& config, const std::string& name);
    bool init(const std::string& plistFile);
    /// Where a .plist's texture is: beside the .plist first (designer exports), then wherever
    /// FileUtils finds the name; "" when neither holds it.
    static std::string findTexture(const std::string& plistFile, const std::string& textureFileName);
    bool initWithConfig(const ParticleConfig& config, const std::string& name);
    const char* typeName() const override { return "ParticleSystem"; }

    /// Starts emitting afresh: live particles are removed and the duration restarts.
    void resetSystem();
    /// Ends emission; live particles live out their life.
    void stopSystem();
    /// True while emitting.
    bool isActive() const { return active_; }
    std::size_t getParticleCount() const { return particles_.size(); }
    /// The .plist file (or name) the system came from.
    const std::string& getFile() const { return file_; }
    const ParticleConfig& getConfig() const { return config_; }
    /// When on, the system removes itself from its parent once it has stopped and its last
    /// particle has died.
    void setAutoRemoveOnFinish(bool on) { autoRemove_ = on; }
    bool isAutoRemoveOnFinish() const { return autoRemove_; }
    Texture2D* getTexture() const { return texture_.get(); }
    BlendMode getBlendMode() const { return blend_; }

    void onEnter() override;
    void update(float dt) override;
    void draw(DrawList& list, const AffineTransform& nodeToWorld, uint8_t opacity, Color3B color) override;

    ParticleSystem() = default;

private:
    struct Particle {
        Vec2 pos;     // node space (free mode: relative to `origin`)
        Vec2 base;    // where it was emitted, node space (radius mode circles around it)
        Vec2 origin;  // free mode: the system's origin in world space at emission
        Vec2 dir;     // gravity mode: velocity, units per second
        float radialAccel = 0, tangentialAccel = 0;
        float angle = 0, degreesPerSecond = 0, radius = 0, deltaRadius = 0;  // radius mode (radians)
        ParticleConfig::ColorF color, deltaColor;
        float size = 0, deltaSize = 0;
        float rotation = 0, deltaRotation = 0;
        double life = 0;
    };
    void emitOne(const AffineTransform& nodeToWorld);
    void advance(Particle& p, float dt) const;

    ParticleConfig config_;
    std::string file_;
    RefPtr<Texture2D> texture_;
    BlendMode blend_ = BlendMode::Alpha;
    std::vector<Particle> particles_;
    bool active_ = true;
    bool autoRemove_ = false;
    double elapsed_ = 0;
    double emitCounter_ = 0;
};

}  // namespace engine
