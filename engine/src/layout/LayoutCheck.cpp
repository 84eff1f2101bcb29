// The layout reference check: what a layout names, and whether the built assets hold it.
#include <engine/base/Log.h>
#include <engine/fx/ParticleSystem.h>
#include <engine/layout/LayoutCheck.h>
#include <engine/platform/FileUtils.h>

#include "layout/LayoutFile.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace engine {

namespace {

// `path` is the node's path from the root as tracks write it ("" for the root itself).
// Numbers of the tree that the loader would refuse, as "<where>: <problem>".
void collectNumbers(const layoutfb::Node* n, const std::string& path, std::vector<std::string>& out) {
    std::string where = path.empty() ? std::string("the root node") : "node \"" + path + "\"";
    // Fields a node leaves out give no entry. A bad position.x and a bad rotation on one node give
    // two entries with the same prefix.
    for (const std::string& problem : layout::checkNodeNumbers(n).problems) out.push_back(where + ": " + problem);
    if (n->children()) {
        for (const layoutfb::Node* c : *n->children()) {
            std::string name = c->name() ? c->name()->str() : std::string();
            // A child "b" of node "a" gets the path "a/b", while a child of the root gets plain
            // "b" with no leading slash. The parent's problems come before its children's.
            collectNumbers(c, path.empty() ? name : path + "/" + name, out);
        }
    }
}

// Walks the tree parent first, with paths built as in collectNumbers. Nothing is merged: an image
// used by two nodes is listed twice, each time with its own `where`.
void collect(const layoutfb::Node* n, const std::string& path, std::vector<LayoutReference>& out) {
    std::string where = path.empty() ? std::string("the root node") : "node \"" + path + "\"";
    // Absent and empty strings are both dropped here, so a button without a pressed image is no
    // problem. Kinds that must have a file push an empty entry themselves.
    auto add = [&](const flatbuffers::String* s, const char* kind) {
        if (s && s->size() > 0) out.push_back({s->str(), kind, where});
    };
    switch (n->kind()) {
        case layoutfb::NodeKind_Sprite:
            add(n->image(), "image");
            break;
        case layoutfb::NodeKind_Button:
            add(n->image(), "image");
            add(n->pressed_image(), "image");
            add(n->disabled_image(), "image");
            break;
        case layoutfb::NodeKind_Particle:
            // The entry with an empty file name is a marker that checkLayoutAssets turns into
            // "names no particle file". The add below then skips the empty string, so the node
            // gives one entry either way.
            if (!n->file() || n->file()->size() == 0) out.push_back({"", "particle", where});
            add(n->file(), "particle");
            break;
        case layoutfb::NodeKind_Layout:
            if (!n->file() || n->file()->size() == 0) out.push_back({"", "layout", where});
            add(n->file(), "layout");
            break;
        default:
            break;
    }
    // Reached for every kind, so files named below a plain node are found too.
    if (n->children()) {
        for (const layoutfb::Node* c : *n->children()) {
            std::string name = c->name() ? c->name()->str() : std::string();
            collect(c, path.empty() ? name : path + "/" + name, out);
        }
    }
}

// Saves FileUtils' asset root and search paths, and puts them back when done.
class FileUtilsScope {
public:
    // FileUtils is a shared instance, so the change reaches its other users until the scope ends.
    // The old root and search paths are copied in the initializer list, before the body replaces
    // them; fu_ must stay declared first, since the other two are initialised through it.
    FileUtilsScope(const std::string& root, const std::vector<std::string>& search)
        : fu_(FileUtils::getInstance()), root_(fu_->getAssetRoot()), search_(fu_->getSearchPaths()) {
        fu_->setAssetRoot(root);
        fu_->clearSearchPaths();
        for (const std::string& s : search) fu_->addSearchPath(s);
    }
    ~FileUtilsScope() {
        // Runs on whichever way the scope is left, and adds the saved paths back in their saved
        // order.
        fu_->setAssetRoot(root_);
        fu_->clearSearchPaths();
        for (const std::string& s : search_) fu_->addSearchPath(s);
    }

private:
    FileUtils* fu_;
    std::string root_;
    std::vector<std::string> search_;
};

}  // namespace

