// QA scripts: the parser of the script language, target resolution, and the drivers that feed
// input into the game one frame at a time (the script driver and the monkey).
//
// A driver's step() is called once per frame, from the runner's per-frame hook. Input commands
// (touches, keys, background/foreground, goto-scene) take frames; checks and files (expect-scene,
// dump, capture, a satisfied wait-scene) take none and the next command starts in the same step.
// The exact frame of every event is written down in docs/qa.md.
//
// A script may be cut into parts by `on-scene NAME[|NAME...]` lines: each part plays one screen,
// and the driver plays the part of whichever screen is running, as the screens come (the demo
// plays from wherever the launch starts that way).
#pragma once

#include <engine/base/Geometry.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Node;
}

namespace engine::qa {

/// A point of the script: `X,Y` in design space, or `@a/b/c` with an optional `+DX,DY` offset.
struct Target {
    bool isPath = false;
    Vec2 point;                     // X,Y when !isPath
    std::vector<std::string> path;  // a, b, c when isPath
    Vec2 offset;                    // +DX,DY (zero when absent)
    /// As written in the script (for messages).
    std::string text;
};

/// Parses a target; false with the reason in `why`.
bool parseTarget(const std::string& text, Target& out, std::string* why = nullptr);

/// Depth-first search over `root` and its subtree, children in drawing order: the first node named
/// path[0] that has a child path[1] that has a child path[2]... Returns the last node of the path,
/// or null. Non-owning.
Node* findNodePath(const Node* root, const std::vector<std::string>& path);

/// The design point of `target` over `root` (the centre of the world bounding box for a path,
/// plus the offset); nullopt with the reason in `why` when the path does not resolve.
std::optional<Vec2> resolveTarget(const Target& target, const Node* root, std::string* why = nullptr);

struct ScriptCommand {
    enum class Kind {
        Wait,
        WaitScene,
        Tap,
        Down,
        Move,
        Up,
        Cancel,
        Moves,
        Drag,
        Key,
        Background,
        Foreground,
        Dump,
        Capture,
        ExpectScene,
        GotoScene,
        End
    };
    Kind kind = Kind::Wait;
    /// 1-based line in the script.
    int line = 0;
    /// wait: seconds; wait-scene: time-out in seconds.
    double seconds = 0;
    /// Scene name, key name or file.
    std::string text;
    /// wait-scene: the screens any of which ends the wait (`A|B`).
    std::vector<std::string> scenes;
    Target a, b;
    /// moves / drag: number of moved events.
    int count = 0;
    /// Touch commands: the finger (touch id 0 to 9, `#N` in the script; 0 when not written).
    int finger = 0;
    /// The included script the line comes from ("" for the script itself), for messages.
    std::string file;
};

/// An `on-scene A|B` part: commands [begin, end) play when one of `scenes` is running.
struct ScriptPart {
    std::vector<std::string> scenes;
    int line = 0;
    std::size_t begin = 0, end = 0;
};

/// Longest time a script may name (a wait of more does not fit the frame counter).
constexpr double kMaxScriptSeconds = 1e9;

/// Tells whether a screen name exists (empty: every name does).
using SceneKnownFn = std::function<bool(const std::string&)>;
/// Reads the script `name` that an `include` line names; false with the reason in `why`. In the
/// top script `name` is as written; in an included one a relative name comes joined to that
/// file's folder (`sub/game.qa` naming `intro.qa` asks for `sub/intro.qa`), so each include is
/// relative to the file that names it.
using IncludeFn = std::function<bool(const std::string& name, std::string& text, std::string& why)>;

struct ScriptParseResult {
    bool ok = false;
    std::vector<ScriptCommand> commands;
    /// The `on-scene` parts in the order written (empty for a plain script).
    std::vector<ScriptPart> parts;
    /// "script:LINE: why" for the first bad line.
    std::string error;
};

/// Parses a whole script. Screen names (wait-scene, expect-scene, goto-scene, on-scene) must be
/// known to `sceneKnown` when it is given. `include FILE` lines are read through `include` (without
/// one they are an error) and parsed in their place.
ScriptParseResult parseScript(const std::string& text, const SceneKnownFn& sceneKnown = {},
                              const IncludeFn& include = {});

/// What a driver says after one frame's step.
enum class DriverStatus { Running, Finished, Failed };

/// Something that feeds input into the game once per frame.
class FrameDriver {
public:
    virtual ~FrameDriver() = default;
    /// One frame's worth of work.
    virtual DriverStatus step() = 0;
    /// After Failed: "script:LINE: why".
    virtual const std::string& error() const = 0;
};

/// Runs a parsed script against the Director's running scene.
class ScriptDriver : public FrameDriver {
public:
    /// Called (on the main thread, at a later frame) when a capture's file could not be written.
    using CaptureFailedFn = std::function<void(const std::string& why)>;
    /// Writes the current frame to a PNG at an absolute path; false with the reason in `why` when
    /// it fails at once. A back end that writes the file later calls `failedLater` if that fails:
    /// the script then fails at its next step, naming the capture's line.
    using CaptureFn =
        std::function<bool(const std::string& absolutePath, std::string& why, CaptureFailedFn failedLater)>;

