// The QA script language: parsing (with line-numbered errors), target resolution over the running
// scene, and the driver that executes one step per frame. Frame semantics: docs/qa.md.
//
// Sections: words and numbers - targets - parsing (ScriptParser: a line, the families of
// commands, the arguments) - the driver.
#include <engine/base/GameInfo.h>
#include <engine/base/NumberText.h>
#include <engine/events/InputRouter.h>
#include <engine/qa/Dump.h>
#include <engine/qa/SceneRegistry.h>
#include <engine/qa/ScriptDriver.h>
#include <engine/qa/TextFile.h>
#include <engine/scene/Director.h>
#include <engine/scene/Layer.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace engine::qa {

// --- words and numbers --------------------------------------------------------------------------

namespace {

// Strips one leading '+' before parseDouble, so "+5" reads as 5, while "+" alone and "++5" are
// refused. The isfinite test keeps infinities and NaN out of coordinates and times.
bool parseNumber(std::string_view s, double& out) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty() || s[0] == '+') return false;
    return parseDouble(s, out) && std::isfinite(out);
}

// The whole string must be the number: from_chars stops at the first foreign character, so "12x"
// fails the end-pointer test, and a value too large for int fails through `ec`. Minus signs and
// zero pass here; ScriptParser::count() sets the range. `out` is written only on success.
bool parseCount(const std::string& s, int& out) {
    int v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || s.empty()) return false;
    out = v;
    return true;
}

// Reads "X,Y", split at the first comma. `out` changes only when both halves parse, so a caller
// never sees half a pair.
bool parsePair(std::string_view s, Vec2& out) {
    auto comma = s.find(',');
    if (comma == std::string_view::npos) return false;
    double x = 0, y = 0;
    if (!parseNumber(s.substr(0, comma), x) || !parseNumber(s.substr(comma + 1), y)) return false;
    out = Vec2(float(x), float(y));
    return true;
}

// Blanks are spaces and tabs, and a run of them counts as one separator. A blank line gives an
// empty vector, which parseLine takes as nothing to do.
std::vector<std::string> splitWords(const std::string& s) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        std::size_t b = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        // Trailing blanks end the inner loops with i == b, and this test keeps them from adding an
        // empty word.
        if (i > b) words.push_back(s.substr(b, i - b));
    }
    return words;
}

// A finger word is `#N` with one digit N, a word of its own (blanks or the line's end around it).
bool isFingerWord(const std::string& line, std::size_t hash) {
    // A '#' stuck to the text before it is no finger: in "tap 10,20#1" it starts a comment.
    bool blankBefore = hash > 0 && (line[hash - 1] == ' ' || line[hash - 1] == '\t');
    bool digit = hash + 1 < line.size() && line[hash + 1] >= '0' && line[hash + 1] <= '9';
    // Exactly one digit may follow, so "#12" is not a finger word and commentStart cuts the line
    // there.
    bool endAfter =
        hash + 2 >= line.size() || line[hash + 2] == ' ' || line[hash + 2] == '\t' || line[hash + 2] == '\r';
    return blankBefore && digit && endAfter;
}

// commentStart and parseLine both ask this, so they agree on which lines may end in `#N`. A touch
// command left out of the list would lose its finger as a comment before the words are split.
bool takesFinger(const std::string& name) {
    return name == "tap" || name == "down" || name == "move" || name == "up" || name == "cancel" || name == "moves" ||
           name == "drag";
}

// Where the comment of `line` starts (npos for none). On a touch command a finger word is not a
// comment; on every other line the first `#` is.
std::size_t commentStart(const std::string& line) {
    std::size_t first = line.find_first_not_of(" \t");
    // '#' also ends the name, so that "tap#note" is still recognised as the command "tap" with a
    // comment behind it.
    std::size_t nameEnd = first == std::string::npos ? std::string::npos : line.find_first_of(" \t#", first);
    // The npos test must come first: on a blank line `first` is npos and substr would throw.
    bool touch = first != std::string::npos && takesFinger(line.substr(first, nameEnd - first));
    // Tries each '#' in turn. In "tap 10,20 #1 # note" the first is a finger word and is passed
    // over, and the second, followed by a blank, is where the comment starts.
    for (std::size_t hash = line.find('#'); hash != std::string::npos; hash = line.find('#', hash + 1))
        if (!touch || !isFingerWord(line, hash)) return hash;
    return std::string::npos;
}

