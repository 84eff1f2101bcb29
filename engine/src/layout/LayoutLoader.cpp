// LayoutLoader: node trees (with nested layouts, sprites, buttons, particle nodes) and timelines
// from verified .csb files.
#include <engine/base/Log.h>
#include <engine/fx/ParticleSystem.h>
#include <engine/layout/ActionTimeline.h>
#include <engine/layout/LayoutLoader.h>
#include <engine/scene/DrawList.h>
#include <engine/scene/Node.h>
#include <engine/scene/Sprite.h>

#include "layout/LayoutFile.h"

#if __has_include(<engine/ui/Button.h>)
#include <engine/ui/Button.h>
// Set only when the UI header can be found, so the same source builds with and without that
// module.
#define TUFTWICK_HAVE_BUTTON 1
#endif

#include <algorithm>
#include <memory>
#include <vector>

namespace engine {

namespace {

// Counts the files on the chain, the outermost included: the 17th nested inside one another is
// refused.
constexpr int kMaxNesting = 16;

// Passed by reference through the whole recursion and used as a stack: buildFile pushes a file
// before building its tree and pops it afterwards.
struct BuildContext {
    std::vector<std::string> files;  // the chain of nested layouts being built (resolved paths)
};

// Declared ahead because the functions call one another in a circle: makeKindNode builds a nested
// file through buildFile, which comes back to makeKindNode through buildNode. An empty parentFile
// marks the outermost file.
Node* buildFile(const std::string& file, BuildContext& ctx, const std::string& parentFile);

// Makes the object for a node's kind; buildNode sets the common fields afterwards. A particle or
// nested layout that cannot be loaded becomes a plain Node, so its place, name and children in the
// tree survive.
Node* makeKindNode(const layoutfb::Node* n, BuildContext& ctx, const std::string& file) {
    auto str = [](const flatbuffers::String* s) { return s ? s->str() : std::string(); };
    switch (n->kind()) {
        case layoutfb::NodeKind_Button:
#ifdef TUFTWICK_HAVE_BUTTON
            return Button::create(str(n->image()), str(n->pressed_image()), str(n->disabled_image()));
#endif
            // Without the UI module a button is a sprite of its normal image; the game hit-tests
            // bounding boxes either way.
            [[fallthrough]];
        case layoutfb::NodeKind_Sprite: {
            std::string image = str(n->image());
            // Without an image name the sprite is created bare, rather than asked to load a file
            // called "".
            Sprite* s = image.empty() ? Sprite::create() : Sprite::create(image);
            if (s) {
                if (n->flip_x().has_value()) s->setFlippedX(*n->flip_x());
                if (n->flip_y().has_value()) s->setFlippedY(*n->flip_y());
            }
            return s;
        }
        case layoutfb::NodeKind_Particle: {
            std::string plist = str(n->file());
            if (plist.empty()) {
                warn("layout \"%s\": particle node \"%s\" names no file", file.c_str(), str(n->name()).c_str());
                return Node::create();
            }
            Node* p = ParticleSystem::create(plist);  // warns itself when the file is bad
            return p ? p : Node::create();
        }
        case layoutfb::NodeKind_Layout: {
            std::string nested = str(n->file());
            if (nested.empty()) {
                warn("layout \"%s\": nested layout node \"%s\" names no file", file.c_str(), str(n->name()).c_str());
                return Node::create();
            }
            // The nested file's root itself takes this node's place, with no wrapper around it.
            // buildNode then sets the outer node's fields over those the nested file gave, and
            // adds the outer children after the nested ones.
            Node* inner = buildFile(nested, ctx, file);
            return inner ? inner : Node::create();
        }
        default:
            return Node::create();
    }
}

// `path` is the node's path from the file's root as tracks write it ("" for the root).
Node* buildNode(const layoutfb::Node* n, BuildContext& ctx, const std::string& file, const std::string& path) {
    Node* node = makeKindNode(n, ctx, file);
    // A null drops this node with everything below it; its siblings still load.
    if (!node) return nullptr;
    // A number that is not one, or out of range, is refused with a warning naming the file, the
    // node and the field; the node keeps its default for it and the rest of the tree loads.
    layout::NodeNumbers numbers = layout::checkNodeNumbers(n);
    for (const std::string& problem : numbers.problems)
        warn("layout \"%s\": %s: %s; it is ignored", file.c_str(),
             path.empty() ? "the root node" : ("node \"" + path + "\"").c_str(), problem.c_str());
    if (n->name()) node->setName(n->name()->str());
    // Both tests are needed, since the flag is also true for an absent field. An absent field
    // leaves what the node came with, such as the position a nested layout's root set for itself.
    if (n->position() && numbers.position) node->setPosition(n->position()->x(), n->position()->y());
    if (n->anchor() && numbers.anchor) node->setAnchorPoint(Vec2(n->anchor()->x(), n->anchor()->y()));
    if (n->size() && numbers.size) node->setContentSize(Size(n->size()->width(), n->size()->height()));
    if (n->scale_x().has_value() && numbers.scaleX) node->setScaleX(*n->scale_x());
    if (n->scale_y().has_value() && numbers.scaleY) node->setScaleY(*n->scale_y());
    if (n->rotation().has_value() && numbers.rotation) node->setRotation(*n->rotation());
    if (n->opacity().has_value()) node->setOpacity(*n->opacity());
    if (n->color()) node->setColor({n->color()->r(), n->color()->g(), n->color()->b()});
    if (n->visible().has_value()) node->setVisible(*n->visible());
    if (n->local_z().has_value()) node->setLocalZOrder(*n->local_z());
    if (n->global_z().has_value() && numbers.globalZ) node->setGlobalZOrder(*n->global_z());
    if (n->cascade_opacity().has_value()) node->setCascadeOpacityEnabled(*n->cascade_opacity());
    if (n->cascade_color().has_value()) node->setCascadeColorEnabled(*n->cascade_color());
    if (n->tag().has_value()) node->setTag(*n->tag());
    if (n->children()) {
        for (const layoutfb::Node* c : *n->children()) {
            std::string name = c->name() ? c->name()->str() : std::string();
            // Depth first: a child has its whole subtree before it is attached. The path is
            // extended as in "a" to "a/b" and serves the warnings.
            Node* child = buildNode(c, ctx, file, path.empty() ? name : path + "/" + name);
            if (child) node->addChild(child);  // keeps the child's local z; ties in file order
        }
    }
    return node;
}

// Shared start for layouts from files and from memory; the empty path stands for the root.
Node* buildRoot(const layoutfb::Layout* layout, BuildContext& ctx, const std::string& file) {
    return buildNode(layout->root(), ctx, file, std::string());
}

// Returns null after a warning. For a nested file makeKindNode then puts in a plain Node, while
// createNode hands the null to its caller. `lf` owns the bytes the tables point into and is gone
// on return, so the built nodes must not keep pointers into them.
Node* buildFile(const std::string& file, BuildContext& ctx, const std::string& parentFile) {
    layout::LayoutFile lf;
    std::string error;
    if (!layout::readLayout(file, lf, error)) {
        if (parentFile.empty())
            warn("layout \"%s\": %s", file.c_str(), error.c_str());
        else
            warn("layout \"%s\" (nested in \"%s\"): %s", file.c_str(), parentFile.c_str(), error.c_str());
        return nullptr;
    }
    // Just the files still being built are compared, by resolved path, so using one layout twice
    // side by side is fine. A file that contains itself, directly or through others, is caught
    // when it comes up again.
    if (std::find(ctx.files.begin(), ctx.files.end(), lf.path) != ctx.files.end() ||
        int(ctx.files.size()) >= kMaxNesting) {
        // Spells out the way to the refused file: if a.csb nests b.csb and that nests a.csb, the
        // message shows the resolved paths as a -> b -> a.
        std::string chain;
        for (const std::string& f : ctx.files) chain += f + " -> ";
        warn("layout \"%s\": nested layouts loop or nest deeper than %d: %s%s", file.c_str(), kMaxNesting,
             chain.c_str(), lf.path.c_str());
        return nullptr;
    }
    // The push and pop must stay paired around the build. A file left on the stack would make its
    // next use beside this one look like a loop.
    ctx.files.push_back(lf.path);
    Node* node = buildRoot(lf.root, ctx, file);
    ctx.files.pop_back();
    return node;
}

}  // namespace

Node* LayoutLoader::createNode(const std::string& file) {
    BuildContext ctx;
    return buildFile(file, ctx, std::string());
}

// `name` serves the messages and is not opened. The data itself is not on the chain, so the
// nesting limit counts just the files below it. `data` has to last for the call alone.
Node* LayoutLoader::createNodeFromData(const std::string& data, const std::string& name) {
    std::string error;
    const layoutfb::Layout* layout = layout::verifyLayout(data, error);
    if (!layout) {
        warn("layout \"%s\": %s", name.c_str(), error.c_str());
        return nullptr;
    }
    BuildContext ctx;
    return buildRoot(layout, ctx, name);
}

ActionTimeline* LayoutLoader::createTimeline(const std::string& file) {
    layout::LayoutFile lf;
    std::string error;
    auto data = std::make_shared<layout::TimelineData>();
    // The order matters: buildTimeline needs the root that readLayout sets. It copies names, paths
    // and values into `data`, so `lf` may go when this function returns.
    if (!layout::readLayout(file, lf, error) || !layout::buildTimeline(lf.root, *data, error)) {
        warn("layout \"%s\": %s", file.c_str(), error.c_str());
        return nullptr;
    }
    return ActionTimeline::create(std::move(data), file);
}

// For callers that want a timeline even when the file is bad: createTimeline has already warned,
// and the replacement is built on default data with no tracks, no animations and duration 0.
ActionTimeline* LayoutLoader::createTimelineOrEmpty(const std::string& file) {
    if (ActionTimeline* t = createTimeline(file)) return t;
    return ActionTimeline::create(std::make_shared<layout::TimelineData>(), file);
}

ActionTimeline* LayoutLoader::createTimelineFromData(const std::string& data, const std::string& name) {
    std::string error;
    auto timeline = std::make_shared<layout::TimelineData>();
    const layoutfb::Layout* layout = layout::verifyLayout(data, error);
    // A failed verification skips buildTimeline, so the message is the one from the step that
    // failed.
    if (!layout || !layout::buildTimeline(layout, *timeline, error)) {
        warn("layout \"%s\": %s", name.c_str(), error.c_str());
        return nullptr;
    }
    return ActionTimeline::create(std::move(timeline), name);
}

}  // namespace engine