bool listLayoutReferences(const std::string& data, std::vector<LayoutReference>& out, std::string& error) {
    const layoutfb::Layout* layout = layout::verifyLayout(data, error);
    if (!layout) return false;
    layout::TimelineData timeline;
    // The timeline is built in full although just its images are wanted, so a layout with a bad
    // timeline is refused before anything is added to `out`.
    if (!layout::buildTimeline(layout, timeline, error)) return false;
    collect(layout->root(), std::string(), out);
    for (const layout::Track& t : timeline.tracks) {
        // Image keys are the ones that carry a file name. buildTimeline has refused empty images
        // and dropped keys overridden on the same frame, so neither turns up here.
        if (t.property != layout::Property::Image) continue;
        for (const layout::Key& k : t.keys)
            out.push_back({k.image, "image", formatString("timeline track \"%s\" frame %d", t.path.c_str(), k.frame)});
    }
    return true;
}

// Returns one line per problem; an empty result means none was found. A layout that is missing or
// refused costs one line and the loop goes on. A nested layout is looked up but not opened here,
// so its own contents are checked when it is itself in `layouts`.
std::vector<std::string> checkLayoutAssets(const std::string& assetRoot, const std::vector<std::string>& searchPaths,
                                           const std::vector<std::string>& layouts) {
    std::vector<std::string> problems;
    // Must live until the return, because the lookups below depend on the replaced root and search
    // paths.
    FileUtilsScope scope(assetRoot, searchPaths);
    FileUtils* fu = FileUtils::getInstance();
    for (const std::string& name : layouts) {
        // The layout itself is opened directly under assetRoot, without the search paths; the
        // files it names go through FileUtils.
        std::string path = (std::filesystem::path(assetRoot) / name).string();
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            problems.push_back(formatString("layout %s: missing (looked for %s)", name.c_str(), path.c_str()));
            continue;
        }
        std::ostringstream ss;
        ss << in.rdbuf();
        std::vector<LayoutReference> refs;
        std::string error;
        if (!listLayoutReferences(ss.str(), refs, error)) {
            problems.push_back(formatString("layout %s: %s", name.c_str(), error.c_str()));
            continue;
        }
        std::vector<std::string> numbers;
        // This cannot be null, as listLayoutReferences has just accepted the same bytes. The
        // temporary string lives to the end of this statement, which is as long as the walk needs
        // it; `numbers` holds copies.
        collectNumbers(layout::verifyLayout(ss.str(), error)->root(), std::string(), numbers);
        for (const std::string& n : numbers) problems.push_back(formatString("layout %s: %s", name.c_str(), n.c_str()));
        for (const LayoutReference& r : refs) {
            // Comes from the markers that `collect` pushes for particle and layout nodes without a
            // file.
            if (r.file.empty()) {
                problems.push_back(
                    formatString("layout %s: %s names no %s file", name.c_str(), r.where.c_str(), r.kind.c_str()));
            } else if (fu->fullPathForFilename(r.file).empty()) {
                problems.push_back(formatString("layout %s: missing %s \"%s\" (%s)", name.c_str(), r.kind.c_str(),
                                                r.file.c_str(), r.where.c_str()));
            } else if (r.kind == "particle") {
                // The particle file must load too, and its texture be there.
                std::string text, error;
                ParticleConfig config;
                if (!fu->readFile(r.file, text) || !ParticleConfig::parse(text, config, error)) {
                    problems.push_back(formatString("layout %s: particle file \"%s\" (%s): %s", name.c_str(),
                                                    r.file.c_str(), r.where.c_str(), error.c_str()));
                } else if (!config.textureFileName.empty() &&
                           ParticleSystem::findTexture(r.file, config.textureFileName).empty()) {
                    problems.push_back(formatString("layout %s: missing texture \"%s\" of particle file \"%s\" (%s)",
                                                    name.c_str(), config.textureFileName.c_str(), r.file.c_str(),
                                                    r.where.c_str()));
                }
            }
        }
    }
    return problems;
}

}  // namespace engine
