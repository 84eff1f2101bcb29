// The binary's main runner: everything between the process's argv and the platform run loop.
//
// runMain is a list of steps, each of which may end the run with its exit status: the command
// line; --help / --list-scenes; the process (sample screens, signals, absolute paths); the trace;
// the driver (script, demo script or monkey); the settings file; the assets folder; --scene; the
// data folder (made and locked); the services (files, user agent, settings written); the host
// bridge and the host's start-up call; then play: the runner with the driver in its per-frame
// hook. Everything that can be refused is checked before anything is written. Every way out
// traces `app` exit once and closes the trace.
//
// Sections: helpers (messages, paths, the fresh data folder, the data folder's lock) - the steps
// of a run, in order - runMain.
#include <engine/backend/sdl/Runner.h>
#include <engine/base/GameInfo.h>
#include <engine/base/Log.h>
#include <engine/base/Trace.h>
#include <engine/events/InputRouter.h>
#include <engine/platform/Application.h>
#include <engine/platform/Capture.h>
#include <engine/platform/Downloader.h>
#include <engine/platform/FileUtils.h>
#include <engine/platform/HostBridge.h>
#include <engine/platform/HttpClient.h>
#include <engine/platform/SettingsStore.h>
#include <engine/qa/CommandLine.h>
#include <engine/qa/Main.h>
#include <engine/qa/SceneRegistry.h>
#include <engine/qa/ScriptDriver.h>
#include <engine/qa/TextFile.h>
#include <engine/qa/TouchMarks.h>
#include <engine/scene/Director.h>
#include <engine/scene/DrawList.h>

#include "platform/PartialFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace fs = std::filesystem;

namespace engine::qa {

namespace {

// --- helpers ------------------------------------------------------------------------------------

/// A line on stderr after the program's name ("<game>: ...").
__attribute__((format(printf, 1, 2))) void complain(const char* format, ...) {
    std::fprintf(stderr, "%s: ", gameInfo().name.c_str());
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

constexpr int kExitOk = 0;
constexpr int kExitStartFailed = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitScriptFailed = 3;

std::string executablePath(const char* argv0) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && !self.empty()) return self.string();
    return argv0 ? std::string(argv0) : std::string();
}

/// `p` made absolute from the current folder and normalised (`p` itself when that fails).
std::string absoluteFromHere(const std::string& p) {
    std::error_code ec;
    fs::path a = fs::absolute(p, ec);
    return ec ? p : a.lexically_normal().string();
}

/// The --trace destination named anywhere on a command line that did not parse ("" when none).
std::string traceNamedIn(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A value that looks like an option is the fault itself, not a file to create.
        if (args[i] == "--trace" && i + 1 < args.size()) return args[i + 1].rfind("--", 0) == 0 ? "" : args[i + 1];
        if (args[i].rfind("--trace=", 0) == 0) return args[i].substr(8);
    }
    return {};
}