std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Matches path[i] and the names after it against direct children, one level per name. If two
// siblings share a name and the first does not lead to the rest of the path, the second is still
// tried. `found` is set only when the whole path has matched.
bool matchBelow(const Node* node, const std::vector<std::string>& path, std::size_t i, Node*& found) {
    if (i == path.size()) {
        // The search takes a const root, but callers get a Node they may change, hence the cast.
        found = const_cast<Node*>(node);
        return true;
    }
    for (Node* c : node->sortedChildren())
        if (c->getName() == path[i] && matchBelow(c, path, i + 1, found)) return true;
    return false;
}

// Depth-first search for the node where the path begins: path[0] may lie at any depth, the root
// included, but every later name must be a direct child of the one before. With several matches
// the first in sortedChildren order wins, a parent before its descendants. `path` must not be
// empty.
Node* searchFrom(const Node* node, const std::vector<std::string>& path) {
    Node* found = nullptr;
    if (node->getName() == path[0] && matchBelow(node, path, 1, found)) return found;
    for (Node* c : node->sortedChildren())
        if (Node* n = searchFrom(c, path)) return n;
    return nullptr;
}

// %g drops trailing zeros, so messages say "10 s" or "0.5 s".
std::string formatSeconds(double s) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", s);
    return b;
}

// For messages as much as for comparison: "(none)" stands in when nothing runs, so a caller that
// compares names must also check that a scene exists.
std::string runningSceneName() {
    Scene* s = Director::getInstance()->getRunningScene();
    return s ? s->getScreenName() : std::string("(none)");
}

}  // namespace

// --- targets ------------------------------------------------------------------------------------

bool parseTarget(const std::string& text, Target& out, std::string* why) {
    // Builds the message only if the caller wants one, and returns false so that each check can be
    // a single return. `out` is assigned only after all checks have passed.
    auto bad = [&](const std::string& w) {
        if (why) *why = "bad target '" + text + "': " + w;
        return false;
    };
    Target t;
    t.text = text;
    if (text.empty()) return bad("empty");
    if (text[0] != '@') {
        if (!parsePair(text, t.point)) return bad("expected X,Y (design coordinates) or @path");
        out = t;
        return true;
    }
    t.isPath = true;
    std::string body = text.substr(1);
    // The last '+' starts the offset: "@panel+10,-5" gives the path "panel" and the offset
    // (10,-5). A node whose name holds a '+' needs an explicit offset, as in "@a+b+0,0", because
    // in "@a+b" the "b" would be read as the offset and refused.
    if (auto plus = body.rfind('+'); plus != std::string::npos) {
        if (!parsePair(std::string_view(body).substr(plus + 1), t.offset))
            return bad("the offset after '+' must be DX,DY");
        body = body.substr(0, plus);
    }
    if (body.empty()) return bad("no node name after '@'");
    // Splits the path at '/'. An empty piece is an error, so a leading, doubled or trailing slash
    // is refused: for "a/" the second piece starts at the end of the string and comes out empty.
    std::size_t start = 0;
    while (true) {
        std::size_t slash = body.find('/', start);
        std::string part = body.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty()) return bad("empty node name in the path");
        t.path.push_back(part);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    out = t;
    return true;
}

Node* findNodePath(const Node* root, const std::vector<std::string>& path) {
    // searchFrom reads path[0] and the root's name without checking, so a null root or an empty
    // path must stop here.
    if (!root || path.empty()) return nullptr;
    return searchFrom(root, path);
}

// A point is returned as written and needs no scene. A path is looked up in the tree at the time
// of the call and gives the centre of the node's world box plus the offset, so the result follows
// a node that has moved since the script was parsed.
std::optional<Vec2> resolveTarget(const Target& target, const Node* root, std::string* why) {
    if (!target.isPath) return target.point;
    Node* n = findNodePath(root, target.path);
    if (!n) {
        if (why) *why = "target " + target.text + " not found in the running scene";
        return std::nullopt;
    }
    return n->getWorldBoundingBox().center() + target.offset;
}

// --- parsing ------------------------------------------------------------------------------------

namespace {

// The top script has depth 0, so includes may nest eight deep, and an include found in the script
// at depth 8 is refused. This is what stops a script that includes itself.
constexpr int kMaxIncludeDepth = 8;

/// Parses one script's text (with the scripts it includes) into commands and parts. A line is
/// cleaned (mark, CR, comment), split into words and its finger, then read by the method of its
/// family of commands. The first fault ends the parse: `fail` keeps its message with the line.
class ScriptParser {
public:
    // `sceneKnown` and `include` are kept as references and must outlive the parser. `file` is
    // empty for the top script.
    ScriptParser(const SceneKnownFn& sceneKnown, const IncludeFn& include, std::string file, int depth)
        : sceneKnown_(sceneKnown), include_(include), file_(std::move(file)), depth_(depth) {}