    explicit ScriptDriver(std::vector<ScriptCommand> commands, std::vector<ScriptPart> parts = {});
    explicit ScriptDriver(ScriptParseResult parsed);
    /// Reads and parses a script file; nullopt with "script:LINE: why" (or why the file could not
    /// be read, naming it) in `error`.
    static std::optional<ScriptDriver> load(const std::string& path, std::string& error,
                                            const SceneKnownFn& sceneKnown = {});

    /// The capture command's back end (without one, capture fails with a message).
    void setCapture(CaptureFn fn) { capture_ = std::move(fn); }
    /// The folder relative `dump` and `capture` files go to (the current directory when empty).
    void setFileRoot(std::string dir) { fileRoot_ = std::move(dir); }
    /// How long the driver waits for a screen with a part of its own to have entered (10 s).
    void setPartTimeout(double seconds) { partTimeout_ = seconds; }

    DriverStatus step() override;
    const std::string& error() const override { return error_; }
    /// A capture that failed after its step and has not yet failed a step ("script:LINE: why"),
    /// or "" (for the end of a run that stopped before the driver's next step).
    std::string unreportedCaptureFailure() const;
    /// Index of the command in progress (== commands().size() at the end).
    std::size_t position() const { return index_; }
    const std::vector<ScriptCommand>& commands() const { return commands_; }

private:
    enum class Outcome { Consumed, Done, Failed };
    Outcome runCommand(const ScriptCommand& c);
    Outcome fail(const ScriptCommand& c, const std::string& why);
    DriverStatus failAt(int line, const std::string& why);
    bool resolve(const ScriptCommand& c, const Target& t, Vec2& out);
    long framesFor(double seconds) const;
    std::string filePath(const std::string& name) const;
    /// Between parts: starts the part of the running screen, or waits for one; false when the
    /// script has ended or failed (`status` says which).
    bool nextPart(DriverStatus& status);

    std::vector<ScriptCommand> commands_;
    std::vector<ScriptPart> parts_;
    std::vector<bool> played_;
    /// End of the commands being played: the prologue's, then the part's.
    std::size_t stop_ = 0;
    /// The scene count (Director::getSceneCount) of the screen the last part played on.
    uint64_t lastPartScene_ = 0;
    int lastPartLine_ = 0;
    long partWait_ = 0;
    double partTimeout_ = 10;
    bool ended_ = false;
    std::string fileRoot_;
    std::size_t index_ = 0;
    // Progress of the command in progress: `started_` once its targets are resolved.
    bool started_ = false;
    long progress_ = 0;
    long limit_ = 0;
    Vec2 p1_, p2_;
    std::string error_;
    CaptureFn capture_;
    // Failures of captures written after their step, oldest first; shared with the back end's
    // call-backs.
    std::shared_ptr<std::vector<std::string>> lateFailures_ = std::make_shared<std::vector<std::string>>();
    bool failed_ = false;
};

/// Random taps, short drags and back keys (about 1 in 20) in design space, spread over frames,
/// from its own generator: the same seed gives the same input on every machine.
class Monkey : public FrameDriver {
public:
    /// `actions` taps, drags or back keys.
    Monkey(int actions, uint64_t seed);
    DriverStatus step() override;
    const std::string& error() const override { return error_; }
    int actionsDone() const { return done_; }
    /// "monkey: N actions (M input events), K screens (A, B), S s of game time".
    std::string summary() const;

private:
    uint64_t next();
    /// Uniform in [0, n).
    uint64_t below(uint64_t n);
    float coordinate(float max);
    void plan();

    int actions_;
    int done_ = 0;
    uint64_t state_;
    std::string error_;
    struct Event {
        enum class Kind { Pause, Began, Moved, Ended, Back } kind;
        Vec2 at;
    };
    std::vector<Event> queue_;
    std::size_t cursor_ = 0;
    long events_ = 0;
    /// The screens seen running, in the order first seen.
    std::vector<std::string> screens_;
};

}  // namespace engine::qa