/// A fresh folder under $TMPDIR (else /tmp) for one run's data, removed when the run ends.
class FreshDataDir {
public:
    bool make(std::string& why) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/" + gameInfo().name + "-run-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data())) {
            why = pattern + ": " + std::strerror(errno);
            return false;
        }
        path_ = buf.data();
        return true;
    }
    void remove() {
        if (path_.empty()) return;
        std::error_code ec;
        fs::remove_all(path_, ec);
        path_.clear();
    }
    ~FreshDataDir() { remove(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

FreshDataDir& freshDataDir() {
    static FreshDataDir d;
    return d;
}

/// Ends a run that the Runner did not end: traces the exit (opening the trace if it was named but
/// not opened yet) and closes the trace.
int finishWithoutRunner(int code, const std::string& tracePath) {
    freshDataDir().remove();
    if (!Trace::enabled() && !tracePath.empty()) Trace::open(tracePath);
    Trace::event("app").str("op", "exit").integer("code", code);
    code = Trace::closeForExit(code);
    std::fflush(nullptr);
    return code;
}

/// Makes `dir` (and its parents) and checks it can be written; false with the reason.
bool prepareDataDir(const std::string& dir, std::string& why) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        why = ec.message();
        return false;
    }
    if (!fs::is_directory(dir, ec)) {
        why = "it is not a folder";
        return false;
    }
    if (::access(dir.c_str(), W_OK) != 0) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

/// `<game>.lock` in the data folder, locked for as long as the process runs, so two runs never
/// share one settings store. The lock goes with the process however it ends (kill -9 included);
/// the file stays, holding the pid of the run that last held it.
class DataDirLock {
public:
    enum class Result { Held, InUse, Failed };
    Result acquire(const std::string& dir, std::string& why) {
        std::string path = (fs::path(dir) / (gameInfo().name + ".lock")).string();
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            why = path + ": " + std::strerror(errno);
            return Result::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int err = errno;
            if (err == EWOULDBLOCK) {
                char buf[32] = {};
                ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
                std::string pid = n > 0 ? std::string(buf, std::size_t(n)) : "";
                pid.erase(std::remove_if(pid.begin(), pid.end(), [](char c) { return c < '0' || c > '9'; }), pid.end());
                why = "another " + gameInfo().name + (pid.empty() ? "" : " (pid " + pid + ")");
            } else {
                why = path + ": " + std::strerror(err);
            }
            ::close(fd);
            return err == EWOULDBLOCK ? Result::InUse : Result::Failed;
        }
        std::string pid = std::to_string(::getpid()) + "\n";
        // The pid only helps the message above: the lock holds without it.
        [[maybe_unused]] bool wrote =
            ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) == ssize_t(pid.size());
        fd_ = fd;
        return Result::Held;
    }

private:
    int fd_ = -1;  // kept open until the process ends
};

void writeSettings(const std::vector<SettingLine>& lines, SettingsStore& store) {
    for (const SettingLine& s : lines) {
        switch (s.type) {
            case SettingLine::Type::Bool:
                store.setBool(s.key, s.boolValue);
                break;
            case SettingLine::Type::Int:
                store.setInt(s.key, s.intValue);
                break;
            case SettingLine::Type::String:
                store.setString(s.key, s.stringValue);
                break;
        }
    }
}

// --- the steps of a run, in order ---------------------------------------------------------------

/// What the steps of a run build up, from the command line to the running game.
struct Launch {
    explicit Launch(const MainHooks& h) : hooks(h) {}
    const MainHooks& hooks;
    std::vector<std::string> args;  // without the program name
    std::string executable;
    Options opts;
    std::unique_ptr<FrameDriver> driver;  // a script, the demo or the monkey; null for play
    ScriptDriver* script = nullptr;       // the driver, when it is a script or the demo
    Monkey* monkey = nullptr;             // the driver, when it is the monkey
    std::vector<SettingLine> settings;    // from --settings
    Application* app = nullptr;           // made by the host's start-up call
};

/// A step's verdict: the exit status when the run ends there, nothing when it goes on.
using Outcome = std::optional<int>;
constexpr Outcome kGoOn = std::nullopt;

Outcome readCommandLine(Launch& run) {
    CommandLineContext ctx;
    ctx.defaultAssets = run.hooks.defaultAssets;
    ctx.executablePath = run.executable;
    ctx.gameOptions = run.hooks.options;
    ParseResult parsed = parseCommandLine(run.args, ctx);
    if (!parsed.ok) {
        complain("%s\n(%s --help lists the options)\n", parsed.error.c_str(), gameInfo().name.c_str());
        return finishWithoutRunner(kExitBadInput,
                                   parsed.options.trace.empty() ? traceNamedIn(run.args) : parsed.options.trace);
    }
    run.opts = parsed.options;
    return kGoOn;
}

/// --help and --list-scenes answer and end the run.
Outcome answerQuestions(Launch& run) {
    if (run.opts.help) {
        std::fputs(usage(run.hooks.options).c_str(), stdout);
        return kExitOk;
    }
    // The game's screens are registered by now; the engine's samples come after, so the list
    // holds the game's alone.
    if (run.opts.listScenes) {
        for (const std::string& n : SceneRegistry::names()) std::printf("%s\n", n.c_str());
        return kExitOk;
    }
    return kGoOn;
}