    // Good for one call, since the line count and the result build up in members. On a fault,
    // fail() has already filled r_ with the message and emptied its lists.
    ScriptParseResult parse(const std::string& text) {
        std::istringstream in(text);
        std::string raw;
        while (std::getline(in, raw))
            if (!parseLine(raw)) return r_;
        // startPart closes a part when the next one begins; the last part has no successor, so it
        // is closed here.
        if (!r_.parts.empty()) r_.parts.back().end = r_.commands.size();
        r_.ok = true;
        return r_;
    }

private:
    using K = ScriptCommand::Kind;

    // Cleans and reads one line. The order matters: the comment goes before the words are split,
    // and the finger is taken off before the arguments are counted. Returns false only after
    // fail() has set the error; blank and comment-only lines return true and add nothing.
    bool parseLine(std::string line) {
        ++lineNo_;
        if (lineNo_ == 1 && line.rfind("\xef\xbb\xbf", 0) == 0) line.erase(0, 3);  // a UTF-8 byte-order mark
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find('\0') != std::string::npos) return fail("a NUL byte in the line (not a text file?)");
        if (auto hash = commentStart(line); hash != std::string::npos) line.resize(hash);
        w_ = splitWords(line);
        if (w_.empty()) return true;
        line_ = line;
        name_ = w_[0];
        ScriptCommand c;
        c.line = lineNo_;
        c.file = file_;
        // The finger (`#N`, last word of a touch command), then the arguments without it.
        if (takesFinger(name_) && w_.size() > 1 && w_.back().size() == 2 && w_.back()[0] == '#') {
            // commentStart has already cut any "#x" without a digit, so this character is between
            // '0' and '9'. Only the last word is taken: in "tap #1 10,20" the finger stays among
            // the arguments and wantArgs refuses the line.
            c.finger = w_.back()[1] - '0';
            w_.pop_back();
        }
        nargs_ = w_.size() - 1;
        // on-scene and include add no command of their own, so they are handled before the
        // families and never reach the push_back below.
        if (name_ == "on-scene") return startPart();
        if (name_ == "include") return includeScript();
        bool known = false;
        // The families are tried in turn until one sets `known`. A false result means that a
        // family recognised the line and has already reported its fault, so the "unknown command"
        // message below must not replace it.
        bool ok = flowCommand(c, known) && (known || touchCommand(c, known)) && (known || otherCommand(c, known));
        if (!ok) return false;
        if (!known) return fail("unknown command '" + printable(name_) + "'");
        r_.commands.push_back(std::move(c));
        return true;
    }

    // --- the families of commands (each sets `known` when the line is one of its own) -----------

    /// wait, wait-scene, goto-scene, expect-scene, end.
    bool flowCommand(ScriptCommand& c, bool& known) {
        known = true;
        if (name_ == "wait") {
            c.kind = K::Wait;
            return wantArgs(1, 1, "wait S") && seconds(w_[1], c.seconds, true);
        }
        if (name_ == "wait-scene") {
            c.kind = K::WaitScene;
            if (!wantArgs(1, 2, "wait-scene NAME[|NAME...] [S]") || !scenes(w_[1], c.scenes, true)) return false;
            c.text = w_[1];
            // The default time limit, set before the optional second argument is read so that a
            // given value replaces it. Zero is accepted by wait but not here.
            c.seconds = 10;
            return nargs_ != 2 || seconds(w_[2], c.seconds, false);
        }
        if (name_ == "goto-scene" || name_ == "expect-scene") {
            c.kind = name_ == "goto-scene" ? K::GotoScene : K::ExpectScene;
            // scenes() is called only to check the name; the list it fills is dropped and the
            // command keeps the word itself.
            std::vector<std::string> one;
            if (!wantArgs(1, 1, (name_ + " NAME").c_str()) || !scenes(w_[1], one, false)) return false;
            c.text = w_[1];
            return true;
        }
        if (name_ == "end") {
            c.kind = K::End;
            return wantArgs(0, 0, "end");
        }
        known = false;
        return true;
    }

    /// tap, down, move, up, cancel, moves, drag.
    bool touchCommand(ScriptCommand& c, bool& known) {
        known = true;
        if (name_ == "tap" || name_ == "down" || name_ == "move" || name_ == "up" || name_ == "cancel") {
            c.kind = name_ == "tap"    ? K::Tap
                     : name_ == "down" ? K::Down
                     : name_ == "move" ? K::Move
                     : name_ == "up"   ? K::Up
                                       : K::Cancel;
            return wantArgs(1, 1, (name_ + " T").c_str()) && target(w_[1], c.a);
        }
        if (name_ == "moves") {
            c.kind = K::Moves;
            return wantArgs(2, 2, "moves T N") && target(w_[1], c.a) && count(w_[2], c.count);
        }
        if (name_ == "drag") {
            c.kind = K::Drag;
            return wantArgs(3, 3, "drag T1 T2 N") && target(w_[1], c.a) && target(w_[2], c.b) && count(w_[3], c.count);
        }
        known = false;
        return true;
    }

