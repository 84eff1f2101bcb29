// The binary's main runner: command line, files, trace, settings, host bridge, the host's start-up
// call, then the platform run loop with the QA driver (script, demo or monkey) in its frame hook.
//
// Exit status: 0 normal end, 1 failure at start (missing assets, unwritable data directory, ...),
// 2 bad command line, script or settings file, 3 a script line failed at run time.
#pragma once

#include <functional>
#include <string>

namespace engine::qa {

struct MainHooks {
    /// The host's native start-up call: creates the game's Application (which must outlive the
    /// run). Called after the command line, files, trace and settings are set up.
    std::function<void()> startupHook;
    /// The compile-time assets folder ("" when none; then `assets` beside the executable).
    std::string defaultAssets;
};

/// Runs the whole program; returns the process exit status. The trace is flushed and closed on
/// every path out.
int runMain(int argc, char** argv, const MainHooks& hooks);

}  // namespace engine::qa