Outcome prepareProcess(Launch& run) {
    if (!SceneRegistry::has("Sample")) registerSampleScenes();  // the engine's own test screens stay reachable
    catchInterrupts();
    run.opts.assets = absoluteFromHere(run.opts.assets);
    if (!run.opts.dataDir.empty()) run.opts.dataDir = absoluteFromHere(run.opts.dataDir);
    return kGoOn;
}

Outcome openTrace(Launch& run) {
    if (!run.opts.trace.empty() && !Trace::open(run.opts.trace)) {
        complain("--trace: cannot write %s: %s\n", run.opts.trace.c_str(), std::strerror(errno));
        return kExitStartFailed;
    }
    return kGoOn;
}

/// A script's (or the demo's) `capture` lines: the frame is read now and written on a worker, so
/// the run does not wait for the encoding. A demo watched in a window leaves the player's folder
/// alone.
void routeScriptCaptures(ScriptDriver& script, bool keepShots) {
    script.setCapture(
        [keepShots](const std::string& absolutePath, std::string& why, ScriptDriver::CaptureFailedFn failedLater) {
            if (!keepShots) return true;
            auto late = [absolutePath, failedLater = std::move(failedLater)](const std::string& why) {
                failedLater("the frame could not be written to " + absolutePath + ": " + why);
            };
            if (captureFrameLater(absolutePath, late)) return true;
            why = "the frame could not be written to " + absolutePath;
            return false;
        });
}

/// The driver: a script, the shipped demo script, or the monkey.
Outcome loadDriver(Launch& run) {
    const Options& opts = run.opts;
    if (!opts.script.empty() || opts.demo) {
        std::string path = opts.demo ? (fs::path(opts.assets) / run.hooks.demoScript).string() : opts.script;
        if (opts.demo && !fs::is_regular_file(path)) {
            complain("--demo: missing %s\n", path.c_str());
            return finishWithoutRunner(kExitStartFailed, opts.trace);
        }
        std::string error;
        std::optional<ScriptDriver> loaded = ScriptDriver::load(path, error, &SceneRegistry::has);
        if (!loaded) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return finishWithoutRunner(kExitBadInput, opts.trace);
        }
        routeScriptCaptures(*loaded, !(opts.demo && opts.playersDataDir));
        auto owned = std::make_unique<ScriptDriver>(std::move(*loaded));
        run.script = owned.get();
        run.driver = std::move(owned);
    } else if (opts.monkey) {
        auto owned = std::make_unique<Monkey>(*opts.monkey, opts.monkeySeed);
        run.monkey = owned.get();
        run.driver = std::move(owned);
    }
    return kGoOn;
}

Outcome readSettingsFile(Launch& run) {
    const Options& opts = run.opts;
    if (opts.settings.empty()) return kGoOn;
    std::string text, why;
    if (!readTextFile(opts.settings, text, why)) {
        std::fprintf(stderr, "settings: cannot read %s: %s\n", opts.settings.c_str(), why.c_str());
        return finishWithoutRunner(kExitBadInput, opts.trace);
    }
    SettingsParseResult r = parseSettings(text);
    if (!r.ok) {
        std::fprintf(stderr, "%s (%s)\n", r.error.c_str(), opts.settings.c_str());
        return finishWithoutRunner(kExitBadInput, opts.trace);
    }
    run.settings = std::move(r.lines);
    return kGoOn;
}

/// The assets folder exists, can be read and holds at least one of the game's folders (each one
/// there readable).
Outcome checkAssets(Launch& run) {
    const Options& opts = run.opts;
    // A folder that cannot be read says so, not that it is missing or holds nothing.
    auto unreadable = [&opts](const std::string& path, int err) {
        complain("cannot read %s: %s (give --assets DIR)\n", path.c_str(), std::strerror(err));
        return finishWithoutRunner(kExitStartFailed, opts.trace);
    };
    // A folder, true or false, or the reason it cannot be told (0 when it can).
    auto isFolder = [](const std::string& path, int& err) {
        std::error_code ec;
        bool yes = fs::is_directory(path, ec);
        err = ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory ? ec.value() : 0;
        if (yes && ::access(path.c_str(), R_OK | X_OK) != 0) err = errno;
        return yes;
    };
    int err = 0;
    if (!isFolder(opts.assets, err) && !err) {
        complain("the assets folder %s does not exist (give --assets DIR)\n", opts.assets.c_str());
        return finishWithoutRunner(kExitStartFailed, opts.trace);
    }
    if (err) return unreadable(opts.assets, err);
    if (run.hooks.assetFolders.empty()) return kGoOn;
    bool any = false;
    std::string names;
    for (const std::string& folder : run.hooks.assetFolders) {
        const std::string path = (fs::path(opts.assets) / folder).string();
        bool found = isFolder(path, err);
        if (err) return unreadable(path, err);
        any = any || found;
        names += (names.empty() ? "" : ", ") + folder;
    }
    if (any) return kGoOn;
    complain(
        "the assets folder %s holds none of the game's folders (%s): it is not the "
        "game's built assets (give --assets DIR)\n",
        opts.assets.c_str(), names.c_str());
    return finishWithoutRunner(kExitStartFailed, opts.trace);
}

