// LayoutLoader: builds node trees and timelines from layout files (.csb, see docs/layout.md).
//
// Files are found through FileUtils (a bare name in the asset root or a search directory). Every
// file is checked by the FlatBuffers verifier before it is read: a missing, truncated or corrupt
// file gives one warning naming it and a null result. Assets a layout names but that are missing
// at run time (an image, a .plist, a nested layout) give a warning each and an empty node in
// their place, so the rest of the tree still loads.
#pragma once

#include <string>

namespace engine {

class Node;
class ActionTimeline;

class LayoutLoader {
public:
    /// The node tree of a layout file; autoreleased; null (and a warning) when the file is
    /// missing or not a valid layout.
    static Node* createNode(const std::string& file);
    /// The node tree of layout bytes already in memory; `name` names them in warnings.
    static Node* createNodeFromData(const std::string& data, const std::string& name);
    /// A fresh timeline of the layout file (empty when the file has none); autoreleased; null
    /// (and a warning) when the file is missing or not a valid layout.
    static ActionTimeline* createTimeline(const std::string& file);
    /// As createTimeline, but never null: when the file is missing or not a valid layout (one
    /// warning naming it) the timeline has no tracks and no animations, so playing it only warns
    /// and a damaged asset costs that animation only.
    static ActionTimeline* createTimelineOrEmpty(const std::string& file);
    /// The timeline of layout bytes already in memory; `name` stands for the file in warnings and
    /// the trace.
    static ActionTimeline* createTimelineFromData(const std::string& data, const std::string& name);
};

}  // namespace engine
