// The game's name and design area, as the engine is told them at start (the native start-up hook;
// on the desktop, runMain before the command line). The asset build's png32 writes its opacity
// chunk under the same name.
#pragma once

#include <engine/base/GameInfo.h>

inline engine::GameInfo tuftwickGameInfo() { return {"tuftwick", engine::Size(640.0f, 960.0f)}; }
