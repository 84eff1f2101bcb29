// The build check of layouts: every file a layout names must exist in the built assets.
//
// Files are resolved as the game resolves them (FileUtils: the asset root, then each search
// directory). A particle file a layout names must also parse and have its texture. The asset build runs this through
// tools/layoutcheck after compiling the layouts; tests call it directly.
#pragma once

#include <string>
#include <vector>

namespace engine {

/// One file a layout refers to.
struct LayoutReference {
    std::string file;
    /// "image", "particle" or "layout".
    std::string kind;
    /// Where the layout names it: `node "man/head"` (the path from the root, as tracks write
    /// it), `the root node` or `timeline track "man/head" frame 12`.
    std::string where;
};

/// The files named by layout bytes. False (and `error`) when the bytes are not a valid layout.
bool listLayoutReferences(const std::string& data, std::vector<LayoutReference>& out, std::string& error);

/// Checks each layout (a name relative to `assetRoot`) against the assets under `assetRoot`
/// with the given search directories. Returns one line per problem, each naming the layout and
/// the missing file; empty when everything is there. FileUtils' settings are left as they were.
std::vector<std::string> checkLayoutAssets(const std::string& assetRoot, const std::vector<std::string>& searchPaths,
                                           const std::vector<std::string>& layouts);

}  // namespace engine
