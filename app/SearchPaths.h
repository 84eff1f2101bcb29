// The asset search directories, below the asset root, in the order launch appends them. The one
// list: launch, the asset build's checks (tools/layoutcheck, tools/assetnames) and the docs use it.
#pragma once

inline constexpr const char* kAssetSearchPaths[] = {"Armatures", "misc", "scenes", "sounds", "starsPop", "promotion"};
