// Reading and verifying .csb files; turning a layout's timeline into sorted, checked tracks.
//
// Sections: reading and verifying - eases and names - the timeline (header, tracks and their
// keyframes, animations, buildTimeline).
#include "layout/LayoutFile.h"

#include <engine/base/Log.h>
#include <engine/platform/FileUtils.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace engine::layout {

namespace {
// 64 MiB (67,108,864 bytes). The limit is inclusive, and it is tested before the verifier walks
// the data, so an oversized file is turned away cheaply.
constexpr std::size_t kMaxLayoutBytes = 64u << 20;
// A tree as deep as flatc's JSON reader allows needs about 64 levels of tables and vectors.
constexpr flatbuffers::uoffset_t kMaxDepth = 160;
}  // namespace

// Both ends count as in range. Durations, keyframe frames and animation ends all pass through
// here, so later frame arithmetic can rely on 0 to kMaxFrame.
bool frameInRange(int frame) { return frame >= 0 && frame <= kMaxFrame; }

bool valueInRange(float v) { return std::isfinite(v) && std::fabs(v) <= kMaxMagnitude; }

// --- reading and verifying ----------------------------------------------------------------------

NodeNumbers checkNodeNumbers(const layoutfb::Node* n) {
    NodeNumbers r;
    // Returns whether the number may be used and, if not, records why. NaN and infinities fail in
    // valueInRange, so the sign test only ever decides for finite values; a size of exactly 0
    // passes.
    auto ok = [&](float v, const char* field, bool nonNegative = false) {
        if (valueInRange(v) && !(nonNegative && v < 0)) return true;
        double limit = double(kMaxMagnitude);
        r.problems.push_back(
            formatString("%s %g is out of range (%g to %g)", field, double(v), nonNegative ? 0.0 : -limit, limit));
        return false;
    };
    // One flag covers both components, so a bad x makes the whole position unusable. The && stops
    // at the first failure: with both x and y bad, only x is reported.
    if (const layoutfb::Vec2* p = n->position()) r.position = ok(p->x(), "position.x") && ok(p->y(), "position.y");
    if (const layoutfb::Vec2* a = n->anchor()) r.anchor = ok(a->x(), "anchor.x") && ok(a->y(), "anchor.y");
    if (const layoutfb::Size* z = n->size())
        r.size = ok(z->width(), "size.width", true) && ok(z->height(), "size.height", true);
    // An absent field is not checked and its flag stays true. True therefore means "no problem
    // found", not "present in the file", and a caller still has to test for presence.
    if (n->scale_x().has_value()) r.scaleX = ok(*n->scale_x(), "scale_x");
    if (n->scale_y().has_value()) r.scaleY = ok(*n->scale_y(), "scale_y");
    if (n->rotation().has_value()) r.rotation = ok(*n->rotation(), "rotation");
    if (n->global_z().has_value()) r.globalZ = ok(*n->global_z(), "global_z");
    return r;
}

