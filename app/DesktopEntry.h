// The desktop entry's side of the host: the game's screens registered by name and what the
// engine's runMain needs from the game. Used by app/main.cpp and by benchmarks that run the binary's
// main runner in their own process. Desktop only: it links the engine's QA library.
#pragma once

#include <engine/qa/Main.h>

/// Registers every screen with the engine's scene registry (once) and returns the game's hooks:
/// its start-up call, its options, asset folders, window title and user agent.
engine::qa::MainHooks desktopHooks(const std::string& defaultAssets);
