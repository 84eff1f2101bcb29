// ParticleSystem: the .plist loader (pugixml), emission, the per-frame simulation and drawing.
//
// Sections: .plist parsing - creation - control - simulation - drawing.
#include <engine/base/Log.h>
#include <engine/base/Random.h>
#include <engine/base/Trace.h>
#include <engine/fx/ParticleSystem.h>
#include <engine/platform/FileUtils.h>
#include <engine/scene/Director.h>
#include <engine/scene/DrawList.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numbers>

namespace engine {

// --- .plist parsing -----------------------------------------------------------------------------

namespace {

constexpr int kMaxParticlesLimit = 100000;
// Used both when comparing the emission counter with 1 and when testing elapsed time and remaining
// life against their limits.
constexpr double kTimeEpsilon = 1e-6;  // absorbs float frame intervals (1/30 s is not exact)

// The cast matters: std::tolower is undefined for a negative char, which any byte of 0x80 and
// above can be.
std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

int lineOf(const std::string& text, std::ptrdiff_t offset) {
    if (offset < 0) return 1;
    auto end = text.begin() + std::min<std::ptrdiff_t>(offset, std::ptrdiff_t(text.size()));
    return 1 + int(std::count(text.begin(), end, '\n'));
}

// For <true/> and <false/> the element name is the value itself, which is why the type is kept
// next to the text.
struct PlistValue {
    std::string type;  // real, integer, string, true, false (element name)
    std::string text;
    std::string key;  // as written in the file, for messages
};

// Holds the entries of the dict so that parse() can chain the typed getters with &&. A getter
// returns false only for a value that is present but malformed, and it sets `error` before doing
// so.
class PlistReader {
public:
    // Keys are lowered on insertion and on lookup, so spelling differences in case do not matter.
    // A key that appears twice keeps its later value.
    std::map<std::string, PlistValue> values;  // by lower-case key
    std::string error;

    // Writes `out` only when the key is present and its value is good; on failure `out` is left as
    // it was.
    bool number(const char* key, float& out) {
        auto it = values.find(lower(key));
        if (it == values.end()) return true;  // absent keys keep the default
        const PlistValue& v = it->second;
        if (v.type == "true" || v.type == "false") {
            out = v.type == "true" ? 1.0f : 0.0f;
            return true;
        }
        // Spaces are skipped on both sides of the number, so afterwards `end` reaches the
        // terminator only if the whole text was numeric. "12px" stops at the p and is refused; an
        // empty text leaves `end` equal to `s` and is refused too.
        const char* s = v.text.c_str();
        while (std::isspace(static_cast<unsigned char>(*s))) ++s;
        char* end = nullptr;
        // strtod sets errno on a range error but does not clear it on success, so a stale ERANGE
        // would reject a good number.
        errno = 0;
        double d = std::strtod(s, &end);
        while (end && std::isspace(static_cast<unsigned char>(*end))) ++end;
        if (end == s || (end && *end) || errno == ERANGE || !std::isfinite(d)) {
            error = "key \"" + v.key + "\": \"" + v.text + "\" is not a number";
            return false;
        }
        out = float(d);
        return true;
    }

    // Goes through number(), so "770.6" and <true/> are accepted as well; the result is rounded to
    // nearest, here 771. The 2e9 limit lies below the largest 32-bit int (2147483647), which keeps
    // the conversion in range.
    bool integer(const char* key, int& out) {
        float f = float(out);
        if (!number(key, f)) return false;
        if (std::fabs(f) > 2e9f) {
            error = std::string("key \"") + key + "\": out of range";
            return false;
        }
        out = int(std::lround(f));
        return true;
    }

    // An absent key and an empty element both come back as an empty string; has() tells them
    // apart.
    std::string string(const char* key) const {
        auto it = values.find(lower(key));
        return it == values.end() ? std::string() : it->second.text;
    }