    /// key, background, foreground, dump, capture.
    bool otherCommand(ScriptCommand& c, bool& known) {
        known = true;
        if (name_ == "key") {
            c.kind = K::Key;
            if (!wantArgs(1, 1, "key NAME")) return false;
            c.text = w_[1];
            return true;
        }
        if (name_ == "background" || name_ == "foreground") {
            c.kind = name_ == "background" ? K::Background : K::Foreground;
            return wantArgs(0, 0, name_.c_str());
        }
        if (name_ == "dump" || name_ == "capture") {
            c.kind = name_ == "dump" ? K::Dump : K::Capture;
            // A file name may hold blanks: the rest of the line is the name.
            if (nargs_ == 0) return fail(name_ + " needs a FILE");
            // Taken from the line, not from the words, so blanks inside the name survive as typed:
            // "dump out/my  room.txt" names "out/my  room.txt". The trimmed line begins with the
            // command's name, which makes the substr valid. A '#' still starts a comment, so a
            // file name cannot hold one.
            c.text = trim(trim(line_).substr(name_.size()));
            return true;
        }
        known = false;
        return true;
    }

    /// on-scene NAME[|NAME...]: the commands up to the next part run when that screen is entered.
    bool startPart() {
        // Parts are index ranges into the one command list, with `end` exclusive. Three commands,
        // an on-scene line and two more commands give the part [3,5). Two on-scene lines in a row
        // leave the first part empty.
        ScriptPart part;
        part.line = lineNo_;
        if (!wantArgs(1, 1, "on-scene NAME[|NAME...]") || !scenes(w_[1], part.scenes, true)) return false;
        if (!r_.parts.empty()) r_.parts.back().end = r_.commands.size();
        part.begin = part.end = r_.commands.size();
        r_.parts.push_back(std::move(part));
        return true;
    }

    /// include FILE: another script's lines in place of this one (a screen's own script as a demo
    /// part).
    bool includeScript() {
        if (!wantArgs(1, 1, "include FILE")) return false;
        const std::string& named = w_[1];
        if (depth_ >= kMaxIncludeDepth)
            return fail("include " + printable(named) + ": included " + std::to_string(kMaxIncludeDepth) +
                        " deep (does it include itself?)");
        // An empty IncludeFn means the text did not come from a file, so there is nothing to look
        // names up with.
        if (!include_) return fail("include " + printable(named) + ": only a script file can include another");
        // A relative name is relative to the file that names it: an included script's own
        // includes are found beside it, wherever the script that included it lies.
        fs::path path(named);
        // With file_ "demo/a.txt", the name "b.txt" becomes "demo/b.txt" and "../c.txt" becomes
        // "c.txt". In the top script file_ is empty and the name goes to the include function
        // unchanged.
        std::string target = path.is_absolute() || file_.empty()
                                 ? named
                                 : (fs::path(file_).parent_path() / path).lexically_normal().string();
        std::string inner, why;
        if (!include_(target, inner, why)) return fail("include " + printable(named) + ": " + why);
        // The included text gets a parser of its own, so its line numbers start at 1 and its
        // commands carry its file name. That way a fault at run time points into the included
        // script. A parse error is wrapped at each level and reads like "script:3: include b.txt:
        // script:7: ...".
        ScriptParseResult sub = ScriptParser(sceneKnown_, include_, target, depth_ + 1).parse(inner);
        if (!sub.ok) return fail("include " + printable(named) + ": " + sub.error);
        // A part's indices count from the start of its own script's command list and would be
        // wrong once the commands are appended to this one.
        if (!sub.parts.empty()) return fail("include " + printable(named) + ": an included script has no parts");
        for (ScriptCommand& ic : sub.commands) r_.commands.push_back(std::move(ic));
        return true;
    }

    // --- the arguments (each fails the parse with a message naming the command) -----------------

