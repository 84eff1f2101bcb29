// The binary's main runner: command line, files, trace, settings, host bridge, the host's start-up
// call, then the platform run loop with the QA driver (script, demo or monkey) in its frame hook.
//
// The game registers its screens (SceneRegistry) before calling runMain and says what it needs
// through MainHooks: its start-up call, its own command-line options, the folders its assets must
// hold, the window title and the user agent.
//
// Exit status: 0 normal end, 1 failure at start (missing assets, unwritable data directory, no
// display, ...), 2 bad command line, script or settings file, 3 a script line failed at run time,
// 128 + N ended by signal N.
#pragma once

#include <engine/base/GameInfo.h>
#include <engine/qa/CommandLine.h>

#include <functional>
#include <string>
#include <vector>

namespace engine::qa {

struct MainHooks {
    /// The game's name (the program's: messages, data folder) and design size; set as the
    /// engine's GameInfo before anything else.
    GameInfo game;
    /// The host's native start-up call: creates the game's Application (which must outlive the
    /// run). Called after the command line, files, trace and settings are set up.
    std::function<void()> startupHook;
    /// The compile-time assets folder ("" when none; then `assets` beside the executable).
    std::string defaultAssets;
    /// The game's own command-line options (listed by --help).
    std::vector<GameOption> options;
    /// The game's asset folders (its search folders): an asset root that holds none of them is
    /// not the game's built assets, and the run stops at start with a message naming them.
    std::vector<std::string> assetFolders;
    /// The window's title.
    std::string title;
    /// The User-Agent of the HTTP client and the downloader ("" for none).
    std::string userAgent;
    /// The script --demo plays, relative to the assets folder.
    std::string demoScript = "qa/demo.qa";
};

/// Runs the whole program; returns the process exit status. The trace is flushed and closed on
/// every path out.
int runMain(int argc, char** argv, const MainHooks& hooks);

}  // namespace engine::qa
