// The binary's main runner: everything between the process's argv and the platform run loop.
//
// Order: command line; --help / --list-scenes; trace; script (or demo script) and settings file
// read and checked; assets folder checked; --scene checked; data folder made and locked; files (asset root,
// writable directory); settings written; host bridge; the host's start-up call; the runner with
// the QA driver in its per-frame hook. Everything that can be refused is checked before anything
// is written. Every way out traces `app` exit once and closes the trace.
#include <engine/backend/sdl/Renderer.h>
#include <engine/backend/sdl/Runner.h>
#include <engine/base/GameInfo.h>
#include <engine/base/Log.h>
#include <engine/base/Trace.h>
#include <engine/events/InputRouter.h>
#include <engine/platform/Application.h>
#include <engine/platform/Capture.h>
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
#include <memory>

namespace fs = std::filesystem;

namespace engine::qa {

namespace {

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

std::string absolute(const std::string& p) {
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
    Trace::close();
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

}  // namespace

int runMain(int argc, char** argv, const MainHooks& hooks) {
    setGameInfo(hooks.game);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    CommandLineContext ctx;
    ctx.defaultAssets = hooks.defaultAssets;
    ctx.executablePath = executablePath(argc > 0 ? argv[0] : nullptr);
    ctx.gameOptions = hooks.options;
    ParseResult parsed = parseCommandLine(args, ctx);
    if (!parsed.ok) {
        complain("%s\n(%s --help lists the options)\n", parsed.error.c_str(), gameInfo().name.c_str());
        return finishWithoutRunner(kExitBadInput,
                                   parsed.options.trace.empty() ? traceNamedIn(args) : parsed.options.trace);
    }
    Options opts = parsed.options;
    if (opts.help) {
        std::fputs(usage(hooks.options).c_str(), stdout);
        return kExitOk;
    }
    // The game's screens are registered by now; the engine's samples come after, so the list
    // holds the game's alone.
    if (opts.listScenes) {
        for (const std::string& n : SceneRegistry::names()) std::printf("%s\n", n.c_str());
        return kExitOk;
    }
    if (!SceneRegistry::has("Sample")) registerSampleScenes();  // the engine's own test screens stay reachable
    catchInterrupts();
    opts.assets = absolute(opts.assets);
    if (!opts.dataDir.empty()) opts.dataDir = absolute(opts.dataDir);

    if (!opts.trace.empty() && !Trace::open(opts.trace)) {
        complain("--trace: cannot write %s: %s\n", opts.trace.c_str(), std::strerror(errno));
        return kExitStartFailed;
    }
    const std::string& tracePath = opts.trace;

    // The driver: a script, the shipped demo script, or the monkey.
    std::unique_ptr<FrameDriver> driver;
    Monkey* monkey = nullptr;
    ScriptDriver* script = nullptr;
    if (!opts.script.empty() || opts.demo) {
        std::string path = opts.demo ? (fs::path(opts.assets) / hooks.demoScript).string() : opts.script;
        if (opts.demo && !fs::is_regular_file(path)) {
            complain("--demo: missing %s\n", path.c_str());
            return finishWithoutRunner(kExitStartFailed, tracePath);
        }
        std::string error;
        std::optional<ScriptDriver> loaded = ScriptDriver::load(path, error, &SceneRegistry::has);
        if (!loaded) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return finishWithoutRunner(kExitBadInput, tracePath);
        }
        bool keepShots = !(opts.demo && opts.playersDataDir);
        loaded->setCapture(
            [keepShots](const std::string& absolutePath, std::string& why, ScriptDriver::CaptureFailedFn failedLater) {
                if (!keepShots) return true;  // a demo watched in a window leaves the player's folder alone
                // The frame is read now and written on a worker: the run does not wait for the encoding.
                auto late = [absolutePath, failedLater = std::move(failedLater)](const std::string& why) {
                    failedLater("the frame could not be written to " + absolutePath + ": " + why);
                };
                if (captureFrameLater(absolutePath, late)) return true;
                why = "the frame could not be written to " + absolutePath;
                return false;
            });
        auto owned = std::make_unique<ScriptDriver>(std::move(*loaded));
        script = owned.get();
        driver = std::move(owned);
    } else if (opts.monkey) {
        auto owned = std::make_unique<Monkey>(*opts.monkey, opts.monkeySeed);
        monkey = owned.get();
        driver = std::move(owned);
    }

    std::vector<SettingLine> settings;
    if (!opts.settings.empty()) {
        std::string text, why;
        if (!readTextFile(opts.settings, text, why)) {
            std::fprintf(stderr, "settings: cannot read %s: %s\n", opts.settings.c_str(), why.c_str());
            return finishWithoutRunner(kExitBadInput, tracePath);
        }
        SettingsParseResult r = parseSettings(text);
        if (!r.ok) {
            std::fprintf(stderr, "%s (%s)\n", r.error.c_str(), opts.settings.c_str());
            return finishWithoutRunner(kExitBadInput, tracePath);
        }
        settings = std::move(r.lines);
    }

    std::error_code ec;
    if (!fs::is_directory(opts.assets, ec)) {
        complain("the assets folder %s does not exist (give --assets DIR)\n", opts.assets.c_str());
        return finishWithoutRunner(kExitStartFailed, tracePath);
    }
    if (!hooks.assetFolders.empty()) {
        bool any = false;
        std::string names;
        for (const std::string& folder : hooks.assetFolders) {
            any = any || fs::is_directory(fs::path(opts.assets) / folder, ec);
            names += (names.empty() ? "" : ", ") + folder;
        }
        if (!any) {
            complain(
                "the assets folder %s holds none of the game's folders (%s): it is not the "
                "game's built assets (give --assets DIR)\n",
                opts.assets.c_str(), names.c_str());
            return finishWithoutRunner(kExitStartFailed, tracePath);
        }
    }
    if (!opts.scene.empty() && !SceneRegistry::has(opts.scene)) {
        std::string known;
        for (const std::string& n : SceneRegistry::names()) known += (known.empty() ? "" : ", ") + n;
        complain("--scene: no screen is named %s (known: %s)\n", printable(opts.scene).c_str(),
                 known.empty() ? "none" : known.c_str());
        return finishWithoutRunner(kExitBadInput, tracePath);
    }