    bool fail(const std::string& why) {
        // Drops whatever was parsed so far, so a failed result never carries commands that could
        // be run. Always returns false, which lets callers return it directly.
        r_.ok = false;
        r_.commands.clear();
        r_.parts.clear();
        r_.error = "script:" + std::to_string(lineNo_) + ": " + why;
        return false;
    }
    bool wantArgs(std::size_t lo, std::size_t hi, const char* form) {
        if (nargs_ >= lo && nargs_ <= hi) return true;
        return fail(name_ + " takes " +
                    (lo == hi ? std::to_string(lo) : std::to_string(lo) + " or " + std::to_string(hi)) +
                    (hi == 1 ? " argument" : " arguments") + " (" + form + "), got " + std::to_string(nargs_));
    }
    bool target(const std::string& s, Target& t) {
        std::string why;
        // On failure the value is that of fail(), which is false, after the message has been
        // recorded.
        return parseTarget(s, t, &why) || fail(printable(why));
    }
    bool count(const std::string& s, int& n) {
        // parseCount lets zero and negative numbers through; this range turns them away, so moves
        // and drag have at least one Moved event to send.
        if (parseCount(s, n) && n >= 1 && n <= 1000000) return true;
        return fail(name_ + ": '" + printable(s) + "' is not a number of events (1 to 1000000)");
    }
    bool seconds(const std::string& s, double& out, bool zeroOk) {
        if (parseNumber(s, out) && (zeroOk ? out >= 0 : out > 0) && out <= kMaxScriptSeconds) return true;
        return fail(name_ + ": '" + printable(s) + "' is not a" + (zeroOk ? "" : " positive") + " number of seconds" +
                    (zeroOk ? " (0 or more)" : "") + ", at most 1e9");
    }
    /// NAME, or NAME|NAME|... where the command allows any of several screens.
    bool scenes(const std::string& s, std::vector<std::string>& out, bool several) {
        // Splits at '|' when `several` is set: "A|B" gives two names, while "A|" fails on the
        // empty one after the bar. Otherwise the whole word is a single name.
        out.clear();
        if (!several && s.find('|') != std::string::npos)
            return fail(name_ + " takes one screen name, not '" + printable(s) + "'");
        std::size_t from = 0;
        while (true) {
            std::size_t bar = several ? s.find('|', from) : std::string::npos;
            std::string one = s.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
            if (one.empty()) return fail(name_ + ": an empty screen name in '" + printable(s) + "'");
            // Without a SceneKnownFn the names go unchecked, and a wrong one shows up only when
            // the script runs.
            if (sceneKnown_ && !sceneKnown_(one))
                return fail(name_ + ": no screen is named '" + printable(one) + "' (" + gameInfo().name +
                            " --list-scenes lists them)");
            out.push_back(one);
            if (bar == std::string::npos) return true;
            from = bar + 1;
        }
    }

    const SceneKnownFn& sceneKnown_;
    const IncludeFn& include_;
    const std::string file_;
    const int depth_;
    ScriptParseResult r_;
    // Counts every line, blank ones and comments too, so that messages match the line numbers of
    // the file.
    int lineNo_ = 0;
    // The line being read: its text without the comment, its words (the finger taken off), the
    // command's name and how many arguments it has.
    std::string line_;
    std::vector<std::string> w_;
    std::string name_;
    std::size_t nargs_ = 0;
};

}  // namespace

// The empty file name marks the top script: its commands have an empty `file`, and the driver's
// messages then leave out the "(in ...)" part.
ScriptParseResult parseScript(const std::string& text, const SceneKnownFn& sceneKnown, const IncludeFn& include) {
    return ScriptParser(sceneKnown, include, "", 0).parse(text);
}

// --- the driver ---------------------------------------------------------------------------------

ScriptDriver::ScriptDriver(std::vector<ScriptCommand> commands, std::vector<ScriptPart> parts)
    : commands_(std::move(commands)), parts_(std::move(parts)), played_(parts_.size(), false) {
    // First the commands before the first part (all of them in a script without parts).
    stop_ = parts_.empty() ? commands_.size() : parts_.front().begin;
}

// Unpacks a parse result without looking at its `ok` flag, so the caller must have checked it, as
// load() does.
ScriptDriver::ScriptDriver(ScriptParseResult parsed)
    : ScriptDriver(std::move(parsed.commands), std::move(parsed.parts)) {}

