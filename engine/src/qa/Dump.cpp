// Node tree dumps as JSON (fields listed in Dump.h).
#include <engine/base/NumberText.h>
#include <engine/base/Trace.h>
#include <engine/qa/Dump.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Node.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

namespace engine::qa {

namespace {

// Shortest text that reads back as the same float; JSON has no NaN or infinity, so those are null.
std::string number(float v) {
    if (!std::isfinite(v)) return "null";
    if (v == 0) return "0";  // also folds -0
    return shortestText(v);
}

void indent(std::string& out, int depth) { out.append(std::size_t(depth) * 2, ' '); }

// Appends a bare key and object with no indentation, comma or line break, so that node can pass
// the result through its field helper, which adds all three.
void point(std::string& out, const char* key, Vec2 p) {
    out += "\"";
    out += key;
    out += "\": {\"x\": " + number(p.x) + ", \"y\": " + number(p.y) + "}";
}

// Writes one node and, by recursion, its whole subtree. The caller has already indented the
// opening brace and adds whatever follows the closing one, so a root and an array element share
// this code.
void node(std::string& out, const Node& n, int depth) {
    auto field = [&](const std::string& text, bool comma = true) {
        indent(out, depth + 1);
        out += text;
        if (comma) out += ",";
        out += "\n";
    };
    out += "{\n";
    field("\"name\": " + Trace::quote(n.getName()));
    field(std::string("\"type\": ") + Trace::quote(n.typeName()));
    if (auto* s = dynamic_cast<const Scene*>(&n)) field("\"screen\": " + Trace::quote(s->getScreenName()));
    std::string tmp;
    point(tmp, "position", n.getPosition());
    field(tmp);
    // point appends rather than assigns, so without this clear the next field would repeat the
    // previous one.
    tmp.clear();
    const Node* parent = n.getParent();
    // A node's position is in its parent's space, so the parent does the conversion; without a
    // parent the position is used as it stands.
    point(tmp, "worldPosition", parent ? parent->convertToWorldSpace(n.getPosition()) : n.getPosition());
    field(tmp);
    tmp.clear();
    point(tmp, "anchor", n.getAnchorPoint());
    field(tmp);
    Size cs = n.getContentSize();
    field("\"contentSize\": {\"width\": " + number(cs.width) + ", \"height\": " + number(cs.height) + "}");
    field("\"scaleX\": " + number(n.getScaleX()));
    field("\"scaleY\": " + number(n.getScaleY()));
    field("\"rotation\": " + number(n.getRotation()));
    field("\"opacity\": " + std::to_string(int(n.getOpacity())));
    field(std::string("\"visible\": ") + (n.isVisible() ? "true" : "false"));
    field("\"localZ\": " + std::to_string(n.getLocalZOrder()));
    field("\"globalZ\": " + number(n.getGlobalZOrder()));
    Rect bb = n.getWorldBoundingBox();
    field("\"boundingBox\": {\"x\": " + number(bb.origin.x) + ", \"y\": " + number(bb.origin.y) +
          ", \"width\": " + number(bb.size.width) + ", \"height\": " + number(bb.size.height) + "}");
    std::vector<Node*> kids = n.sortedChildren();
    indent(out, depth + 1);
    // The children come last and bypass field, because JSON allows no comma after an object's
    // final member.
    if (kids.empty()) {
        out += "\"children\": []\n";
    } else {
        out += "\"children\": [\n";
        for (std::size_t i = 0; i < kids.size(); ++i) {
            indent(out, depth + 2);
            // Two levels deeper, one for the array and one for its element: under a root at depth
            // 0, a child's brace gets 4 spaces and its fields 6.
            node(out, *kids[i], depth + 2);
            out += i + 1 < kids.size() ? ",\n" : "\n";
        }
        indent(out, depth + 1);
        out += "]\n";
    }
    indent(out, depth);
    out += "}";
}

}  // namespace

std::string dumpNodeTree(const Node& root) {
    std::string out;
    node(out, root, 0);
    out += "\n";
    return out;
}

// Replaces any existing file at the path. The error pointer may be null, and is written only on
// failure.
bool writeDump(const Node& root, const std::string& path, std::string* error) {
    std::string text = dumpNodeTree(root);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) {
        if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    f.write(text.data(), std::streamsize(text.size()));
    f.close();
    // Buffered text may reach the disk only at close, so testing the stream afterwards catches
    // failures of both the write and the final flush.
    if (!f) {
        if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace engine::qa