Outcome checkScene(Launch& run) {
    const Options& opts = run.opts;
    if (opts.scene.empty() || SceneRegistry::has(opts.scene)) return kGoOn;
    std::string known;
    for (const std::string& n : SceneRegistry::names()) known += (known.empty() ? "" : ", ") + n;
    complain("--scene: no screen is named %s (known: %s)\n", printable(opts.scene).c_str(),
             known.empty() ? "none" : known.c_str());
    return finishWithoutRunner(kExitBadInput, opts.trace);
}

/// The data folder: the one given or the user's, or a fresh one for a run that drives itself;
/// made, checked and locked for this run.
Outcome prepareDataFolder(Launch& run) {
    Options& opts = run.opts;
    std::string why;
    if (opts.freshDataDir) {
        if (!freshDataDir().make(why)) {
            complain("cannot make a temporary data folder %s (give --data-dir DIR)\n", why.c_str());
            return finishWithoutRunner(kExitStartFailed, opts.trace);
        }
        opts.dataDir = freshDataDir().path();
        // exitProcess ends the process without unwinding: the folder goes first.
        atProcessExit([] { freshDataDir().remove(); });
    }
    if (!prepareDataDir(opts.dataDir, why)) {
        complain("cannot use the data folder %s: %s (give another with --data-dir DIR)\n", opts.dataDir.c_str(),
                 why.c_str());
        return finishWithoutRunner(kExitStartFailed, opts.trace);
    }
    static DataDirLock lock;
    switch (lock.acquire(opts.dataDir, why)) {
        case DataDirLock::Result::Held:
            // Files a killed run was writing (downloads, captures): this run is the folder's only one.
            detail::removeStalePartialFiles(opts.dataDir);
            return kGoOn;
        case DataDirLock::Result::InUse:
            complain("the data folder %s is in use by %s (give another with --data-dir DIR)\n", opts.dataDir.c_str(),
                     why.c_str());
            return finishWithoutRunner(kExitStartFailed, opts.trace);
        case DataDirLock::Result::Failed:
            break;
    }
    complain("cannot lock the data folder: %s (give another with --data-dir DIR)\n", why.c_str());
    return finishWithoutRunner(kExitStartFailed, opts.trace);
}

/// Files (asset root, writable folder), the HTTP user agent and the --settings values.
Outcome setUpServices(Launch& run) {
    const Options& opts = run.opts;
    setOptions(opts);
    FileUtils* files = FileUtils::getInstance();
    files->setAssetRoot(opts.assets);
    files->setWritablePath(opts.dataDir);
    // A script's dumps and captures with a relative name go to the data folder, not wherever the
    // run was started.
    if (run.script) run.script->setFileRoot(opts.dataDir);
    HttpClient::setUserAgent(run.hooks.userAgent);
    if (run.settings.empty()) return kGoOn;
    SettingsStore* store = SettingsStore::getInstance();
    if (!store->isOpen()) {
        complain("cannot open the settings store in %s\n", opts.dataDir.c_str());
        return finishWithoutRunner(kExitStartFailed, opts.trace);
    }
    writeSettings(run.settings, *store);
    return kGoOn;
}