// Reads and parses a script file with its includes. Any fault, in reading or in parsing, gives
// nullopt with the reason in `error`, so a driver is returned only for a script that parsed
// completely.
std::optional<ScriptDriver> ScriptDriver::load(const std::string& path, std::string& error,
                                               const SceneKnownFn& sceneKnown) {
    std::string text, why;
    if (!readTextFile(path, text, why)) {
        error = "script: cannot read " + path + ": " + why;
        return std::nullopt;
    }
    // An included script is found beside the file that names it (the parser joins a nested
    // include's name to its file's folder; the top script's are relative to its own folder).
    fs::path dir = fs::path(path).parent_path();
    // Each file is bounded by readTextFile; all of them together by kMaxScriptBytes, so a file
    // included over and over cannot grow the script without end.
    auto total = std::make_shared<std::size_t>(text.size());
    // `total` is a shared pointer so that every copy of this function adds to the same sum. It
    // starts at the size of the top script, and a file included twice is counted twice.
    IncludeFn include = [dir, total](const std::string& name, std::string& text, std::string& why) {
        fs::path p(name);
        // A nested name has already been joined to the folder of its including file, relative to
        // the top script, so joining `dir` once is enough at any depth.
        if (!readTextFile((p.is_absolute() ? p : dir / p).string(), text, why)) return false;
        *total += text.size();
        if (*total <= kMaxScriptBytes) return true;
        why = "the script and its includes come to over " + std::to_string(kMaxScriptBytes) + " bytes (4 MiB)";
        return false;
    };
    ScriptParseResult r = parseScript(text, sceneKnown, include);
    if (!r.ok) {
        // The parser does not know the top script's path, so it is added here.
        error = r.error + " (" + path + ")";
        return std::nullopt;
    }
    return ScriptDriver(std::move(r));
}

// Rounds to the nearest frame: at 1/60 s per frame, 1 s is 60 frames, 0.01 s is 1, and 0.005 s is
// 0, which makes a wait take no frame at all. The negated test also catches a NaN interval and
// falls back to 30 frames per second.
long ScriptDriver::framesFor(double seconds) const {
    double interval = Director::getInstance()->getAnimationInterval();
    if (!(interval > 0)) interval = 1.0 / 30;
    return long(std::llround(seconds / interval));
}

// Where dump and capture write. A relative name goes under fileRoot_, or under the current
// directory when no root is set.
std::string ScriptDriver::filePath(const std::string& name) const {
    fs::path p(name);
    if (p.is_absolute()) return p.string();
    return (fileRoot_.empty() ? fs::absolute(p) : fs::path(fileRoot_) / p).lexically_normal().string();
}

// Records the message only; step() sets failed_ when it sees the Failed outcome.
ScriptDriver::Outcome ScriptDriver::fail(const ScriptCommand& c, const std::string& why) {
    error_ = "script:" + std::to_string(c.line) + ": " + why + (c.file.empty() ? "" : " (in " + c.file + ")");
    return Outcome::Failed;
}

// For faults that belong to no command. It sets failed_ itself, because step() passes on the
// status from nextPart without touching that flag.
DriverStatus ScriptDriver::failAt(int line, const std::string& why) {
    error_ = "script:" + std::to_string(line) + ": " + why;
    failed_ = true;
    return DriverStatus::Failed;
}

// Turns a target into a point on the running scene. On failure it has already called fail(), so
// callers just return Outcome::Failed. Only a path needs a scene; a fixed point works without one.
bool ScriptDriver::resolve(const ScriptCommand& c, const Target& t, Vec2& out) {
    std::string why;
    const Node* root = Director::getInstance()->getRunningScene();
    if (t.isPath && !root) {
        fail(c, "target " + t.text + ": no scene is running");
        return false;
    }
    std::optional<Vec2> p = resolveTarget(t, root, &why);
    if (!p) {
        fail(c, why + " (" + runningSceneName() + ")");
        return false;
    }
    out = *p;
    return true;
}

// Called when the current range of commands is used up. True means a part was chosen and index_
// and stop_ now cover it; `status` is then left unset. False means that step() must return
// `status`: finished, failed, or still waiting for a screen.
bool ScriptDriver::nextPart(DriverStatus& status) {
    Director* d = Director::getInstance();
    if (ended_ || std::find(played_.begin(), played_.end(), false) == played_.end()) {
        status = DriverStatus::Finished;
        return false;
    }
    // The part of the running screen, once it has entered; a screen the last part played on does
    // not count again (that part may have just asked for the next screen).
    Scene* s = d->getRunningScene();
    // The scene count tells visits apart, where the name could not: entering the same screen again
    // through a new scene counts as a new visit.
    if (s && d->isRunningSceneEntered() && d->getSceneCount() != lastPartScene_) {
        bool hasParts = false;
        for (std::size_t i = 0; i < parts_.size(); ++i) {
            const auto& names = parts_[i].scenes;
            if (std::find(names.begin(), names.end(), s->getScreenName()) == names.end()) continue;
            hasParts = true;
            // Several parts may name the same screen. Each visit plays the first one not yet
            // played, in script order.
            if (played_[i]) continue;
            played_[i] = true;
            lastPartScene_ = d->getSceneCount();
            lastPartLine_ = parts_[i].line;
            partWait_ = 0;
            index_ = parts_[i].begin;
            stop_ = parts_[i].end;
            return true;
        }
        // Back on a screen whose parts have all played: the game has come round, the script ends.
        if (hasParts) {
            status = DriverStatus::Finished;
            return false;
        }
    }
    // partWait_ counts the frames since the last part was chosen and its commands ran out,
    // including those spent on screens without a part.
    if (partWait_ >= framesFor(partTimeout_)) {
        // Before any part has played there is no last line to name, so the message points at the
        // first part.
        status = failAt(lastPartLine_ ? lastPartLine_ : parts_.front().line,
                        "no screen with a part of its own came within " + formatSeconds(partTimeout_) +
                            " s (the running scene is " + runningSceneName() + ")");
        return false;
    }
    ++partWait_;
    status = DriverStatus::Running;
    return false;
}