    bool has(const char* key) const { return values.count(lower(key)) != 0; }
};

}  // namespace

// Works from structure to required keys, then values, then ranges. Everything is read into a local
// config and copied to `out` at the very end, so a false return leaves `out` unchanged and `error`
// filled in.
bool ParticleConfig::parse(const std::string& text, ParticleConfig& out, std::string& error) {
    pugi::xml_document doc;
    pugi::xml_parse_result res = doc.load_buffer(text.data(), text.size());
    if (!res) {
        error = formatString("line %d: %s", lineOf(text, res.offset), res.description());
        return false;
    }
    pugi::xml_node dict = doc.child("plist").child("dict");
    if (!dict) {
        error = "no <plist><dict> element";
        return false;
    }
    PlistReader r;
    for (pugi::xml_node k = dict.first_child(); k; k = k.next_sibling()) {
        if (k.type() != pugi::node_element) continue;
        if (std::string(k.name()) != "key") {
            error = formatString("line %d: <%s> where a <key> was expected", lineOf(text, k.offset_debug()), k.name());
            return false;
        }
        // Keys and values are siblings in a plist. `k` stands on the key and `v` finds the next
        // element, passing over text and comments; setting `k` to `v` below lets the loop step
        // move on to the following key.
        pugi::xml_node v = k.next_sibling();
        while (v && v.type() != pugi::node_element) v = v.next_sibling();
        if (!v) {
            error = formatString("key \"%s\" has no value", k.child_value());
            return false;
        }
        r.values[lower(k.child_value())] = PlistValue{v.name(), v.child_value(), k.child_value()};
        k = v;
    }
    // The getters treat an absent key as success, so the required keys have to be checked before
    // they are read.
    if (!r.has("maxParticles")) {
        error = "key \"maxParticles\" is missing";
        return false;
    }
    if (!r.has("particleLifespan")) {
        error = "key \"particleLifespan\" is missing";
        return false;
    }

    ParticleConfig c;
    // Read as plain ints first, so that unknown numbers can be reported before they become enum
    // values. With the keys absent, 0 selects gravity and free positioning.
    int emitter = 0, positionType = 0;
    // The && chain stops at the first bad value, so r.error describes that one. The radial and
    // tangential variances are accepted under two spellings; if a file has both, the longer one is
    // read later and wins.
    bool ok =
        r.integer("emitterType", emitter) && r.number("duration", c.duration) &&
        r.integer("maxParticles", c.maxParticles) && r.number("particleLifespan", c.lifespan) &&
        r.number("particleLifespanVariance", c.lifespanVariance) && r.number("angle", c.angle) &&
        r.number("angleVariance", c.angleVariance) && r.number("speed", c.speed) &&
        r.number("speedVariance", c.speedVariance) && r.number("gravityx", c.gravity.x) &&
        r.number("gravityy", c.gravity.y) && r.number("radialAcceleration", c.radialAccel) &&
        r.number("radialAccelVariance", c.radialAccelVariance) &&
        r.number("radialAccelerationVariance", c.radialAccelVariance) &&
        r.number("tangentialAcceleration", c.tangentialAccel) &&
        r.number("tangentialAccelVariance", c.tangentialAccelVariance) &&
        r.number("tangentialAccelerationVariance", c.tangentialAccelVariance) &&
        r.number("startParticleSize", c.startSize) && r.number("startParticleSizeVariance", c.startSizeVariance) &&
        r.number("finishParticleSize", c.finishSize) && r.number("finishParticleSizeVariance", c.finishSizeVariance) &&
        r.number("rotationStart", c.rotationStart) && r.number("rotationStartVariance", c.rotationStartVariance) &&
        r.number("rotationEnd", c.rotationEnd) && r.number("rotationEndVariance", c.rotationEndVariance) &&
        r.number("sourcePositionVariancex", c.sourcePositionVariance.x) &&
        r.number("sourcePositionVariancey", c.sourcePositionVariance.y) && r.number("maxRadius", c.maxRadius) &&
        r.number("maxRadiusVariance", c.maxRadiusVariance) && r.number("minRadius", c.minRadius) &&
        r.number("minRadiusVariance", c.minRadiusVariance) && r.number("rotatePerSecond", c.rotatePerSecond) &&
        r.number("rotatePerSecondVariance", c.rotatePerSecondVariance) &&
        r.integer("blendFuncSource", c.blendFuncSource) && r.integer("blendFuncDestination", c.blendFuncDestination) &&
        r.integer("positionType", positionType);
    // Each colour is spread over four keys made of the prefix and a channel name, such as
    // "startColorVarianceAlpha".
    struct ColorKeys {
        const char* prefix;
        ColorF* color;
    } colors[] = {{"startColor", &c.startColor},
                  {"startColorVariance", &c.startColorVariance},
                  {"finishColor", &c.finishColor},
                  {"finishColorVariance", &c.finishColorVariance}};
    for (const ColorKeys& k : colors) {
        std::string p = k.prefix;
        // Testing `ok` first keeps an earlier error from being overwritten by a later key.
        ok = ok && r.number((p + "Red").c_str(), k.color->r) && r.number((p + "Green").c_str(), k.color->g) &&
             r.number((p + "Blue").c_str(), k.color->b) && r.number((p + "Alpha").c_str(), k.color->a);
    }
    if (!ok) {
        error = r.error;
        return false;
    }
    if (emitter != 0 && emitter != 1) {
        error = formatString("key \"emitterType\": %d is neither 0 (gravity) nor 1 (radius)", emitter);
        return false;
    }
    if (c.maxParticles < 0 || c.maxParticles > kMaxParticlesLimit) {
        error = formatString("key \"maxParticles\": %d is outside 0..%d", c.maxParticles, kMaxParticlesLimit);
        return false;
    }
    // Only the base value must be positive. The variance can still bring a single particle down to
    // a life of 0, which emitOne() allows for.
    if (!(c.lifespan > 0)) {
        error = "key \"particleLifespan\": must be more than 0";
        return false;
    }
    if (positionType < 0 || positionType > 2) {
        error = formatString("key \"positionType\": %d is not 0, 1 or 2", positionType);
        return false;
    }
    c.emitterType = emitter == 1 ? Emitter::Radius : Emitter::Gravity;
    // Both 1 and 2 become Relative; draw() only asks whether the positioning is Free.
    c.positionType = positionType == 0 ? Positioning::Free : Positioning::Relative;
    c.textureFileName = r.string("textureFileName");
    out = c;
    return true;
}

// --- creation -----------------------------------------------------------------------------------

ParticleSystem* ParticleSystem::create(const std::string& plistFile) { return makeRef<ParticleSystem>(plistFile); }

// Gives the caller a usable object even when the file is missing or malformed. The fallback keeps
// the requested file name, so its trace events still name it, and its lifespan of 1 meets the rule
// that parse() enforces.
ParticleSystem* ParticleSystem::createOrEmpty(const std::string& plistFile) {
    if (ParticleSystem* p = create(plistFile)) return p;
    ParticleConfig nothing;  // no particles at all
    nothing.lifespan = 1;
    return createWithConfig(nothing, plistFile);
}

// Builds a system without reading a file or loading a texture. A failed init is deleted directly
// because nobody else holds the object yet; on success the pool will release one reference at its
// next drain, so a caller that keeps the pointer needs its own reference.
ParticleSystem* ParticleSystem::createWithConfig(const ParticleConfig& config, const std::string& name) {
    auto* p = new ParticleSystem();
    if (!p->initWithConfig(config, name)) {
        delete p;
        return nullptr;
    }
    p->autorelease();
    return p;
}

// An unreadable or malformed file makes this fail with a warning. A texture problem does not,
// since it is handled after the system is already set up.
bool ParticleSystem::init(const std::string& plistFile) {
    FileUtils* fu = FileUtils::getInstance();
    std::string text;
    if (!fu->readFile(plistFile, text)) {
        warn("particle file \"%s\": missing or unreadable", plistFile.c_str());
        return false;
    }
    ParticleConfig c;
    std::string error;
    if (!ParticleConfig::parse(text, c, error)) {
        warn("particle file \"%s\": %s", plistFile.c_str(), error.c_str());
        return false;
    }
    if (!initWithConfig(c, plistFile)) return false;

    if (!c.textureFileName.empty()) {
        // When the search finds nothing, the name from the plist is passed on as written, so that
        // the warning shows what the file asked for.
        std::string path = findTexture(plistFile, c.textureFileName);
        // A missing texture is warned about (naming it) by the cache; particles then draw as plain quads.
        texture_.reset(Director::getInstance()->getTextureCache()->addImage(path.empty() ? c.textureFileName : path));
    }
    return true;
}

// Looks next to the plist first and then falls back to the general file search. A plist resolved
// to fx/fire.plist that names spark.png tries fx/spark.png before anything else. Absolute names
// skip the first step, because joining them to a folder would discard the folder.
std::string ParticleSystem::findTexture(const std::string& plistFile, const std::string& textureFileName) {
    namespace fs = std::filesystem;
    if (textureFileName.empty()) return {};
    FileUtils* fu = FileUtils::getInstance();
    std::string plistPath = fu->fullPathForFilename(plistFile);
    if (!plistPath.empty() && !fs::path(textureFileName).is_absolute()) {
        fs::path beside = fs::path(plistPath).parent_path() / textureFileName;
        // With an error_code the check does not throw on a file system error; such a file simply
        // counts as not found here.
        std::error_code ec;
        if (fs::is_regular_file(beside, ec)) return beside.string();
    }
    return fu->fullPathForFilename(textureFileName);
}

bool ParticleSystem::initWithConfig(const ParticleConfig& config, const std::string& name) {
    config_ = config;
    file_ = name;
    // The destination factor alone picks the mode: 1 gives Additive, any other value Alpha.
    blend_ = config.blendFuncDestination == 1 ? BlendMode::Additive : BlendMode::Alpha;
    particles_.clear();
    // A config built in code has not been through the range check of parse(), and a negative count
    // cast to size_t would ask for an enormous block. Reserving the full count means emission does
    // not reallocate, since update() stops at maxParticles.
    particles_.reserve(std::size_t(std::max(0, config.maxParticles)));
    active_ = true;
    elapsed_ = 0;
    emitCounter_ = 0;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

// --- control ------------------------------------------------------------------------------------

void ParticleSystem::resetSystem() {
    // Live particles vanish at once, and with elapsed_ back at 0 a system of finite duration runs
    // its whole course again.
    particles_.clear();
    active_ = true;
    elapsed_ = 0;
    emitCounter_ = 0;
    Trace::event("particle").str("file", file_).str("op", "reset");
}

// Ends emission only. Particles already alive keep moving and fading in update() until their life
// runs out, and autoRemove_ waits for the last of them.
void ParticleSystem::stopSystem() {
    active_ = false;
    emitCounter_ = 0;
    Trace::event("particle").str("file", file_).str("op", "stop");
}

void ParticleSystem::onEnter() {
    Node::onEnter();
    scheduleUpdate();  // cleanup() unschedules; entering again resumes the simulation
}

// --- simulation ---------------------------------------------------------------------------------

namespace {
// Keeping the channels in 0..1 is what lets draw() scale them by a byte and convert the result
// back to a byte without overflow.
float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
}  // namespace

// Creates one particle, each property being its base value plus a random share of its variance.
// Changes over the lifetime are stored as rates per second, (end - start) / life, so that
// advance() only has to multiply by dt: a size going from 32 to 8 over 2 s gets a deltaSize of
// -12.
void ParticleSystem::emitOne(const AffineTransform& nodeToWorld) {
    const ParticleConfig& c = config_;
    // The generator is shared, so adding, dropping or reordering draws here changes the numbers
    // that later users get from the same seed.
    Random& rnd = Random::shared();
    auto var = [&](float base, float variance) { return base + variance * rnd.nextMinus1To1(); };

    Particle p;
    p.life = std::max(0.0, double(var(c.lifespan, c.lifespanVariance)));
    // The floor only protects the divisions below. p.life itself may stay 0, in which case the
    // particle is removed later in the same update().
    float life = float(std::max(p.life, 1e-6));
    p.base = Vec2(c.sourcePositionVariance.x * rnd.nextMinus1To1(), c.sourcePositionVariance.y * rnd.nextMinus1To1());
    p.pos = p.base;
    // The node's world position at birth. With Free positioning draw() uses it instead of the
    // current one, so particles stay behind when the node moves.
    p.origin = Vec2(nodeToWorld.tx, nodeToWorld.ty);

    ParticleConfig::ColorF start{
        clamp01(var(c.startColor.r, c.startColorVariance.r)), clamp01(var(c.startColor.g, c.startColorVariance.g)),
        clamp01(var(c.startColor.b, c.startColorVariance.b)), clamp01(var(c.startColor.a, c.startColorVariance.a))};
    // The end colour is clamped before the rates are derived from it, so the fade spans the whole
    // life instead of hitting a limit early.
    ParticleConfig::ColorF end{
        clamp01(var(c.finishColor.r, c.finishColorVariance.r)), clamp01(var(c.finishColor.g, c.finishColorVariance.g)),
        clamp01(var(c.finishColor.b, c.finishColorVariance.b)), clamp01(var(c.finishColor.a, c.finishColorVariance.a))};
    p.color = start;
    p.deltaColor = {(end.r - start.r) / life, (end.g - start.g) / life, (end.b - start.b) / life,
                    (end.a - start.a) / life};

    p.size = std::max(0.0f, var(c.startSize, c.startSizeVariance));
    // A finish size of exactly -1 means the particle keeps the size it was born with: the rate
    // becomes 0 and the finish variance is not used.
    float endSize = c.finishSize == -1 ? p.size : std::max(0.0f, var(c.finishSize, c.finishSizeVariance));
    p.deltaSize = (endSize - p.size) / life;

    p.rotation = var(c.rotationStart, c.rotationStartVariance);
    // Rotation stays in degrees here and is converted in draw(), unlike the emission angle below,
    // which is turned into radians at once.
    p.deltaRotation = (var(c.rotationEnd, c.rotationEndVariance) - p.rotation) / life;

    float angle = var(c.angle, c.angleVariance) * kDegToRad;
    if (c.emitterType == ParticleConfig::Emitter::Gravity) {
        float speed = var(c.speed, c.speedVariance);
        p.dir = Vec2(std::cos(angle), std::sin(angle)) * speed;
        p.radialAccel = var(c.radialAccel, c.radialAccelVariance);
        p.tangentialAccel = var(c.tangentialAccel, c.tangentialAccelVariance);
    } else {
        // The particle travels from the maximum radius to the minimum one during its life; 100 to
        // 20 over 4 s gives a deltaRadius of -20.
        p.radius = var(c.maxRadius, c.maxRadiusVariance);
        p.deltaRadius = (var(c.minRadius, c.minRadiusVariance) - p.radius) / life;
        p.angle = angle;
        // Despite the field's name the stored value is in radians per second, matching p.angle, so
        // advance() can add the two directly.
        p.degreesPerSecond = var(c.rotatePerSecond, c.rotatePerSecondVariance) * kDegToRad;
        p.pos = p.base + Vec2(std::cos(angle), std::sin(angle)) * p.radius;
    }
    particles_.push_back(p);
}

// Moves one particle by dt and leaves its life to update(). In gravity mode the velocity is
// changed first and the new velocity then moves the position; swapping the two lines would change
// the paths.
void ParticleSystem::advance(Particle& p, float dt) const {
    if (config_.emitterType == ParticleConfig::Emitter::Gravity) {
        // Radial and tangential acceleration are measured from the particle's own spawn point. At
        // birth the offset is zero, so there is no direction yet and both contribute nothing; the
        // length test also avoids dividing by zero.
        Vec2 offset = p.pos - p.base;
        float len = offset.length();
        Vec2 radial = len > 0 ? offset / len : Vec2();
        // The radial direction turned by 90 degrees: (1, 0) becomes (0, 1).
        Vec2 tangential(-radial.y, radial.x);
        Vec2 accel = config_.gravity + radial * p.radialAccel + tangential * p.tangentialAccel;
        p.dir += accel * dt;
        p.pos += p.dir * dt;
    } else {
        p.angle += p.degreesPerSecond * dt;
        p.radius += p.deltaRadius * dt;
        p.pos = p.base + Vec2(std::cos(p.angle), std::sin(p.angle)) * p.radius;
    }
    p.color.r = clamp01(p.color.r + p.deltaColor.r * dt);
    p.color.g = clamp01(p.color.g + p.deltaColor.g * dt);
    p.color.b = clamp01(p.color.b + p.deltaColor.b * dt);
    p.color.a = clamp01(p.color.a + p.deltaColor.a * dt);
    p.size = std::max(0.0f, p.size + p.deltaSize * dt);
    p.rotation += p.deltaRotation * dt;
}

// Emits first, then ages and moves everything, so a particle born in this call is already advanced
// by a full dt.
void ParticleSystem::update(float dt) {
    if (active_) {
        double rate = config_.emissionRate();
        // Compared with the duration further down. A negative duration skips that test, and the
        // system then emits until stopSystem() is called.
        elapsed_ += dt;
        // While the system is full the counter does not grow, so a long full spell adds no backlog
        // to be released in a burst.
        if (rate > 0 && particles_.size() < std::size_t(config_.maxParticles)) {
            // Fractions carry over between frames. At 50 particles per second and a dt of 1/30 s
            // the counter reaches 1.67 and emits one; the next frame brings it to 2.33 and emits
            // two.
            emitCounter_ += double(dt) * rate;
            bool any = emitCounter_ >= 1 - kTimeEpsilon;
            // The world transform is worked out once for the whole batch, and only in frames that
            // emit something.
            AffineTransform toWorld = any ? getNodeToWorldTransform() : AffineTransform();
            while (particles_.size() < std::size_t(config_.maxParticles) && emitCounter_ >= 1 - kTimeEpsilon) {
                emitOne(toWorld);
                emitCounter_ -= 1;
            }
            // The slack lets a counter just below 1 emit, which leaves it slightly negative; that
            // remainder is dropped.
            emitCounter_ = std::max(emitCounter_, 0.0);
        }
        // Emission ends on the frame the duration is used up (a 0.5 s system at 30 fps emits 15
        // frames' worth), whatever the rounding of the frame interval.
        if (config_.duration >= 0 && elapsed_ >= double(config_.duration) - kTimeEpsilon) {
            active_ = false;
            emitCounter_ = 0;
        }
    }

    // The index moves on only when the particle is kept. After a removal the former last particle
    // sits in slot i and still has to be aged in this frame.
    for (std::size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.life -= dt;
        if (p.life > kTimeEpsilon) {
            advance(p, dt);
            ++i;
        } else {
            // Order does not matter for drawing additive sparks and it keeps removal O(1).
            p = particles_.back();
            particles_.pop_back();
        }
    }

    // Has to stay last: removal may drop the final reference to this object, after which no member
    // may be touched.
    if (autoRemove_ && !active_ && particles_.empty() && getParent()) removeFromParent();
}

// --- drawing ------------------------------------------------------------------------------------

void ParticleSystem::draw(DrawList& list, const AffineTransform& nodeToWorld, uint8_t opacity, Color3B color) {
    if (particles_.empty()) return;
    bool free = config_.positionType == ParticleConfig::Positioning::Free;
    float tw = texture_ ? float(texture_->width()) : 0, th = texture_ ? float(texture_->height()) : 0;
    // One quad per live particle, also when it has shrunk to nothing (counts stay easy to check).
    for (const Particle& p : particles_) {
        // Quad (0..size) centred on the particle, turned clockwise by its rotation.
        float rad = -p.rotation * kDegToRad;
        float cs = std::cos(rad), sn = std::sin(rad);
        float h = p.size * 0.5f;
        // The translation is chosen so that the quad's centre (h, h) lands on p.pos after the
        // turn. With no rotation, size 10 and position (50, 20), it is (45, 15).
        AffineTransform local{cs, sn, -sn, cs, p.pos.x - (cs * h - sn * h), p.pos.y - (sn * h + cs * h)};
        AffineTransform toWorld = nodeToWorld;
        // Only the translation is replaced; the node's current rotation and scale still apply to
        // particles that are already out.
        if (free) {
            toWorld.tx = p.origin.x;
            toWorld.ty = p.origin.y;
        }
        DrawCommand c;
        c.texture = texture_.get();
        c.transform = local.concat(toWorld);
        c.width = p.size;
        c.height = p.size;
        c.uv = Rect(0, 0, tw, th);
        // The node colour tints the particle and the opacity scales its alpha. A channel of 0.5
        // with a tint of 255 gives 127.5, rounded to 128.
        c.color = {uint8_t(std::lround(p.color.r * float(color.r))), uint8_t(std::lround(p.color.g * float(color.g))),
                   uint8_t(std::lround(p.color.b * float(color.b))), uint8_t(std::lround(p.color.a * float(opacity)))};
        c.blend = blend_;
        c.node = this;
        list.add(c);
    }
}

}  // namespace engine