/// The desktop host bridge and the host's start-up call, which makes the game's Application.
Outcome startGame(Launch& run) {
    HostBridge::setInstance(std::make_unique<DesktopHostBridge>());
    if (run.hooks.startupHook) run.hooks.startupHook();
    run.app = Application::getInstance();
    if (run.app) return kGoOn;
    complain("the start-up call made no application\n");
    return finishWithoutRunner(kExitStartFailed, run.opts.trace);
}

RunOptions runOptions(const Launch& run) {
    const Options& opts = run.opts;
    RunOptions ro;
    ro.headless = opts.headless;
    ro.fast = opts.fast;
    ro.stats = opts.stats;
    // A script's captures read the frame between frames, after it was presented.
    ro.keepLastFrame = !opts.script.empty() || opts.demo;
    ro.title = run.hooks.title;
    ro.refuseExit = run.monkey != nullptr;
    if (opts.windowWidth > 0) {
        ro.windowWidth = opts.windowWidth;
        ro.windowHeight = opts.windowHeight;
    }
    if (opts.frames) ro.maxFrames = long(*opts.frames);
    if (opts.seconds) ro.maxSeconds = *opts.seconds;
    return ro;
}

/// The runner's per-frame hook: one step of the driver (none before the first scene runs).
std::function<FrameHookResult()> driverHook(Launch& run) {
    if (!run.driver) return {};
    return [driver = run.driver.get()]() {
        // The first scene is run at the first frame's boundary: the driver starts after it.
        if (Director::getInstance()->getTotalFrames() == 0) return FrameHookResult::Continue;
        switch (driver->step()) {
            case DriverStatus::Running:
                return FrameHookResult::Continue;
            case DriverStatus::Finished:
                return FrameHookResult::Stop;  // its captures still being written are settled at the end
            case DriverStatus::Failed:
                break;
        }
        std::fprintf(stderr, "%s\n", driver->error().c_str());
        return FrameHookResult::Fail;
    };
}

/// The run's last word on its exit code, given once every capture is written and before the exit
/// is traced: a script capture whose file failed after the script's last step (the script's end,
/// a run cut short by --frames or --seconds, the game's own end) still fails the run.
std::function<int(int)> lateCaptureCheck(Launch& run) {
    if (!run.script) return {};
    return [script = run.script](int code) {
        std::string late = script->unreportedCaptureFailure();
        if (late.empty() || code != kExitOk) return code;
        std::fprintf(stderr, "%s\n", late.c_str());
        return kExitScriptFailed;
    };
}

/// Opens the window (or the offscreen surface), runs the game to its end and closes everything.
int play(Launch& run) {
    // In a window a scripted finger is drawn, so whoever watches the demo sees what it touches.
    if (!run.opts.headless && run.script) Director::getInstance()->setOverlay(drawTouchMarks);
    Runner runner;
    std::string why;
    if (!runner.init(runOptions(run), &why)) {
        complain("cannot open the %s: %s\n", run.opts.headless ? "offscreen surface" : "window", why.c_str());
        return finishWithoutRunner(kExitStartFailed, run.opts.trace);
    }
    int code = runner.run(*run.app, driverHook(run), lateCaptureCheck(run));
    // Downloads still running end here, with their partial files.
    Downloader::shutdownAll();
    if (int sig = interruptSignal()) complain("interrupted (%s)\n", signalName(sig).c_str());
    if (run.monkey) std::fprintf(stderr, "%s\n", run.monkey->summary().c_str());
    runner.shutdown();
    code = Trace::closeForExit(code);
    freshDataDir().remove();
    std::fflush(nullptr);
    return code;
}

}  // namespace

// --- runMain ------------------------------------------------------------------------------------

int runMain(int argc, char** argv, const MainHooks& hooks) {
    setGameInfo(hooks.game);
    Launch run(hooks);
    for (int i = 1; i < argc; ++i) run.args.emplace_back(argv[i]);
    run.executable = executablePath(argc > 0 ? argv[0] : nullptr);
    // Everything that can be refused is checked before anything is written.
    using Step = Outcome (*)(Launch&);
    for (Step step : {readCommandLine, answerQuestions, prepareProcess, openTrace, loadDriver, readSettingsFile,
                      checkAssets, checkScene, prepareDataFolder, setUpServices, startGame})
        if (Outcome end = step(run)) return *end;
    return play(run);
}

}  // namespace engine::qa