// step() looks at lateFailures_ only when it starts, so a capture that fails after the last step
// can be learned only from here. Empty once the driver has failed, since error_ already holds a
// message.
std::string ScriptDriver::unreportedCaptureFailure() const {
    return failed_ || lateFailures_->empty() ? std::string() : lateFailures_->front();
}

// Call once per frame. Commands run one after another until one uses up the frame, so dump or
// expect-scene runs in the same frame as the command after it. A failure is final: every later
// call returns Failed.
DriverStatus ScriptDriver::step() {
    if (failed_) return DriverStatus::Failed;
    if (!lateFailures_->empty()) {
        error_ = lateFailures_->front();
        failed_ = true;
        return DriverStatus::Failed;
    }
    while (true) {
        while (index_ < stop_ && !ended_) {
            Outcome o = runCommand(commands_[index_]);
            if (o == Outcome::Failed) {
                failed_ = true;
                return DriverStatus::Failed;
            }
            // The command needs more frames: index_, started_ and progress_ stay as they are, and
            // the next call resumes it.
            if (o == Outcome::Consumed) return DriverStatus::Running;
            // Done: the command has finished; `progress_ < 0` marks that it also used this frame.
            bool usedFrame = progress_ < 0;
            ++index_;
            // started_ and progress_ are shared by all commands and must be clean before the next
            // one runs. `usedFrame` is read first because this reset wipes the mark.
            started_ = false;
            progress_ = 0;
            if (usedFrame) return DriverStatus::Running;
        }
        if (parts_.empty() || ended_) {
            // Covers a script cut short by `end`, leaving the index past the last command.
            index_ = commands_.size();
            return DriverStatus::Finished;
        }
        DriverStatus status;
        // When a part was chosen the loop goes round again, so its first command runs in this same
        // frame.
        if (!nextPart(status)) return status;
    }
}