    // The data folder: the one given or the user's, or a fresh one for a run that drives itself.
    std::string why;
    if (opts.freshDataDir) {
        if (!freshDataDir().make(why)) {
            complain("cannot make a temporary data folder %s (give --data-dir DIR)\n", why.c_str());
            return finishWithoutRunner(kExitStartFailed, tracePath);
        }
        opts.dataDir = freshDataDir().path();
        // exitProcess ends the process without unwinding: the folder goes first.
        atProcessExit([] { freshDataDir().remove(); });
    }
    if (!prepareDataDir(opts.dataDir, why)) {
        complain("cannot use the data folder %s: %s (give another with --data-dir DIR)\n", opts.dataDir.c_str(),
                 why.c_str());
        return finishWithoutRunner(kExitStartFailed, tracePath);
    }
    static DataDirLock lock;
    switch (lock.acquire(opts.dataDir, why)) {
        case DataDirLock::Result::Held:
            break;
        case DataDirLock::Result::InUse:
            complain("the data folder %s is in use by %s (give another with --data-dir DIR)\n", opts.dataDir.c_str(),
                     why.c_str());
            return finishWithoutRunner(kExitStartFailed, tracePath);
        case DataDirLock::Result::Failed:
            complain("cannot lock the data folder: %s (give another with --data-dir DIR)\n", why.c_str());
            return finishWithoutRunner(kExitStartFailed, tracePath);
    }
    setOptions(opts);
    FileUtils* files = FileUtils::getInstance();
    files->setAssetRoot(opts.assets);
    files->setWritablePath(opts.dataDir);
    // A script's dumps and captures with a relative name go to the data folder, not wherever the
    // run was started.
    if (script) script->setFileRoot(opts.dataDir);
    HttpClient::setUserAgent(hooks.userAgent);
    if (!settings.empty()) {
        SettingsStore* store = SettingsStore::getInstance();
        if (!store->isOpen()) {
            complain("cannot open the settings store in %s\n", opts.dataDir.c_str());
            return finishWithoutRunner(kExitStartFailed, tracePath);
        }
        writeSettings(settings, *store);
    }

    HostBridge::setInstance(std::make_unique<DesktopHostBridge>());
    if (hooks.startupHook) hooks.startupHook();
    Application* app = Application::getInstance();
    if (!app) {
        complain("the start-up call made no application\n");
        return finishWithoutRunner(kExitStartFailed, tracePath);
    }

    RunOptions ro;
    ro.headless = opts.headless;
    ro.fast = opts.fast;
    ro.stats = opts.stats;
    // A script's captures read the frame between frames, after it was presented.
    ro.keepLastFrame = !opts.script.empty() || opts.demo;
    ro.title = hooks.title;
    ro.refuseExit = monkey != nullptr;
    if (opts.windowWidth > 0) {
        ro.windowWidth = opts.windowWidth;
        ro.windowHeight = opts.windowHeight;
    }
    if (opts.frames) ro.maxFrames = long(*opts.frames);
    if (opts.seconds) ro.maxSeconds = *opts.seconds;

    // In a window a scripted finger is drawn, so whoever watches the demo sees what it touches.
    if (!opts.headless && script) Director::getInstance()->setOverlay(drawTouchMarks);

    Runner runner;
    if (!runner.init(ro, &why)) {
        complain("cannot open the %s: %s\n", opts.headless ? "offscreen surface" : "window", why.c_str());
        return finishWithoutRunner(kExitStartFailed, tracePath);
    }

    std::function<FrameHookResult()> hook;
    if (driver) {
        hook = [&driver, script]() {
            // The first scene is run at the first frame's boundary: the driver starts after it.
            if (Director::getInstance()->getTotalFrames() == 0) return FrameHookResult::Continue;
            switch (driver->step()) {
                case DriverStatus::Running:
                    return FrameHookResult::Continue;
                case DriverStatus::Finished: {
                    // The script's captures are written first: one that failed fails the run.
                    if (Renderer* r = Renderer::current()) r->finishAllCaptures();
                    std::string late = script ? script->unreportedCaptureFailure() : "";
                    if (late.empty()) return FrameHookResult::Stop;
                    std::fprintf(stderr, "%s\n", late.c_str());
                    return FrameHookResult::Fail;
                }
                case DriverStatus::Failed:
                    break;
            }
            std::fprintf(stderr, "%s\n", driver->error().c_str());
            return FrameHookResult::Fail;
        };
    }
    int code = runner.run(*app, hook);
    // A capture whose file failed after the script's last step (a run cut short by --frames or by
    // the game's own end) still fails the run.
    if (std::string late = script ? script->unreportedCaptureFailure() : ""; !late.empty() && code == 0) {
        std::fprintf(stderr, "%s\n", late.c_str());
        code = kExitScriptFailed;
    }
    if (int sig = interruptSignal()) complain("interrupted (%s)\n", signalName(sig).c_str());
    if (monkey) std::fprintf(stderr, "%s\n", monkey->summary().c_str());
    runner.shutdown();
    Trace::close();
    freshDataDir().remove();
    std::fflush(nullptr);
    return code;
}

}  // namespace engine::qa
