// layoutcheck: the build step that fails when a layout names a file the built assets lack.
//
//   layoutcheck --root ASSET_DIR [--search DIR]... LAYOUT...
//
// LAYOUT names are relative to ASSET_DIR. Without --search the game's search directories
// (app/SearchPaths.h) are used. Prints one line per problem and exits with status 1 when there is any (2: bad usage).
#include "app/SearchPaths.h"

#include <engine/layout/LayoutCheck.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::string root;
    std::vector<std::string> search, layouts;
    bool searchGiven = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc) {
            root = argv[++i];
        } else if (std::strcmp(argv[i], "--search") == 0 && i + 1 < argc) {
            search.push_back(argv[++i]);
            searchGiven = true;
        } else if (argv[i][0] == '-') {
            std::fprintf(stderr, "layoutcheck: unknown option %s\n", argv[i]);
            return 2;
        } else {
            layouts.push_back(argv[i]);
        }
    }
    if (root.empty()) {
        std::fprintf(stderr, "usage: layoutcheck --root ASSET_DIR [--search DIR]... LAYOUT...\n");
        return 2;
    }
    if (!searchGiven) search.assign(std::begin(kAssetSearchPaths), std::end(kAssetSearchPaths));
    std::vector<std::string> problems = engine::checkLayoutAssets(root, search, layouts);
    for (const std::string& p : problems) std::fprintf(stderr, "error: %s\n", p.c_str());
    if (!problems.empty()) {
        std::fprintf(stderr, "layoutcheck: %zu problem(s) in %zu layout(s) under %s\n", problems.size(), layouts.size(),
                     root.c_str());
        return 1;
    }
    return 0;
}