// Runs one frame of a command. Consumed means call again next frame; Done means finished, and only
// through last() does that also use the frame. progress_ holds the number of frames already used,
// which multi-frame commands read as their position.
ScriptDriver::Outcome ScriptDriver::runCommand(const ScriptCommand& c) {
    using K = ScriptCommand::Kind;
    Director* d = Director::getInstance();
    // A command that finishes on the frame it uses: mark it and report it done.
    auto last = [this] {
        progress_ = -1;
        return Outcome::Done;
    };
    auto more = [this] {
        ++progress_;
        return Outcome::Consumed;
    };

    switch (c.kind) {
        case K::Wait: {
            if (!started_) {
                started_ = true;
                limit_ = framesFor(c.seconds);
            }
            // A wait of zero frames is done at once and lets the next command run in this frame.
            if (limit_ == 0) return Outcome::Done;
            // With a limit of 3, progress_ 0 and 1 ask for more and 2 ends it, so exactly three
            // frames pass.
            return progress_ + 1 >= limit_ ? last() : more();
        }
        case K::WaitScene: {
            if (!started_) {
                started_ = true;
                limit_ = framesFor(c.seconds);
            }
            Scene* s = d->getRunningScene();
            // The scene must have entered, not merely be the running one. Success uses no frame,
            // so the next command acts at once on the new screen.
            if (s && d->isRunningSceneEntered() &&
                std::find(c.scenes.begin(), c.scenes.end(), s->getScreenName()) != c.scenes.end())
                return Outcome::Done;
            // Checked after the scene test, so a screen that arrives just as the time runs out
            // still counts.
            if (progress_ >= limit_)
                return fail(c, "wait-scene " + c.text + ": the running scene is still " + runningSceneName() +
                                   " after " + formatSeconds(c.seconds) + " s");
            return more();
        }
        case K::Tap:
            // A tap takes two frames, Began and then Ended. The point is resolved once and kept in
            // p1_, so the touch ends where it began even if the node has moved or gone in between.
            if (progress_ == 0) {
                if (!resolve(c, c.a, p1_)) return Outcome::Failed;
                InputRouter::touchAtDesign(TouchPhase::Began, c.finger, p1_);
                return more();
            }
            InputRouter::touchAtDesign(TouchPhase::Ended, c.finger, p1_);
            return last();
        case K::Down:
        case K::Move:
        case K::Up:
        case K::Cancel: {
            // These are separate commands, each resolving its own target, so an `up` on a path
            // uses the node's position at that moment and not that of the earlier `down`.
            if (!resolve(c, c.a, p1_)) return Outcome::Failed;
            TouchPhase ph = c.kind == K::Down   ? TouchPhase::Began
                            : c.kind == K::Move ? TouchPhase::Moved
                            : c.kind == K::Up   ? TouchPhase::Ended
                                                : TouchPhase::Cancelled;
            InputRouter::touchAtDesign(ph, c.finger, p1_);
            return last();
        }
        case K::Moves:
            // Resolved on the first frame only; the same point is then sent once per frame,
            // c.count times.
            if (progress_ == 0 && !resolve(c, c.a, p1_)) return Outcome::Failed;
            InputRouter::touchAtDesign(TouchPhase::Moved, c.finger, p1_);
            return progress_ + 1 >= c.count ? last() : more();
        case K::Drag:
            if (progress_ == 0) {
                // Both ends are resolved before anything is sent, so a missing second target fails
                // the script without leaving a finger down.
                if (!resolve(c, c.a, p1_) || !resolve(c, c.b, p2_)) return Outcome::Failed;
                InputRouter::touchAtDesign(TouchPhase::Began, c.finger, p1_);
                return more();
            }
            // With a count of 4, frame 0 sends Began, progress_ 1 to 4 send Moved at 1/4, 2/4, 3/4
            // and the full way, and the next frame sends Ended: count + 2 frames in all.
            if (progress_ <= c.count) {
                float f = float(progress_) / float(c.count);
                InputRouter::touchAtDesign(TouchPhase::Moved, c.finger, p1_ + (p2_ - p1_) * f);
                return more();
            }
            InputRouter::touchAtDesign(TouchPhase::Ended, c.finger, p2_);
            return last();
        case K::Key:
            InputRouter::keyReleased(c.text);
            return last();
        case K::Background:
            InputRouter::background();
            return last();
        case K::Foreground:
            InputRouter::foreground();
            return last();
        case K::Dump: {
            Scene* s = d->getRunningScene();
            if (!s) return fail(c, "dump " + c.text + ": no scene is running");
            std::string why;
            if (!writeDump(*s, filePath(c.text), &why)) return fail(c, "dump " + c.text + ": " + why);
            // No frame is used, so a dump shows the scene as the command before it left it, and
            // several dumps can share a frame.
            return Outcome::Done;
        }
        case K::Capture: {
            if (!capture_) return fail(c, "capture " + c.text + ": screen capture is not available");
            std::string why;
            std::string where = "script:" + std::to_string(c.line) + ": capture " + c.text + ": ";
            std::string in = c.file.empty() ? "" : " (in " + c.file + ")";
            // A capture can also fail after this command is done. The callback holds its own
            // copies of the list pointer and the texts, not `this` or `c`, so it does not depend
            // on where the driver lives. step() picks the message up on its next call.
            auto late = [failures = lateFailures_, where, in](const std::string& why) {
                failures->push_back(where + why + in);
            };
            if (!capture_(filePath(c.text), why, late)) return fail(c, "capture " + c.text + ": " + why);
            return Outcome::Done;
        }
        case K::ExpectScene:
            // The second test matters when nothing runs: runningSceneName() then gives "(none)",
            // which must not satisfy a script that names that very text.
            if (runningSceneName() != c.text || !d->getRunningScene())
                return fail(c, "expect-scene " + c.text + ": the running scene is " + runningSceneName());
            return Outcome::Done;
        case K::GotoScene: {
            Scene* next = SceneRegistry::create(c.text);
            if (!next) return fail(c, "goto-scene " + c.text + ": the screen could not be made");
            d->replaceScene(next);
            // Uses the frame, so the command that follows runs on the next one.
            return last();
        }
        case K::End:
            // Stops the whole script, parts still to play included, and also when the `end` came
            // from an included file. step() sees the flag and finishes in this same call.
            ended_ = true;
            return Outcome::Done;
    }
    return Outcome::Done;
}

}  // namespace engine::qa
