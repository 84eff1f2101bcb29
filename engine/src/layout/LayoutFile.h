// Private to the layout module: reading and verifying .csb files, and the parsed timeline that
// every ActionTimeline instance of one file shares.
#pragma once

#include <engine/base/Color.h>

#include "layout_generated.h"

#include <memory>
#include <string>
#include <vector>

namespace engine::layout {

/// Limits of a timeline. Frames stay exactly representable in float and their differences fit an
/// int (16,777,216 frames is over three days at 60 frames per second); a frame rate above 1000 a
/// second is no animation anyone draws, and together the two keep a timeline's frame arithmetic
/// from ever overflowing.
constexpr int kMaxFrame = 1 << 24;
constexpr float kMaxFrameRate = 1000;
/// The largest magnitude of a position, size, scale, rotation or keyframe value (design units,
/// degrees): far beyond any screen, small enough that sums and products of a few stay finite.
constexpr float kMaxMagnitude = 1e6f;

bool frameInRange(int frame);
/// Finite and at most kMaxMagnitude either way.
bool valueInRange(float v);

/// Which of a node's numbers may be used; each one that may not has its problem in `problems`
/// ("rotation nan is out of range (-1e+06 to 1e+06)").
struct NodeNumbers {
    bool position = true, anchor = true, size = true, scaleX = true, scaleY = true, rotation = true, globalZ = true;
    std::vector<std::string> problems;
};
/// Checks a node's position, anchor, size (0 or more), scales, rotation and global z against
/// valueInRange.
NodeNumbers checkNodeNumbers(const layoutfb::Node* node);

/// A verified layout file: its bytes and the root table pointing into them.
struct LayoutFile {
    std::string path;  // as resolved by FileUtils
    std::string bytes;
    const layoutfb::Layout* root = nullptr;
};

/// Verifies `bytes` as a layout; on failure returns null and sets `error` (without the file name).
const layoutfb::Layout* verifyLayout(const std::string& bytes, std::string& error);
/// Reads and verifies a layout found through FileUtils; on failure returns false and sets `error`.
bool readLayout(const std::string& file, LayoutFile& out, std::string& error);

enum class Interp { Constant, Linear, CubicIn, CubicOut, CubicInOut };
enum class Property { Position, Scale, Rotation, Opacity, Color, Visible, Image, LocalZ };

struct Key {
    int frame = 0;
    Interp interp = Interp::Linear;
    float x = 0, y = 0, value = 0;
    Color3B color;
    bool visible = true;
    std::string image;
};

struct Track {
    std::string path;                   // as written
    std::vector<std::string> segments;  // path split at '/', empty for the node itself
    Property property = Property::Position;
    std::vector<Key> keys;  // sorted by frame
};

struct Animation {
    std::string name;
    int first = 0, last = 0;
};

struct TimelineData {
    float frameRate = 60;
    int duration = 0;  // frames
    std::vector<Track> tracks;
    std::vector<Animation> animations;
};

/// Builds the timeline of a verified layout; false and `error` when it makes no sense.
bool buildTimeline(const layoutfb::Layout* layout, TimelineData& out, std::string& error);

/// t in [0, 1] eased by the interpolation of the keyframe it leaves.
float ease(Interp interp, float t);

const char* propertyName(Property p);

}  // namespace engine::layout
