// The game binary's command line and the --settings file format (see docs/qa.md). The program's
// name is the game's (GameInfo).
//
// Sections: numbers and folders - usage - parsing the command line (one option, its value, the
// rules between options, the default folders) - the settings file.
#include <engine/base/GameInfo.h>
#include <engine/base/NumberText.h>
#include <engine/qa/CommandLine.h>
#include <engine/qa/TextFile.h>

#include <pwd.h>
#include <unistd.h>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numeric>
#include <set>

namespace fs = std::filesystem;

namespace engine::qa {

// --- numbers and folders ------------------------------------------------------------------------

namespace {

// Built on the first call and kept for the whole run. `options()` and `setOptions()` both go
// through this one object, so a reference taken from `options()` shows whatever a later
// `setOptions()` stores.
Options& current() {
    static Options o;
    return o;
}

// Keeps an unset variable (nullopt) apart from one set to nothing (an empty string);
// `defaultDataDir` tests for the empty case itself. The value is copied because the C library may
// reuse or change its own storage.
std::optional<std::string> systemGetenv(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

// Accepts `s` only when the number reaches to its last character: "12x" stops early and fails, as
// do blanks around the number and a value outside 64 bits. `from_chars` does not take a leading
// '+', so it is stepped over here. `out` may already be overwritten when the answer is false
// ("12x" leaves 12), so callers read it only after true.
bool parseInt64(const std::string& s, int64_t& out) {
    if (s.empty()) return false;
    const char* b = s.data();
    const char* e = b + s.size();
    if (*b == '+') ++b;
    auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e && b != e;
}

// The unsigned twin of `parseInt64`. Any leading '-' is refused, even in "-0", so a negative
// number can never wrap round to a huge one.
bool parseUint64(const std::string& s, uint64_t& out) {
    if (s.empty() || s[0] == '-') return false;
    const char* b = s.data();
    const char* e = b + s.size();
    if (*b == '+') ++b;
    auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e && b != e;
}

/// True when `s` is digits alone (after an optional '+'): a whole number, whatever its size.
bool isWholeNumber(const std::string& s) {
    // The search starts after the sign, and `i < s.size()` turns away both "" and a lone "+", in
    // which no wrong character would be found. `applyNumber` uses the answer to tell a seed that
    // is too large from one that is no number.
    std::size_t i = !s.empty() && s[0] == '+' ? 1 : 0;
    return i < s.size() && s.find_first_not_of("0123456789", i) == std::string::npos;
}

// The '+' is skipped as in the integer parsers, and `b != e` refuses a lone "+". The `isfinite`
// test comes last so that callers need only compare ranges: no infinity or NaN gets past it.
bool parseFiniteDouble(const std::string& s, double& out) {
    if (s.empty()) return false;
    const char* b = s.data();
    const char* e = b + s.size();
    if (*b == '+') ++b;
    return b != e && parseDouble(std::string_view(b, std::size_t(e - b)), out) && std::isfinite(out);
}

// The configured default wins when it is a folder, then `assets` next to the executable. The
// result need not exist: when neither is there, a name still comes back for the caller to report.
std::string chooseAssets(const CommandLineContext& ctx) {
    std::error_code ec;
    fs::path beside;
    if (!ctx.executablePath.empty()) beside = fs::path(ctx.executablePath).parent_path() / "assets";
    // The `error_code` form does not throw: a path that cannot be examined simply counts as no
    // folder, and the search goes on.
    if (!ctx.defaultAssets.empty() && fs::is_directory(ctx.defaultAssets, ec)) return ctx.defaultAssets;
    if (!beside.empty() && fs::is_directory(beside, ec)) return beside.string();
    // Neither exists: name the one a developer would look for first in the start-up error.
    if (!ctx.defaultAssets.empty()) return ctx.defaultAssets;
    // With no default and no executable path known, this is relative to the working directory.
    return beside.empty() ? std::string("assets") : beside.string();
}

// Largest width or height `--window` accepts, the limit itself included. It also keeps the
// narrowing from 64 bits to int in `applyNumber` lossless.
constexpr int kMaxWindowSide = 16384;

}  // namespace

/// The design's shape as a ratio of whole numbers ("2:3" for a design of 640 x 960).
static std::string designShape() {
    // Adding 0.5 before the cast rounds to the nearest whole number, where a bare cast would turn
    // 639.9 into 639 and spoil the ratio. For 640 x 960 the common divisor is 320, which leaves 2
    // and 3.
    int w = int(gameInfo().designSize.width + 0.5f), h = int(gameInfo().designSize.height + 0.5f);
    int g = std::gcd(w, h);
    // `gcd` gives 0 only when both sides are 0; without this the divisions below would divide by
    // zero.
    if (g <= 0) return "the design's shape";
    return std::to_string(w / g) + ":" + std::to_string(h / g);
}

bool isHttpUrl(const std::string& s) {
    auto starts = [&](const char* p) { return s.rfind(p, 0) == 0 && s.size() > std::char_traits<char>::length(p); };
    return starts("http://") || starts("https://");
}

// The order is XDG_DATA_HOME, HOME, the user's entry in the password database, then a folder under
// the working directory. `getenvFn` lets a caller supply the environment; an empty function means
// the process's own. The folder is only named here, not created.
std::string defaultDataDir(const std::function<std::optional<std::string>(const std::string&)>& getenvFn) {
    auto get = getenvFn ? getenvFn : systemGetenv;
    // XDG: a relative XDG_DATA_HOME is invalid and must be ignored.
    if (auto xdg = get("XDG_DATA_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/')
        return (fs::path(*xdg) / gameInfo().name).string();
    std::string home;
    // An empty HOME counts as unset; otherwise the result would be a relative ".local/share" path
    // under the working directory.
    if (auto h = get("HOME"); h && !h->empty()) {
        home = *h;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    }
    if (home.empty()) return gameInfo().name + "-data";
    return (fs::path(home) / ".local" / "share" / gameInfo().name).string();
}

// --- usage --------------------------------------------------------------------------------------

std::string usage(const std::vector<GameOption>& gameOptions) {
    // Help texts start at column 24. A shorter left side is padded to it ("  --headless" is 12
    // characters and gets 12 spaces), and one of 24 or more gets two spaces instead, so it never
    // runs into its help. An empty left side gives a continuation line under the previous text.
    auto line = [](std::string left, const std::string& help) {
        left = "  " + left;
        if (left.size() < 24)
            left.resize(24, ' ');
        else
            left += "  ";
        return left + help + "\n";
    };
    std::string gameForms;
    for (const GameOption& g : gameOptions) gameForms += " [" + g.name + " " + g.valueName + "]";
    const std::string& name = gameInfo().name;
    // As wide as "usage: ", the name and one space together, so that continuation lines begin
    // under the first option: 12 spaces for a name of four letters.
    std::string indent(std::string("usage: ").size() + name.size() + 1, ' ');
    std::string u =
        "usage: " + name + " [--headless] [--script FILE] [--trace FILE|-] [--scene NAME] [--data-dir DIR]\n";
    u += indent + "[--assets DIR] [--seconds S | --frames N] [--fast] [--window WxH]\n";
    u += indent + "[--settings FILE] [--demo] [--monkey N --seed S] [--stats] [--list-scenes]\n";
    u += indent + "[-h|--help]\n";
    // Each entry in `gameForms` brings its own leading space, so one space is taken off the indent
    // to keep the column.
    if (!gameForms.empty()) u += indent.substr(1) + gameForms + "\n";
    u += "\n";
    u += line("--headless", "no window and no audio device (frames still render offscreen)");
    u += line("--script FILE", "run a QA script (docs/qa.md); its end stops the run");
    u += line("--trace FILE|-", "write the JSON-lines trace to FILE, or to stdout with -");
    u += line("--scene NAME", "run that screen first instead of the normal launch (see --list-scenes)");
    u += line("--data-dir DIR", "writable folder: settings, photo, downloads. Default: $XDG_DATA_HOME/" + name);
    u += line("", "(else ~/.local/share/" + name + "); a run with --script, --monkey or --headless");
    u += line("", "--demo uses a fresh temporary folder, removed at the end");
    u += line("--assets DIR", "asset root (default: the build's assets folder)");
    u += line("--seconds S", "stop after S seconds of game time");
    u += line("--frames N", "stop after N frames");
    u += line("--fast", "do not sleep between frames (implied headless with a script, demo or monkey;");
    u += line("", "headless: draw only frames a capture reads)");
    u += line("--window WxH", "window size in pixels (default: fits the screen at " + designShape() + ")");
    u += line("--settings FILE", "write typed values into the settings store before launch");
    for (const GameOption& g : gameOptions) u += line(g.name + " " + g.valueName, g.help);
    u += line("--demo", "play the game by itself (the shipped demo script)");
    u += line("--monkey N --seed S", "N random touches, drags and back keys from seed S");
    u += line("--stats", "frame times, worst frames, peak memory and texture bytes on stderr at the end");
    u += line("--list-scenes", "the game's screen names, one a line");
    u += line("-h, --help", "this text");
    u += "\n"
         "Exit status: 0 normal end (also the window closed, the game's exit); 1 failure at start\n"
         "(missing assets, data folder unusable or in use, no display); 2 bad command line, script\n"
         "or settings file; 3 a script line failed; 128+N ended by signal N.\n";
    return u;
}

// --- parsing the command line -------------------------------------------------------------------

namespace {

// Options that take a value; the rest are flags.
const char* const kValued[] = {"--script", "--trace",  "--scene",    "--data-dir", "--assets", "--seconds",
                               "--frames", "--window", "--settings", "--monkey",   "--seed"};
// A name added here also needs its arm in `applyOption`. Without one it passes `readOption`, falls
// through to `applyNumber`, matches nothing there and is accepted without effect.
const char* const kFlags[] = {"--headless", "--fast", "--demo", "--stats", "--help", "--list-scenes"};

// The pointer leads into `context.gameOptions`, so it holds only while that vector lives
// unchanged.
const GameOption* findGameOption(const CommandLineContext& context, const std::string& name) {
    for (const GameOption& g : context.gameOptions)
        if (name == g.name) return &g;
    return nullptr;
}

bool isFlag(const std::string& name) {
    for (const char* f : kFlags)
        if (name == f) return true;
    return false;
}

bool isValued(const std::string& name, const CommandLineContext& context) {
    for (const char* v : kValued)
        if (name == v) return true;
    return findGameOption(context, name) != nullptr;
}

/// The option at args[i] and its value, from "--name=value" or from the next argument (which `i`
/// then moves past). An error text when the word is no option, or a value is missing or extra.
std::string readOption(const std::vector<std::string>& args, std::size_t& i, const CommandLineContext& context,
                       std::string& name, std::optional<std::string>& value) {
    // `-h` is the one short form. Turning it into `--help` at once means the later steps know a
    // single name, and `-h --help` is caught as given twice.
    name = args[i] == "-h" ? std::string("--help") : args[i];
    value.reset();
    if (name.rfind("--", 0) != 0) return "unexpected argument '" + printable(name) + "' (options start with --)";
    // Only the first '=' splits, so `--trace=a=b` has the value "a=b". `--scene=` yields an empty
    // value, not a missing one, and it is `applyName` that refuses it.
    if (auto eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name = name.substr(0, eq);
    }
    if (isFlag(name)) return value ? name + " takes no value" : "";
    if (!isValued(name, context)) return "unknown option " + printable(name);
    // The value came with '=', so `i` stays where it is and the next argument is read as an option
    // of its own.
    if (value) return "";
    if (i + 1 >= args.size()) return name + " needs a value";
    // An option is not taken for a value: `--scene --frames 2` lacks the scene.
    if (args[i + 1].rfind("--", 0) == 0 && args[i + 1].size() > 2)
        return name + " needs a value (" + printable(args[i + 1]) + " is an option)";
    // Moves the loop index of `parseCommandLine` onto the value, so its own `++i` goes on to the
    // next option. A lone "-" gets this far, which is how `--trace -` works; a value that starts
    // with "--" has to be written with '='.
    value = args[++i];
    return "";
}

/// --script, --settings, --data-dir, --assets, --trace, --scene: a name that must not be empty.
std::string applyName(const std::string& name, const std::string& v, Options& o) {
    if (v.empty()) return name + " needs a non-empty value";
    // The last arm takes every remaining name as `--scene`. A name added to the list in
    // `applyOption` needs an arm here too, or its value lands in `o.scene`.
    std::string* field = name == "--script"     ? &o.script
                         : name == "--settings" ? &o.settings
                         : name == "--data-dir" ? &o.dataDir
                         : name == "--assets"   ? &o.assets
                         : name == "--trace"    ? &o.trace
                                                : &o.scene;
    *field = v;
    return "";
}

/// --seconds, --frames, --window, --monkey, --seed.
std::string applyNumber(const std::string& name, const std::string& v, Options& o, bool& seedGiven) {
    if (name == "--seconds") {
        double s = 0;
        if (!parseFiniteDouble(v, s) || s <= 0)
            return "--seconds: '" + printable(v) + "' is not a positive number of seconds";
        o.seconds = s;
    } else if (name == "--frames") {
        uint64_t n = 0;
        if (!parseUint64(v, n) || n == 0) return "--frames: '" + printable(v) + "' is not a positive whole number";
        o.frames = n;
    } else if (name == "--window") {
        // Splits at the first 'x': "320x480" gives "320" and "480". In "320x480x2" the second half
        // is "480x2", which `parseInt64` refuses, and a missing side is an empty string, refused
        // as well.
        auto x = v.find('x');
        int64_t w = 0, h = 0;
        if (x == std::string::npos || !parseInt64(v.substr(0, x), w) || !parseInt64(v.substr(x + 1), h) || w <= 0 ||
            h <= 0)
            return "--window: '" + printable(v) + "' is not WIDTHxHEIGHT in pixels (such as 320x480)";
        // Checked while the sides are still 64 bits wide, before the casts to int. `v` is printed
        // without `printable` because both halves have parsed as numbers, so it holds only digits,
        // signs and the 'x'.
        if (w > kMaxWindowSide || h > kMaxWindowSide)
            return "--window: '" + v + "' is too large (at most " + std::to_string(kMaxWindowSide) + "x" +
                   std::to_string(kMaxWindowSide) + ")";
        o.windowWidth = int(w);
        o.windowHeight = int(h);
    } else if (name == "--monkey") {
        int64_t n = 0;
        // Zero is allowed and still counts as a monkey run, since `checkTogether` asks whether the
        // option is present, not how large it is. The upper limit keeps the cast to int below
        // lossless.
        if (!parseInt64(v, n) || n < 0 || n > 100000000)
            return "--monkey: '" + printable(v) + "' is not a number of actions (0 or more)";
        o.monkey = int(n);
    } else if (name == "--seed") {
        uint64_t s = 0;
        if (!parseUint64(v, s))
            return "--seed: '" + printable(v) + "' " +
                   (isWholeNumber(v) ? "is too large (at most 18446744073709551615)"
                                     : "is not a whole number (0 or more)");
        o.monkeySeed = s;
        // Recorded apart from the value because 0 is a valid seed, so the number alone cannot show
        // that `--seed` was given.
        seedGiven = true;
    }
    return "";
}

/// What one option says, into `o`; an error text when its value is refused.
std::string applyOption(const std::string& name, const std::string& v, const CommandLineContext& context, Options& o,
                        bool& seedGiven) {
    bool* flag = name == "--headless"      ? &o.headless
                 : name == "--fast"        ? &o.fast
                 : name == "--demo"        ? &o.demo
                 : name == "--stats"       ? &o.stats
                 : name == "--help"        ? &o.help
                 : name == "--list-scenes" ? &o.listScenes
                                           : nullptr;
    if (flag) {
        *flag = true;
        return "";
    }
    // A game's option is only checked here: nothing of it is stored in `o`. `accept` supplies the
    // end of the error sentence in `why`, and an option without `accept` takes any value. This
    // lookup comes before the built-in valued options, so a game option must not reuse one of
    // their names.
    if (const GameOption* g = findGameOption(context, name)) {
        std::string why;
        if (g->accept && !g->accept(v, why)) return name + ": '" + printable(v) + "' " + why;
        return "";
    }
    if (name == "--script" || name == "--settings" || name == "--data-dir" || name == "--assets" || name == "--trace" ||
        name == "--scene")
        return applyName(name, v, o);
    return applyNumber(name, v, o, seedGiven);
}

/// The rules between options; a headless run that drives itself is fast.
std::string checkTogether(Options& o, bool seedGiven) {
    // These rules wait until all arguments are read because options may come in any order: `--seed
    // 7 --monkey 100` is as good as the reverse.
    if (o.seconds && o.frames) return "--seconds and --frames exclude each other: give one";
    if (o.monkey && !seedGiven) return "--monkey needs --seed S (runs are repeatable)";
    if (seedGiven && !o.monkey) return "--seed is only for --monkey";
    // Counts the ways a run can drive itself; at most one may be chosen. `--monkey 0` counts as
    // well.
    int drivers = int(!o.script.empty()) + int(o.demo) + int(o.monkey.has_value());
    if (drivers > 1) return "--script, --demo and --monkey exclude each other: give one";
    // Needs both conditions: `--demo` in a window keeps its normal pace unless `--fast` is given.
    if (o.headless && drivers > 0) o.fast = true;
    return "";
}

/// The data folder and the assets folder a run gets when it names none.
void chooseFolders(Options& o, const CommandLineContext& context) {
    // Runs that drive themselves get a data folder of their own, so that what a window session
    // stored (a muted sound, a level) never changes their trace.
    bool selfDriven = !o.script.empty() || o.monkey.has_value() || (o.headless && o.demo);
    // A `--demo` in a window is not self-driven in this sense and goes to the branch below, the
    // player's own folder. When `--data-dir` is given neither branch runs, so neither mark is set
    // here.
    if (o.dataDir.empty() && selfDriven)
        o.freshDataDir = true;
    else if (o.dataDir.empty()) {
        o.dataDir = defaultDataDir(context.getenv);
        o.playersDataDir = true;
    }
    if (o.assets.empty()) o.assets = chooseAssets(context);
}

}  // namespace

// `args` must not contain the program's name, as the loop starts at index 0 and would refuse it as
// an unexpected argument. Each round reads one option, checks that it is new and applies it. The
// first error ends the parse, and `r.options` may then be partly filled, so it counts only when
// `ok` is true.
ParseResult parseCommandLine(const std::vector<std::string>& args, const CommandLineContext& context) {
    ParseResult r;
    auto fail = [&r](std::string why) {
        r.ok = false;
        r.error = std::move(why);
        return r;
    };
    std::set<std::string> seen;
    bool seedGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name;
        std::optional<std::string> value;
        if (std::string why = readOption(args, i, context, name, value); !why.empty()) return fail(why);
        // Names are compared after `readOption` has normalised them, so `--frames=2 --frames 3` is
        // caught although the spellings differ.
        if (!seen.insert(name).second) return fail(name + " given twice");
        if (std::string why = applyOption(name, value.value_or(""), context, r.options, seedGiven); !why.empty())
            return fail(why);
    }
    if (std::string why = checkTogether(r.options, seedGiven); !why.empty()) return fail(why);
    // Comes last because the choice depends on the finished set of options: `--script` may stand
    // after everything else and still decides which data folder the run gets.
    chooseFolders(r.options, context);
    r.ok = true;
    return r;
}

const Options& options() { return current(); }
// Overwrites the shared object in place. Until the first call `options()` returns
// default-constructed values.
void setOptions(const Options& o) { current() = o; }

// --- settings file ------------------------------------------------------------------------------

SettingsParseResult parseSettings(const std::string& text) {
    // Each line reads TYPE KEY VALUE. The first bad line ends the parse with no lines at all, so a
    // caller never gets half a file. An empty text is valid and gives an empty list.
    SettingsParseResult r;
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t pos = 0;
    int lineNo = 0;
    // A byte-order mark, as some editors write at the start of a UTF-8 file.
    if (text.rfind("\xef\xbb\xbf", 0) == 0) pos = 3;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        // A last line without a newline sets `pos` to the end and stops the loop; a newline at the
        // very end adds no further empty line.
        pos = nl == std::string::npos ? text.size() : nl + 1;
        // Counted before blank lines and comments are skipped, so that the number in an error
        // matches what an editor shows.
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto fail = [&](const std::string& why) {
            r.ok = false;
            r.lines.clear();
            r.error = "settings:" + std::to_string(lineNo) + ": " + why;
            return r;
        };

        // The cursor that `skipBlanks` and `word` both move along the line. At the end of the line
        // `word` returns an empty string, which is how a missing key or value shows up below.
        std::size_t i = 0;
        auto skipBlanks = [&] {
            while (i < line.size() && isBlank(line[i])) ++i;
        };
        auto word = [&] {
            std::size_t s = i;
            while (i < line.size() && !isBlank(line[i])) ++i;
            return line.substr(s, i - s);
        };
        skipBlanks();
        // '#' starts a comment only as the first character that is not blank. Later in the line it
        // is ordinary text: `string k a#b` stores "a#b", while `int k 5 # five` fails for the text
        // after its value.
        if (i == line.size() || line[i] == '#') continue;
        if (line.find('\0') != std::string::npos) return fail("a NUL byte in the line (not a text file?)");

        std::string type = word();
        skipBlanks();
        std::string key = word();
        if (type != "bool" && type != "int" && type != "string")
            return fail("unknown type '" + printable(type) + "' (bool, int or string)");
        if (key.empty()) return fail(type + " needs a KEY");
        // A key is stored and traced as it is: it must be text.
        if (printable(key) != key) return fail(type + " '" + printable(key) + "': the key must be text");
        SettingLine s;
        s.key = key;
        s.line = lineNo;
        skipBlanks();
        if (type == "string") {
            s.type = SettingLine::Type::String;
            // Takes the rest of the line as it stands: blanks inside and at the end are kept,
            // those before the value are already skipped, and quotes are ordinary characters.
            // Nothing after the key gives an empty string, which is allowed here, unlike for bool
            // and int.
            s.stringValue = line.substr(i);
        } else {
            std::string value = word();
            // Steps over blanks after the value, so that trailing spaces pass and only real text
            // trips the `i != line.size()` test.
            skipBlanks();
            if (value.empty()) return fail(type + " " + printable(key) + " needs a value");
            if (i != line.size()) return fail("unexpected text after the value: '" + printable(line.substr(i)) + "'");
            if (type == "bool") {
                s.type = SettingLine::Type::Bool;
                if (value == "true")
                    s.boolValue = true;
                else if (value == "false")
                    s.boolValue = false;
                else
                    return fail("bool " + printable(key) + ": '" + printable(value) + "' is not true or false");
            } else {
                s.type = SettingLine::Type::Int;
                int64_t n = 0;
                // Parsed in 64 bits first, so 2147483648 is seen as out of range and refused
                // instead of wrapping to a negative int.
                if (!parseInt64(value, n) || n < INT32_MIN || n > INT32_MAX)
                    return fail("int " + printable(key) + ": '" + printable(value) +
                                "' is not a whole number in the int range");
                s.intValue = int(n);
            }
        }
        // Lines stay in file order and a repeated key is kept each time; nothing is merged here.
        r.lines.push_back(std::move(s));
    }
    r.ok = true;
    return r;
}

}  // namespace engine::qa
