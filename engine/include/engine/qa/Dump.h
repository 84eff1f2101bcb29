// Node tree dumps: a node and its subtree as JSON, for the QA `dump` command and for tests.
//
// Every node is an object with: name, type (Node::typeName), position {x,y} (parent space),
// worldPosition {x,y}, anchor {x,y}, contentSize {width,height}, scaleX, scaleY, rotation
// (degrees, clockwise), opacity (0-255), visible, localZ, globalZ, boundingBox {x,y,width,height}
// (world, axis-aligned), children (drawing order). A Scene also has `screen` (its screen name).
#pragma once

#include <string>

namespace engine {
class Node;
}

namespace engine::qa {

/// The JSON text of `root` and its subtree (indented, ends with a newline).
std::string dumpNodeTree(const Node& root);
/// Writes dumpNodeTree(root) to `path`; false with the reason in `error`.
bool writeDump(const Node& root, const std::string& path, std::string* error = nullptr);

}  // namespace engine::qa