// The returned table is a view into `bytes`, not a copy: the string must outlive it and stay
// unmodified. The checks run from cheapest to dearest, and each one makes the next one's reads
// valid. `error` is written only on failure.
const layoutfb::Layout* verifyLayout(const std::string& bytes, std::string& error) {
    // A buffer starts with a 4-byte root offset followed by the 4-byte identifier. The identifier
    // test below reads bytes 4 to 7 without knowing the buffer's length, so anything shorter must
    // be stopped here.
    if (bytes.size() < 8) {
        error = formatString("truncated or empty (%zu bytes)", bytes.size());
        return nullptr;
    }
    if (bytes.size() > kMaxLayoutBytes) {
        error = formatString("too large (%zu bytes)", bytes.size());
        return nullptr;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (!layoutfb::LayoutBufferHasIdentifier(data)) {
        error = formatString("not a layout file (no \"%s\" identifier)", layoutfb::LayoutIdentifier());
        return nullptr;
    }
    flatbuffers::Verifier::Options opts;
    opts.max_depth = kMaxDepth;
    flatbuffers::Verifier verifier(data, bytes.size(), opts);
    if (!layoutfb::VerifyLayoutBuffer(verifier)) {
        error = "corrupt or truncated (the FlatBuffers verifier rejected it)";
        return nullptr;
    }
    // Generated accessors follow offsets without bounds checks, so even the version may be read
    // only once the verifier has accepted the buffer.
    const layoutfb::Layout* layout = layoutfb::GetLayout(data);
    if (layout->version() != 1) {
        error = formatString("format version %d; this engine reads version 1", layout->version());
        return nullptr;
    }
    return layout;
}

bool readLayout(const std::string& file, LayoutFile& out, std::string& error) {
    FileUtils* fu = FileUtils::getInstance();
    out.path = fu->fullPathForFilename(file);
    if (out.path.empty()) {
        error = "missing";
        return false;
    }
    if (!fu->readFile(out.path, out.bytes)) {
        error = "unreadable";
        return false;
    }
    // Verification runs on the string already stored in `out`, because root will point into it. A
    // copy of the LayoutFile would still have its root pointing into the original's bytes.
    out.root = verifyLayout(out.bytes, error);
    return out.root != nullptr;
}

// --- eases and names ----------------------------------------------------------------------------

float ease(Interp interp, float t) {
    // Apart from Constant, each curve maps 0 to 0 and 1 to 1, so a segment starts and ends exactly
    // on its keys. Constant gives 0 for every t, which holds the value of the keyframe being left.
    switch (interp) {
        case Interp::Constant:
            return 0;
        case Interp::Linear:
            return t;
        case Interp::CubicIn:
            return t * t * t;
        // CubicIn mirrored: fast at first, then slowing. At t = 0.5, u is 0.5 and the result is 1
        // - 0.125 = 0.875, where CubicIn gives 0.125.
        case Interp::CubicOut: {
            float u = 1 - t;
            return 1 - u * u * u;
        }
        // Two cubic halves that meet at 0.5. t = 0.25 gives 4 * 0.015625 = 0.0625; t = 0.75 gives
        // u = 0.5 and 1 - 0.125 / 2 = 0.9375. At t = 0.5 the second half has u = 1 and yields 0.5,
        // so there is no jump.
        case Interp::CubicInOut:
            if (t < 0.5f)
                return 4 * t * t * t;
            else {
                float u = -2 * t + 2;
                return 1 - u * u * u / 2;
            }
    }
    // Reached only by a value outside the enum, which then behaves as Linear.
    return t;
}

const char* propertyName(Property p) {
    switch (p) {
        case Property::Position:
            return "Position";
        case Property::Scale:
            return "Scale";
        case Property::Rotation:
            return "Rotation";
        case Property::Opacity:
            return "Opacity";
        case Property::Color:
            return "Color";
        case Property::Visible:
            return "Visible";
        case Property::Image:
            return "Image";
        case Property::LocalZ:
            return "LocalZ";
    }
    return "?";
}

// --- the timeline -------------------------------------------------------------------------------

namespace {

bool checkTimelineHeader(const layoutfb::Timeline* tl, std::string& error) {
    // Written as negated comparisons so that NaN is refused too: every comparison with NaN is
    // false, and a plain `<= 0` test would let it through.
    if (!(tl->frame_rate() > 0) || !(tl->frame_rate() <= kMaxFrameRate)) {
        error = formatString("timeline frame_rate %g is out of range (more than 0, at most %g)",
                             double(tl->frame_rate()), double(kMaxFrameRate));
        return false;
    }
    // Zero is accepted here; buildTimeline takes it to mean that the length comes from the
    // content.
    if (!frameInRange(tl->duration())) {
        error = formatString("timeline duration %d is out of range (0 to %d frames)", tl->duration(), kMaxFrame);
        return false;
    }
    return true;
}

/// The track's node path split at '/' into `track.segments` (no empty name, no '/' at the end).
bool splitTrackPath(Track& track, const std::string& where, std::string& error) {
    // For "a/b" the first pass finds the slash at 1 and stores "a", then start becomes 2; the
    // second finds none, takes the end (3) as the slash and stores "b". An empty path skips the
    // loop and leaves no segments.
    std::size_t start = 0;
    while (start < track.path.size()) {
        std::size_t slash = track.path.find('/', start);
        if (slash == std::string::npos) slash = track.path.size();
        // Catches a leading slash ("/a") and a doubled one ("a//b").
        if (slash == start) {
            error = where + ": empty name in the node path";
            return false;
        }
        track.segments.push_back(track.path.substr(start, slash - start));
        start = slash + 1;
    }
    // The loop cannot see this case: for "a/" start becomes 2, equal to the size, and the loop
    // ends before an empty last name is looked at.
    if (!track.path.empty() && track.path.back() == '/') {
        error = where + ": node path ends with '/'";
        return false;
    }
    return true;
}

/// The fields a keyframe of `property` needs, checked and copied into `key`.
bool readKeyValue(const layoutfb::Keyframe* kf, Property property, Key& key, const std::string& kwhere,
                  std::string& error) {
    // Has to succeed before `sane` is called on the same field, since `sane` dereferences the
    // optional without testing it.
    auto need = [&](bool present, const char* field) {
        if (!present) error = kwhere + formatString(": a %s keyframe needs \"%s\"", propertyName(property), field);
        return present;
    };
    // A value that is not a number, or absurdly large, would spread NaN or overflow through every
    // node the track moves.
    auto sane = [&](const flatbuffers::Optional<float>& v, const char* field) {
        if (valueInRange(*v)) return true;
        error = kwhere + formatString(": %s %g is out of range (%g to %g)", field, double(*v), -double(kMaxMagnitude),
                                      double(kMaxMagnitude));
        return false;
    };
    switch (property) {
        case Property::Position:
        case Property::Scale:
            // Both components are required, so a keyframe cannot change x alone. Presence of both
            // is settled before either value is read.
            if (!need(kf->x().has_value(), "x") || !need(kf->y().has_value(), "y")) return false;
            if (!sane(kf->x(), "x") || !sane(kf->y(), "y")) return false;
            key.x = *kf->x();
            key.y = *kf->y();
            return true;
        case Property::Rotation:
        case Property::Opacity:
        case Property::LocalZ:
            if (!need(kf->value().has_value(), "value") || !sane(kf->value(), "value")) return false;
            key.value = *kf->value();
            return true;
        case Property::Color:
            if (!need(kf->color() != nullptr, "color")) return false;
            key.color = {kf->color()->r(), kf->color()->g(), kf->color()->b()};
            return true;
        case Property::Visible:
            if (!need(kf->visible().has_value(), "visible")) return false;
            key.visible = *kf->visible();
            return true;
        case Property::Image:
            // An empty image name is refused with the same message as a missing one.
            if (!need(kf->image() && kf->image()->size() > 0, "image")) return false;
            key.image = kf->image()->str();
            return true;
    }
    // Not reached for tracks from a file, because readTrack rejects an unknown property before it
    // reads any keyframe.
    return true;
}

/// Keyframe `k` of a track: its frame in range, a known interpolation, the value its property needs.
bool readKeyframe(const layoutfb::Keyframe* kf, unsigned k, Property property, const std::string& where, Key& key,
                  std::string& error) {
    key.frame = kf->frame();
    std::string kwhere = where + formatString(", keyframe %u (frame %d)", k, key.frame);
    // Tested apart from the range check below, whose message mentions only the upper limit and
    // would mislead for a negative frame.
    if (key.frame < 0) {
        error = kwhere + ": frame must not be negative";
        return false;
    }
    if (!frameInRange(key.frame)) {
        error = kwhere + formatString(": frame is out of range (at most %d)", kMaxFrame);
        return false;
    }
    if (kf->interpolation() < layoutfb::Interpolation_MIN || kf->interpolation() > layoutfb::Interpolation_MAX) {
        error = kwhere + ": unknown interpolation";
        return false;
    }
    // The number is carried over as it is, so Interp must list its values in the same order as the
    // schema's enum. The range check above only proves that the schema knows the value.
    key.interp = Interp(int(kf->interpolation()));
    return readKeyValue(kf, property, key, kwhere, error);
}

/// Keys in frame order, one a frame: of two keyframes on one frame the later one in the file wins,
/// and the overridden one goes (the frames before would move towards it).
void keepOneKeyAFrame(std::vector<Key>& keys) {
    // The sort must be stable: it keeps keyframes of equal frame in file order, which is what
    // makes "the later one" the last of its run. Frames 10 (A), 5 (B), 10 (C) become B, A, C, and
    // the loop below keeps B and C.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.frame < b.frame; });
    std::vector<Key> kept;
    // A key is kept only if the next one has a different frame, or if there is no next one;
    // testing for the end first avoids reading past the vector.
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (k + 1 == keys.size() || keys[k + 1].frame != keys[k].frame) kept.push_back(std::move(keys[k]));
    keys = std::move(kept);
}

/// Track `i`: its property, node path and keyframes. `lastFrame` grows to its last keyframe.
bool readTrack(const layoutfb::Track* t, unsigned i, Track& track, int& lastFrame, std::string& error) {
    // A track without a node string is treated like one with an empty path.
    track.path = t->node() ? t->node()->str() : std::string();
    std::string where = formatString("track %u (\"%s\")", i, track.path.c_str());
    if (t->property() < layoutfb::Property_MIN || t->property() > layoutfb::Property_MAX) {
        error = where + ": unknown property";
        return false;
    }
    // Property has to number its values as the schema does, just as Interp must in readKeyframe.
    track.property = Property(int(t->property()));
    if (!splitTrackPath(track, where, error)) return false;
    if (t->keyframes()) {
        for (flatbuffers::uoffset_t k = 0; k < t->keyframes()->size(); ++k) {
            Key key;
            if (!readKeyframe(t->keyframes()->Get(k), unsigned(k), track.property, where, key, error)) return false;
            // Taken before duplicates are dropped, which does no harm: an overridden key shares
            // its frame with the key that replaces it.
            lastFrame = std::max(lastFrame, key.frame);
            track.keys.push_back(std::move(key));
        }
    }
    keepOneKeyAFrame(track.keys);
    return true;
}

/// The named animations: frames in order and in range, each name once. `lastFrame` grows to the
/// last one's end.
bool readAnimations(const layoutfb::Timeline* tl, TimelineData& out, int& lastFrame, std::string& error) {
    if (!tl->animations()) return true;
    std::set<std::string> names;
    for (flatbuffers::uoffset_t i = 0; i < tl->animations()->size(); ++i) {
        const layoutfb::Animation* a = tl->animations()->Get(i);
        Animation anim{a->name()->str(), a->first_frame(), a->last_frame()};
        // A single-frame animation such as 5..5 is allowed.
        if (anim.first < 0 || anim.last < anim.first) {
            error = formatString("animation \"%s\": frames %d..%d (need 0 <= first_frame <= last_frame)",
                                 anim.name.c_str(), anim.first, anim.last);
            return false;
        }
        // Checking the last frame is enough: the test above has already put first between 0 and
        // last.
        if (!frameInRange(anim.last)) {
            error = formatString("animation \"%s\": last_frame %d is out of range (at most %d)", anim.name.c_str(),
                                 anim.last, kMaxFrame);
            return false;
        }
        // insert reports false in `second` when the name is already there. A repeated name fails
        // the whole timeline instead of letting one definition win, unlike repeated keyframes.
        if (!names.insert(anim.name).second) {
            error = formatString("animation \"%s\" is defined twice", anim.name.c_str());
            return false;
        }
        lastFrame = std::max(lastFrame, anim.last);
        out.animations.push_back(std::move(anim));
    }
    return true;
}

}  // namespace

// `out` is reset first, so a layout without a timeline succeeds with the defaults: 60 frames per
// second, duration 0, no tracks. After a failure `out` may hold the tracks and animations read so
// far, so use it only when this returns true.
bool buildTimeline(const layoutfb::Layout* layout, TimelineData& out, std::string& error) {
    out = TimelineData();
    const layoutfb::Timeline* tl = layout->timeline();
    if (!tl) return true;
    if (!checkTimelineHeader(tl, error)) return false;
    out.frameRate = tl->frame_rate();
    // A running maximum handed through every track and then the animations; it stays 0 if there
    // are none.
    int lastFrame = 0;
    if (tl->tracks()) {
        for (flatbuffers::uoffset_t i = 0; i < tl->tracks()->size(); ++i) {
            Track track;
            if (!readTrack(tl->tracks()->Get(i), unsigned(i), track, lastFrame, error)) return false;
            // A track without keyframes is dropped, but only after its property and path were
            // checked, so a malformed one still fails the layout. Indices in messages count the
            // file's tracks, not the kept ones.
            if (!track.keys.empty()) out.tracks.push_back(std::move(track));
        }
    }
    if (!readAnimations(tl, out, lastFrame, error)) return false;
    // Without a duration of its own the timeline lasts to its last keyframe or animation.
    out.duration = tl->duration() > 0 ? tl->duration() : lastFrame;
    return true;
}

}  // namespace engine::layout
