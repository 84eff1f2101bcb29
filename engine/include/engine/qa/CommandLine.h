// The game binary's command line (the program name is the game's, GameInfo) and the --settings
// file format.
//
// parseCommandLine checks the whole command line (unknown options, missing or malformed values,
// options that exclude each other) and fills in the defaults (data directory, assets directory).
// The game may add options of its own (GameOption); they are parsed and listed in the usage text
// like the engine's. parseSettings reads the lines of a --settings file. Neither writes anything;
// parseCommandLine only looks at which default assets folder exists. The caller decides what to do
// with the result. The parsed options of the running process are kept (options()).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine::qa {

struct Options {
    bool headless = false;
    /// Script file to run ("" when none).
    std::string script;
    /// Trace destination: a file, "-" for stdout, "" for no trace.
    std::string trace;
    /// First screen to run instead of the normal launch ("" for the normal launch).
    std::string scene;
    /// Writable directory (settings store, photo, downloads); filled in after parsing unless
    /// freshDataDir is set.
    std::string dataDir;
    /// No --data-dir for a script, monkey or headless demo run: the run gets a fresh temporary
    /// folder, removed at the end, so runs never depend on each other (dataDir is left empty).
    bool freshDataDir = false;
    /// No --data-dir for window play: dataDir is the player's own folder. A demo in a window then
    /// writes none of its scripts' screenshots (they would pile up among the player's things).
    bool playersDataDir = false;
    /// Asset root; always filled in after parsing.
    std::string assets;
    /// Stop after this much game time, in seconds (at most one of seconds and frames).
    std::optional<double> seconds;
    std::optional<uint64_t> frames;
    /// Do not sleep between frames (set by --fast, and implied headless with a script, demo or monkey).
    bool fast = false;
    /// Window size in pixels; 0 x 0 when not given (the runner's default).
    int windowWidth = 0, windowHeight = 0;
    /// --settings file ("" when none).
    std::string settings;
    bool demo = false;
    /// --monkey N: number of random actions; with monkeySeed.
    std::optional<int> monkey;
    uint64_t monkeySeed = 0;
    /// --stats: frame statistics on stderr at the end of the run.
    bool stats = false;
    bool help = false;
    bool listScenes = false;
};

/// An option the game adds to the command line (`--name VALUE`), listed by --help.
struct GameOption {
    /// "--feed-bigbanner"
    std::string name;
    /// The value's name in the usage text ("URL").
    std::string valueName;
    /// One line for the usage text.
    std::string help;
    /// Checks the value and keeps it; false with the reason in `why` (the error names the option).
    std::function<bool(const std::string& value, std::string& why)> accept;
};

/// What parseCommandLine needs from the process around it (replaceable in tests).
struct CommandLineContext {
    /// The binary's compile-time assets folder ("" when none).
    std::string defaultAssets;
    /// The executable's path (argv[0] or /proc/self/exe); its folder's `assets` is the fallback.
    std::string executablePath;
    /// Environment lookup (nullopt when unset); std::getenv when empty.
    std::function<std::optional<std::string>(const std::string&)> getenv;
    /// The game's own options.
    std::vector<GameOption> gameOptions;
};

struct ParseResult {
    bool ok = false;
    /// Filled in as far as parsing got (on failure too, so a --trace given before the fault is known).
    Options options;
    /// Why parsing failed, naming the option ("--frames: '3x' is not a whole number").
    std::string error;
};

/// Parses `args` (without the program name).
ParseResult parseCommandLine(const std::vector<std::string>& args, const CommandLineContext& context);
/// The usage text printed by --help, with the game's own options.
std::string usage(const std::vector<GameOption>& gameOptions = {});
/// True for an http:// or https:// address with something after the scheme.
bool isHttpUrl(const std::string& s);
/// $XDG_DATA_HOME/<game>, else $HOME/.local/share/<game>, <game> the game's name (GameInfo),
/// through `getenv` (std::getenv when empty).
std::string defaultDataDir(const std::function<std::optional<std::string>(const std::string&)>& getenv = {});

/// The options of this run (defaults until setOptions). Valid for the whole process.
const Options& options();
void setOptions(const Options& o);

// --- settings file ------------------------------------------------------------------------------

struct SettingLine {
    enum class Type { Bool, Int, String };
    Type type = Type::Bool;
    std::string key;
    bool boolValue = false;
    int intValue = 0;
    std::string stringValue;
    /// 1-based line number in the file.
    int line = 0;
};

struct SettingsParseResult {
    bool ok = false;
    std::vector<SettingLine> lines;
    /// "settings:LINE: why" for the first bad line.
    std::string error;
};

/// Parses the text of a --settings file: `bool KEY true|false`, `int KEY N`, `string KEY TEXT`
/// (TEXT is the rest of the line after the blanks that follow KEY; may be empty). Lines whose first
/// non-blank character is `#`, and blank lines, are ignored. A trailing CR and a UTF-8 byte-order
/// mark at the start are dropped. Messages quote the file's bytes printably.
SettingsParseResult parseSettings(const std::string& text);

}  // namespace engine::qa
