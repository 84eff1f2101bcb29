// Desktop entry: plays the host's part. The game's screens are registered by name and its own
// options handed over (app/DesktopEntry.cpp); runMain parses the command line and sets up files,
// trace and settings; the start-up hook (the host's native start-up call) makes the LaunchDelegate;
// then the engine's run loop takes over and launches the game.
#include "app/DesktopEntry.h"

#ifndef TUFTWICK_DEFAULT_ASSETS
#define TUFTWICK_DEFAULT_ASSETS ""
#endif

int main(int argc, char** argv) { return engine::qa::runMain(argc, argv, desktopHooks(TUFTWICK_DEFAULT_ASSETS)); }
