// QA scripts, dumps, the monkey and the tuftwick binary driven from outside.
//
// Sections: script parsing (good and bad lines); targets; the driver's frame
// semantics against the Director; dumps; the monkey; the real binary run headless.
#include "JsonReader.h"

#include <engine/base/Trace.h>
#include <engine/events/EventDispatcher.h>
#include <engine/events/InputRouter.h>
#include <engine/qa/Dump.h>
#include <engine/qa/SceneRegistry.h>
#include <engine/qa/ScriptDriver.h>
#include <engine/qa/TextFile.h>
#include <engine/qa/TouchMarks.h>
#include <engine/scene/Director.h>
#include <engine/scene/DrawList.h>
#include <engine/scene/GLView.h>
#include <engine/scene/Layer.h>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <variant>

using namespace engine;
using namespace engine::qa;
namespace fs = std::filesystem;

namespace json {

/// Every line of a JSON-lines file; a line that does not parse fails the test.
std::vector<Value> readLines(const std::string& path) {
    // A line that fails to parse is reported and dropped, but reading goes on, so the result can
    // be shorter than the file and its indices then no longer match the raw lines. A line that
    // parses to something other than an object is reported and still returned. A file that cannot
    // be opened gives an empty vector with no failure here, so callers that need lines assert that
    // there are some.
    std::vector<Value> out;
    std::ifstream in(path);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        auto v = parse(line);
        EXPECT_TRUE(v && v->isObject()) << path << ":" << n << " is not a JSON object: " << line;
        if (v) out.push_back(*v);
    }
    return out;
}

}  // namespace json

namespace {

// Reads in binary mode because callers compare traces, dumps and PNG files byte for byte. A file
// that does not exist gives an empty string rather than a failure. The loops that wait for a
// started binary's launch line rely on this, since the trace may not be there yet when they first
// look.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

/// This process's scratch folder, removed with everything in it when the process ends.
struct ScratchRoot {
    // The process id in the name keeps two test processes that run at the same time out of each
    // other's folders.
    fs::path path = fs::temp_directory_path() / ("tuftwick_qa_" + std::to_string(::getpid()));
    ~ScratchRoot() {
        // The error_code form of remove_all does not report a file system error by throwing. An
        // exception leaving a destructor would end the process, and this one runs during static
        // destruction, after the last test.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

fs::path scratch(const std::string& name) {
    // The root is built on the first call and destroyed at normal process exit. The named folder
    // is emptied on every call, so a second call with the same name deletes what the first one
    // left: two tests of this process must not share a name while either still needs its files.
    static ScratchRoot root;
    fs::path p = root.path / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

}  // namespace

// --- the trace's JSON strings -------------------------------------------------------------------

TEST(TraceQuote, EscapesAndKeepsLinesValidJson) {
    // The expected text includes the surrounding quotes, because quote returns a complete JSON
    // string and not just the escaped contents.
    struct Case {
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {"plain", "\"plain\""},
        {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
        {"a\nb\tc\r", "\"a\\nb\\tc\\r\""},
        {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\xb6", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\xb6\""},
        {"\xff", "\"\\ufffd\""},
        {"\x80x", "\"\\ufffdx\""},
        {"\xc3", "\"\\ufffd\""},
        {"\xc0\xaf", "\"\\ufffd\\ufffd\""},
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
        {"\xe2\x82", "\"\\ufffd\\ufffd\""},
        {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
    };
    for (const Case& c : cases) EXPECT_EQ(Trace::quote(c.in), c.out) << "input: " << c.in;
}

// beginHold takes a callback that writes the causing line. Events written until the matching
// endHold belong after that line, although the callback can run later than they do. The holds nest
// like brackets: the inner cause lands between caused1 and caused2, where its hold began, and not
// at the front of the file.
TEST(TraceHold, TheCausingLineGoesAheadOfWhatItsHandlersWrote) {
    fs::path dir = scratch("TraceHold");
    fs::path path = dir / "t.jsonl";
    // Reduces the file to its event names in order, so the comparisons below are about order
    // alone. It reads from disk, and both uses come after Trace::close.
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& l : json::readLines(path.string())) out.push_back(l["ev"].str());
        return out;
    };
    ASSERT_TRUE(Trace::open(path.string()));
    Trace::event("a");
    Trace::beginHold([] { Trace::event("outer"); });
    Trace::event("caused1");
    Trace::beginHold([] { Trace::event("inner"); });  // nested: keeps its order inside the outer one
    Trace::event("caused2");
    Trace::endHold();
    Trace::endHold();
    Trace::event("b");
    Trace::close();
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "outer", "caused1", "inner", "caused2", "b"}));

    // A process that ends inside holds (the exit popup's "yes") still writes every line, in order.
    ASSERT_TRUE(Trace::open(path.string()));
    // Opening the same path again starts the file over: the list expected below holds none of the
    // six lines written above. Neither hold is ended here, so close itself has to run both
    // callbacks and put touch ahead of held1 and touch2 ahead of held2.
    Trace::beginHold([] { Trace::event("touch"); });
    Trace::event("held1");
    Trace::beginHold([] { Trace::event("touch2"); });
    Trace::event("held2");
    Trace::close();
    EXPECT_EQ(names(), (std::vector<std::string>{"touch", "held1", "touch2", "held2"}));
}

// --- script parsing -----------------------------------------------------------------------------

TEST(ScriptParse, GoodLines) {
    using K = ScriptCommand::Kind;
    // A null check means that the kind and the line number are all the case looks at.
    struct Case {
        std::string line;
        K kind;
        std::function<void(const ScriptCommand&)> check;
    };
    // A # with a single digit names a finger, and only on touch commands after their arguments. So
    // #9 before a trailing comment is finger 9, while "#12 is a comment" and the #1 after a key
    // name are plain comments, which leaves the finger at its default 0. File names run to the end
    // of the line with their inner spaces kept. The byte order mark is a separate literal because
    // a hex escape would otherwise swallow the e of "end".
    const std::vector<Case> cases = {
        {"wait 1.5", K::Wait, [](const ScriptCommand& c) { EXPECT_EQ(c.seconds, 1.5); }},
        {"wait 0", K::Wait, [](const ScriptCommand& c) { EXPECT_EQ(c.seconds, 0); }},
        {"wait-scene MainMenu", K::WaitScene,
         [](const ScriptCommand& c) {
             EXPECT_EQ(c.text, "MainMenu");
             EXPECT_EQ(c.seconds, 10) << "default time-out";
         }},
        {"wait-scene MainMenu 2.5", K::WaitScene, [](const ScriptCommand& c) { EXPECT_EQ(c.seconds, 2.5); }},
        {"tap 320,480", K::Tap,
         [](const ScriptCommand& c) {
             EXPECT_FALSE(c.a.isPath);
             EXPECT_EQ(c.a.point, Vec2(320, 480));
         }},
        {"tap -5.5,+7", K::Tap, [](const ScriptCommand& c) { EXPECT_EQ(c.a.point, Vec2(-5.5f, 7)); }},
        {"tap @menu/play", K::Tap,
         [](const ScriptCommand& c) {
             EXPECT_TRUE(c.a.isPath);
             EXPECT_EQ(c.a.path, (std::vector<std::string>{"menu", "play"}));
             EXPECT_EQ(c.a.offset, Vec2());
         }},
        {"tap @a/b/c+10,-20", K::Tap,
         [](const ScriptCommand& c) {
             EXPECT_EQ(c.a.path, (std::vector<std::string>{"a", "b", "c"}));
             EXPECT_EQ(c.a.offset, Vec2(10, -20));
         }},
        {"down 1,2", K::Down, nullptr},
        {"move @x", K::Move, nullptr},
        {"up 1,2", K::Up, nullptr},
        {"cancel 1,2", K::Cancel, nullptr},
        {"moves @brush 12", K::Moves, [](const ScriptCommand& c) { EXPECT_EQ(c.count, 12); }},
        {"drag @jar @face+0,40 8", K::Drag,
         [](const ScriptCommand& c) {
             EXPECT_EQ(c.a.path, std::vector<std::string>{"jar"});
             EXPECT_EQ(c.b.path, std::vector<std::string>{"face"});
             EXPECT_EQ(c.b.offset, Vec2(0, 40));
             EXPECT_EQ(c.count, 8);
         }},
        {"key back", K::Key, [](const ScriptCommand& c) { EXPECT_EQ(c.text, "back"); }},
        {"key F5", K::Key, [](const ScriptCommand& c) { EXPECT_EQ(c.text, "F5"); }},
        {"background", K::Background, nullptr},
        {"foreground", K::Foreground, nullptr},
        {"dump out/tree.json", K::Dump, [](const ScriptCommand& c) { EXPECT_EQ(c.text, "out/tree.json"); }},
        {"dump  my tree.json  ", K::Dump, [](const ScriptCommand& c) { EXPECT_EQ(c.text, "my tree.json"); }},
        {"capture shot.png", K::Capture, [](const ScriptCommand& c) { EXPECT_EQ(c.text, "shot.png"); }},
        {"expect-scene Sample", K::ExpectScene, [](const ScriptCommand& c) { EXPECT_EQ(c.text, "Sample"); }},
        {"  \ttap 1,1   # trailing comment", K::Tap, [](const ScriptCommand& c) { EXPECT_EQ(c.finger, 0); }},
        {"down @btn_0 #1", K::Down, [](const ScriptCommand& c) { EXPECT_EQ(c.finger, 1); }},
        {"move 3,4\t#9  # the last finger", K::Move,
         [](const ScriptCommand& c) {
             EXPECT_EQ(c.finger, 9);
             EXPECT_EQ(c.a.point, Vec2(3, 4));
         }},
        {"up 1,2 #0", K::Up, [](const ScriptCommand& c) { EXPECT_EQ(c.finger, 0); }},
        {"cancel 1,2 #2\r", K::Cancel, [](const ScriptCommand& c) { EXPECT_EQ(c.finger, 2); }},
        {"moves @brush 12 #3", K::Moves,
         [](const ScriptCommand& c) {
             EXPECT_EQ(c.count, 12);
             EXPECT_EQ(c.finger, 3);
         }},
        {"drag 1,1 2,2 4 #5", K::Drag, [](const ScriptCommand& c) { EXPECT_EQ(c.finger, 5); }},
        {"tap 1,1 #4", K::Tap, [](const ScriptCommand& c) { EXPECT_EQ(c.finger, 4); }},
        {"down 1,1 #12 is a comment", K::Down, [](const ScriptCommand& c) { EXPECT_EQ(c.finger, 0); }},
        {"key back #1", K::Key, [](const ScriptCommand& c) { EXPECT_EQ(c.text, "back"); }},
        {"wait-scene MainMenu|Splash 3", K::WaitScene,
         [](const ScriptCommand& c) {
             EXPECT_EQ(c.scenes, (std::vector<std::string>{"MainMenu", "Splash"}));
         }},
        {"wait 1000000000", K::Wait, nullptr},
        {"goto-scene Sample", K::GotoScene, [](const ScriptCommand& c) { EXPECT_EQ(c.text, "Sample"); }},
        {"end", K::End, nullptr},
        {"\xef\xbb\xbf"
         "end",
         K::End, nullptr},
        {"key back\r", K::Key, [](const ScriptCommand& c) { EXPECT_EQ(c.text, "back"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("line: '" + c.line + "'");
        ScriptParseResult r = parseScript(c.line);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.commands.size(), 1u);
        EXPECT_EQ(r.commands[0].kind, c.kind);
        EXPECT_EQ(r.commands[0].line, 1);
        if (c.check) c.check(r.commands[0]);
    }
}

// An on-scene line makes a part and no command, so the eight lines give four commands: wait 0, tap
// 1, goto-scene 2, end 3. A part is a half-open range of command indices. The first covers 1 up to
// 3, the second is empty at 3, and the third covers 3 up to 4. The wait ahead of the first
// on-scene lies in no part.
TEST(ScriptParse, PartsAndScreenNames) {
    ScriptParseResult r = parseScript(
        "wait 1\n"
        "on-scene Splash|MainMenu\n"
        "tap 1,1\n"
        "goto-scene FaceSpa\n"
        "\n"
        "on-scene FaceSpa\n"
        "on-scene Last\n"
        "end\n");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.commands.size(), 4u);
    ASSERT_EQ(r.parts.size(), 3u);
    EXPECT_EQ(r.parts[0].scenes, (std::vector<std::string>{"Splash", "MainMenu"}));
    EXPECT_EQ(r.parts[0].line, 2);
    EXPECT_EQ(r.parts[0].begin, 1u);
    EXPECT_EQ(r.parts[0].end, 3u);
    EXPECT_EQ(r.parts[1].begin, 3u) << "an empty part";
    EXPECT_EQ(r.parts[1].end, 3u);
    EXPECT_EQ(r.parts[2].begin, 3u);
    EXPECT_EQ(r.parts[2].end, 4u);

    // With the screens known, every name a script gives is checked when it loads.
    auto known = [](const std::string& n) { return n == "Splash" || n == "MainMenu"; };
    // The predicate is optional: the parse above passes none, and its made-up screen names are
    // accepted. With one, each name in an A|B list is checked, so a good first name does not hide
    // a bad second one.
    EXPECT_TRUE(parseScript("wait-scene Splash|MainMenu\nexpect-scene Splash\ngoto-scene MainMenu\n", known).ok);
    for (const char* bad : {"wait-scene Nope", "wait-scene Splash|Nope 2", "expect-scene Nope", "goto-scene Nope",
                            "on-scene MainMenu|Nope"}) {
        ScriptParseResult b = parseScript(std::string("wait 0\n") + bad, known);
        EXPECT_FALSE(b.ok) << bad;
        EXPECT_EQ(b.error.rfind("script:2: ", 0), 0u) << b.error;
        EXPECT_NE(b.error.find("no screen is named 'Nope'"), std::string::npos) << b.error;
    }
}

namespace {

/// An include reader over files in memory, noting each name it is asked for in `asked`.
IncludeFn readerOf(const std::map<std::string, std::string>& files, std::vector<std::string>* asked = nullptr) {
    // The reader keeps a reference to the map and a plain pointer to the list, so both must
    // outlive it; a map built inside the call expression would be gone before the reader runs.
    // Names are looked up exactly as they are asked for, with no path clean-up, so a file is found
    // only if the parser joined the folder names correctly.
    return [&files, asked](const std::string& name, std::string& text, std::string& why) {
        if (asked) asked->push_back(name);
        auto it = files.find(name);
        if (it == files.end()) {
            why = "no such file";
            return false;
        }
        text = it->second;
        return true;
    };
}

}  // namespace

// Included commands are spliced in where the include stands. The main text yields wait and tap
// from spa.qa, then key back from outer.qa, then its own end, whose file name is empty. All four
// fall inside the part opened before the include, so that part ends at 4 although its own text has
// only one command line.
TEST(ScriptParse, IncludedScriptsPlayInPlace) {
    std::map<std::string, std::string> files = {
        {"spa.qa", "wait 1\ntap 2,2\n"},  {"outer.qa", "include spa.qa\nkey back\n"}, {"bad.qa", "wait 1\nwiggle\n"},
        {"self.qa", "include self.qa\n"}, {"parted.qa", "on-scene A\nwait 1\n"},
    };
    IncludeFn reader = readerOf(files);
    ScriptParseResult r = parseScript("on-scene A\ninclude outer.qa\nend\n", {}, reader);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.commands.size(), 4u);
    EXPECT_EQ(r.commands[0].kind, ScriptCommand::Kind::Wait);
    EXPECT_EQ(r.commands[0].file, "spa.qa");
    EXPECT_EQ(r.commands[1].line, 2) << "lines keep their own file's numbers";
    EXPECT_EQ(r.commands[2].file, "outer.qa");
    EXPECT_EQ(r.commands[3].file, "");
    EXPECT_EQ(r.parts.at(0).end, 4u);
    // An error inside an included file carries both places: the line of the include first, then
    // the line within the included file. A file that includes itself has to stop with a message
    // about depth instead of recursing without end, and a file that has parts of its own cannot be
    // included.
    struct Bad {
        const char* text;
        const char* mention;
    } bad[] = {
        {"wait 0\ninclude bad.qa", "script:2: include bad.qa: script:2: unknown command 'wiggle'"},
        {"include missing.qa", "script:1: include missing.qa: no such file"},
        {"include self.qa", "deep"},
        {"include parted.qa", "has no parts"},
    };
    for (const Bad& b : bad) {
        ScriptParseResult e = parseScript(b.text, {}, reader);
        EXPECT_FALSE(e.ok) << b.text;
        EXPECT_NE(e.error.find(b.mention), std::string::npos) << e.error;
    }
    EXPECT_FALSE(parseScript("include spa.qa").ok) << "no files to include from a bare text";
}

// Each include is relative to the file that names it: the reader is asked for a nested include
// joined to its includer's folder, an absolute name as written.
TEST(ScriptParse, NestedIncludesAreRelativeToTheFileThatNamesThem) {
    // The order of the names shows a depth-first read: intro.qa and all that it pulls in are read
    // before game.qa's second include. From demo, ../common/end.qa has to be asked for as
    // common/end.qa, with the dots resolved, because the map holds no demo/../common entry. After
    // the absolute name, parts/one.qa is joined to /abs and no longer to demo.
    std::vector<std::string> asked;
    std::map<std::string, std::string> files = {
        {"demo/game.qa", "include intro.qa\ninclude ../common/end.qa\n"},
        {"demo/intro.qa", "include /abs/spa.qa\n"},
        {"/abs/spa.qa", "include parts/one.qa\n"},
        {"/abs/parts/one.qa", "tap 1,1\n"},
        {"common/end.qa", "key back\n"},
    };
    ScriptParseResult r = parseScript("include demo/game.qa\n", {}, readerOf(files, &asked));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(asked, (std::vector<std::string>{"demo/game.qa", "demo/intro.qa", "/abs/spa.qa", "/abs/parts/one.qa",
                                               "common/end.qa"}));
    ASSERT_EQ(r.commands.size(), 2u);
    EXPECT_EQ(r.commands[0].file, "/abs/parts/one.qa") << "run-time messages name the file as found";
    EXPECT_EQ(r.commands[1].file, "common/end.qa");
}

TEST(ScriptParse, CommentsBlankLinesAndLineNumbers) {
    ScriptParseResult r = parseScript("# header\n\n   \nwait 1\n  # note\ntap 1,1\n");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.commands.size(), 2u);
    EXPECT_EQ(r.commands[0].line, 4);
    EXPECT_EQ(r.commands[1].line, 6);
    // An empty text is a valid script with nothing to do, not an error.
    EXPECT_TRUE(parseScript("").ok);
}

// The prefix pins the line that gets the blame, and the mention pins the offending word, or the
// command's name when the number of arguments is wrong. Together they keep a message useful to
// someone who sees only stderr.
TEST(ScriptParse, BadLinesGiveTheLineNumber) {
    struct Case {
        std::string text;
        std::string prefix;   // the message starts with this
        std::string mention;  // and contains this
    };
    // The finger has to come last, so "down #1 1,1" fails on its argument count even though it
    // holds a point. The limit for a wait is inclusive: 1000000000 is accepted in the good lines
    // and 1000000001 is refused here. The case with a NUL gives its length, 7 + 3 + 1 + 4 = 15
    // characters, because a string built from the literal alone would end at the NUL.
    const std::vector<Case> cases = {
        {"jump 1,1", "script:1: ", "jump"},
        {"Tap 1,1", "script:1: ", "Tap"},
        {"wait", "script:1: ", "wait"},
        {"wait 1 2", "script:1: ", "wait"},
        {"wait x", "script:1: ", "x"},
        {"wait -1", "script:1: ", "-1"},
        {"wait nan", "script:1: ", "nan"},
        {"wait-scene", "script:1: ", "wait-scene"},
        {"wait-scene A 0", "script:1: ", "0"},
        {"wait-scene A 1 2", "script:1: ", "wait-scene"},
        {"wait-scene A soon", "script:1: ", "soon"},
        {"tap", "script:1: ", "tap"},
        {"tap 1,1 2,2", "script:1: ", "tap"},
        {"tap 1", "script:1: ", "1"},
        {"tap 1,", "script:1: ", "1,"},
        {"tap ,1", "script:1: ", ",1"},
        {"tap a,b", "script:1: ", "a,b"},
        {"tap 1,2,3", "script:1: ", "1,2,3"},
        {"tap @", "script:1: ", "@"},
        {"tap @a//b", "script:1: ", "@a//b"},
        {"tap @/a", "script:1: ", "@/a"},
        {"tap @a/", "script:1: ", "@a/"},
        {"tap @a+", "script:1: ", "@a+"},
        {"tap @a+1", "script:1: ", "@a+1"},
        {"tap @a+x,y", "script:1: ", "@a+x,y"},
        {"tap @+1,1", "script:1: ", "@+1,1"},
        {"down", "script:1: ", "down"},
        {"up 1,1 1,1", "script:1: ", "up"},
        {"moves 1,1", "script:1: ", "moves"},
        {"moves 1,1 0", "script:1: ", "0"},
        {"moves 1,1 -2", "script:1: ", "-2"},
        {"moves 1,1 2.5", "script:1: ", "2.5"},
        {"drag 1,1 2,2", "script:1: ", "drag"},
        {"drag 1,1 2,2 0", "script:1: ", "0"},
        {"drag 1,1 @ 3", "script:1: ", "@"},
        {"key", "script:1: ", "key"},
        {"key a b", "script:1: ", "key"},
        {"background now", "script:1: ", "background"},
        {"foreground 1", "script:1: ", "foreground"},
        {"dump", "script:1: ", "dump"},
        {"capture   # no file", "script:1: ", "capture"},
        {"expect-scene", "script:1: ", "expect-scene"},
        {"expect-scene A B", "script:1: ", "expect-scene"},
        {"down #1", "script:1: ", "down"},
        {"down 1,1 #1 #2", "script:1: ", "down"},
        {"drag 1,1 #1 2,2 3", "script:1: ", "drag"},
        {"wait 1\n# fine\n\ntap 1,1\nwiggle", "script:5: ", "wiggle"},
        {"wait 1\nwait 1\ntap nowhere", "script:3: ", "nowhere"},
        {"wait 1e300", "script:1: ", "1e300"},
        {"wait 1000000001", "script:1: ", "at most 1e9"},
        {"wait-scene A 1e10", "script:1: ", "1e10"},
        {"wait-scene A|", "script:1: ", "empty screen name"},
        {"down #1 1,1", "script:1: ", "down takes 1 argument"},
        {"on-scene", "script:1: ", "on-scene"},
        {"on-scene A B", "script:1: ", "on-scene"},
        {"goto-scene A|B", "script:1: ", "goto-scene"},
        {"end now", "script:1: ", "end"},
        {"\x7f"
         "ELF\x02\x01",
         "script:1: ", "\\x7fELF\\x02\\x01"},
        {std::string("wait 1\ntap\x00 1,1", 15), "script:2: ", "NUL"},
    };
    // The command list must be empty after a failure even when earlier lines were fine, as with
    // the bad fifth line. A caller can therefore not play the first half of a broken script by
    // mistake.
    for (const Case& c : cases) {
        ScriptParseResult r = parseScript(c.text);
        EXPECT_FALSE(r.ok) << "accepted: '" << c.text << "'";
        EXPECT_EQ(r.error.rfind(c.prefix, 0), 0u) << "'" << c.text << "' gave '" << r.error << "'";
        EXPECT_NE(r.error.find(c.mention), std::string::npos) << "'" << c.text << "' gave '" << r.error << "'";
        EXPECT_TRUE(r.commands.empty());
    }
}

// --- targets ------------------------------------------------------------------------------------

namespace {

// Drives the engine inside the test process, without the binary. A test builds a scene with box,
// makes it the running one with run and plays a script or the monkey through drive. The Director
// is a singleton shared by the whole process, so the fixture resets it on both sides of a test,
// and anything a test leaves in it would otherwise reach the next one.
class QaDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        Director::reset();
        auto* view = new GLView("test");
        // The window is half the design size on both axes, so window and design coordinates differ
        // by a factor of two. With equal sizes, a touch that skipped the conversion between them
        // would go unnoticed.
        view->setFrameSize(Size(320, 480));
        view->setDesignResolutionSize(640, 960, ResolutionPolicy::ExactFit);
        Director::getInstance()->setOpenGLView(view);
        // At 30 frames a second, script times turn into whole frames that the tests can count: 0.1
        // s is 3 frames, 0.2 s is 6 and 0.5 s is 15.
        Director::getInstance()->setAnimationInterval(1.0 / 30);
    }
    void TearDown() override {
        // A failed ASSERT returns from the test early and skips the test's own close, which would
        // leave the trace open for the tests that follow.
        Trace::close();
        Director::reset();
    }
    // The rectangle's origin is relative to the parent, not to the world. The z decides the
    // drawing order among siblings, and with it the order in which path targets and dumps visit
    // them.
    Node* box(Node* parent, const std::string& name, Rect r, int z = 0) {
        Node* n = Node::create();
        n->setContentSize(r.size);
        n->setPosition(r.origin);
        parent->addChild(n, z, name);
        return n;
    }
    /// Runs `scene` and steps the first frame so it is the running scene.
    void run(Scene* scene) {
        // Because of this one step, a fresh Director has counted 1 frame when a script starts. The
        // frame numbers expected in the tests below are built on that.
        Director::getInstance()->runWithScene(scene);
        Director::getInstance()->mainLoop();
    }
    /// The runner's loop as the binary has it: the driver's step, then the frame.
    DriverStatus drive(FrameDriver& driver, int maxSteps = 10000) {
        // The step comes before the frame, so an event sent by a step is handled while the count
        // still shows the frames finished before it. When the driver ends, the function returns
        // without running another frame. The bound turns a driver that never finishes into a test
        // failure instead of a hang.
        for (int i = 0; i < maxSteps; ++i) {
            DriverStatus s = driver.step();
            if (s != DriverStatus::Running) return s;
            Director::getInstance()->mainLoop();
        }
        ADD_FAILURE() << "the driver did not finish in " << maxSteps << " steps";
        return DriverStatus::Running;
    }
};

}  // namespace

// Covers both halves of a target: finding the node by its path, and turning the node into a point.
// Several nodes share a name on purpose, so that a search which stops at the first match of each
// step would give the wrong node or none.
TEST_F(QaDriverTest, PathTargetsSearchDepthFirstInDrawingOrder) {
    Scene* scene = Scene::create();
    scene->setName("root");
    // Two nodes named "a": the first lacks b/c; in the second, the first "b" lacks c, the second has it.
    Node* a1 = box(scene, "a", Rect(0, 0, 10, 10));
    box(a1, "b", Rect(0, 0, 10, 10));
    Node* a2 = box(scene, "a", Rect(100, 100, 100, 100));
    box(a2, "b", Rect(0, 0, 10, 10));
    Node* b2 = box(a2, "b", Rect(10, 20, 50, 50));
    Node* c = box(b2, "c", Rect(5, 5, 20, 40));
    // Drawing order, not order of adding: the z=-1 "x" comes first.
    Node* xFront = box(scene, "x", Rect(0, 0, 2, 2), 5);
    Node* xBack = box(scene, "x", Rect(300, 300, 2, 2), -1);
    // Depth first: "deep" inside the first child is found before a later sibling's.
    Node* holder = box(scene, "holder", Rect(0, 0, 1, 1), -5);
    Node* deepFirst = box(holder, "deep", Rect(1, 1, 1, 1));
    box(scene, "deep", Rect(2, 2, 1, 1), 9);

    struct Case {
        std::string target;
        Node* expected;
    };
    // The first name of a path may match at any depth, the scene itself included, but each later
    // name must be a direct child of the one before. So @b/c is found although b is not under the
    // scene directly, while @a/c and @root/b give nothing. For @a/b/c the search has to back out
    // of the first a, and then out of the second a's first b, before it reaches c.
    const std::vector<Case> cases = {
        {"@a/b/c", c},         {"@b/c", c},          {"@c", c},          {"@a", a1},        {"@x", xBack},
        {"@deep", deepFirst},  {"@root/a", a1},      {"@root/x", xBack}, {"@a/c", nullptr}, {"@a/b/c/d", nullptr},
        {"@nothing", nullptr}, {"@root/b", nullptr},
    };
    for (const Case& k : cases) {
        Target t;
        ASSERT_TRUE(parseTarget(k.target, t)) << k.target;
        EXPECT_EQ(findNodePath(scene, t.path), k.expected) << k.target;
    }
    (void)xFront;

    // The point: centre of the world bounding box of the last node, plus the offset.
    Target t;
    // The same target is resolved twice, before and after the scale is set, to show that the point
    // is worked out from the tree at the time of the call and not when the path is parsed.
    ASSERT_TRUE(parseTarget("@a/b/c+3,-4", t));
    std::optional<Vec2> p = resolveTarget(t, scene);
    ASSERT_TRUE(p);
    // c's box in world: a2 (100,100) + b2 (10,20) + c (5,5), size 20x40 -> centre (125,145), then +3,-4.
    EXPECT_FLOAT_EQ(p->x, 128);
    EXPECT_FLOAT_EQ(p->y, 141);

    // Through scale and rotation the world box is what counts.
    a2->setScale(2);
    p = resolveTarget(t, scene);
    ASSERT_TRUE(p);
    // From a2's origin, c's centre is at 10 + 5 + 10 = 25 across and 20 + 5 + 20 = 45 up. Doubled
    // by the scale and moved by a2's 100, that is (150, 190). The offset is added afterwards
    // without scaling, which gives (153, 186).
    EXPECT_FLOAT_EQ(p->x, 100 + 2 * 25 + 3);
    EXPECT_FLOAT_EQ(p->y, 100 + 2 * 45 - 4);

    std::string why;
    // The path is well formed, so it parses; that no node answers to it only shows when it is
    // resolved. The reason must quote the target as written, because the driver's error for a
    // script line is expected to name it.
    ASSERT_TRUE(parseTarget("@a/c", t));
    EXPECT_FALSE(resolveTarget(t, scene, &why));
    EXPECT_NE(why.find("@a/c"), std::string::npos) << why;
}

// --- the driver's frames ------------------------------------------------------------------------

namespace {

struct Seen {
    // The frame is the Director's count at the moment of the event, that is, the number of frames
    // completed before it. Key events leave the position at its default.
    std::string what;  // began, moved, ended, cancelled, key:NAME
    uint64_t frame;
    Vec2 at;
};

/// A scene whose full-screen layer claims every touch and records every event with its frame.
Scene* recordingScene(std::vector<Seen>& seen) {
    // The listeners keep a reference to the caller's vector, so the vector must live as long as
    // events can still reach the scene.
    Scene* scene = Scene::create();
    scene->setScreenName("Recorder");
    Layer* pad = LayerColor::create({0, 0, 0, 255});
    scene->addChild(pad, 0, "pad");
    auto frame = [] { return Director::getInstance()->getTotalFrames(); };
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&seen, frame](Touch* t) {
        // Returning true claims the touch, and that claim is what brings its later moved, ended
        // and cancelled events to this listener.
        seen.push_back({"began", frame(), t->getLocation()});
        return true;
    };
    l->onTouchMoved = [&seen, frame](Touch* t) { seen.push_back({"moved", frame(), t->getLocation()}); };
    l->onTouchEnded = [&seen, frame](Touch* t) { seen.push_back({"ended", frame(), t->getLocation()}); };
    l->onTouchCancelled = [&seen, frame](Touch* t) { seen.push_back({"cancelled", frame(), t->getLocation()}); };
    Director::getInstance()->getEventDispatcher()->addListener(l, pad);
    auto* k = EventListenerKeyboard::create();
    k->onKeyReleased = [&seen, frame](KeyCode, const std::string& name) {
        seen.push_back({"key:" + name, frame(), {}});
    };
    Director::getInstance()->getEventDispatcher()->addListener(k, pad);
    return scene;
}

ScriptDriver script(const std::string& text) {
    ScriptParseResult r = parseScript(text);
    // This is an EXPECT because an ASSERT can only be used in a function that returns void. The
    // driver is built from the commands alone, so parts are dropped; tests that use on-scene hand
    // the whole parse result to the driver instead.
    EXPECT_TRUE(r.ok) << r.error;
    return ScriptDriver(r.commands);
}

}  // namespace

// Pins the timing that scripts rely on: one input event per frame. A tap takes two frames, a drag
// of n moves takes n + 2, and a wait takes its seconds times 30. Commands that only look at or
// record the state, such as dump and expect-scene, run within the same step as the command after
// them and cost no frame.
TEST_F(QaDriverTest, EveryEventLandsOnItsDocumentedFrame) {
    std::vector<Seen> seen;
    run(recordingScene(seen));
    ASSERT_EQ(Director::getInstance()->getTotalFrames(), 1u);
    fs::path dir = scratch("frames");
    ScriptDriver d = script(
        "tap 100,100\n"
        "drag 0,0 30,60 3\n"
        "wait 0.1\n"  // 3 frames
        "down 5,5\n"
        "moves 6,6 2\n"
        "up 7,7\n"
        "key back\n"
        "down 1,1\n"
        "dump " +
        (dir / "mid.json").string() +
        "\n"                       // takes no frame
        "expect-scene Recorder\n"  // takes no frame
        "up 2,2\n"
        "wait 0\n"  // takes no frame
        "down 3,3\n"
        "cancel 4,4\n");
    ASSERT_EQ(drive(d), DriverStatus::Finished) << d.error();
    // The drag from (0,0) to (30,60) in 3 moves advances a third of the way each time and reaches
    // the end point on the last move, so the ended event repeats that position. The two moves at
    // (6,6) show that moves repeats one point and does not glide towards it.
    const std::vector<Seen> expected = {
        {"began", 1, {100, 100}},
        {"ended", 2, {100, 100}},
        {"began", 3, {0, 0}},
        {"moved", 4, {10, 20}},
        {"moved", 5, {20, 40}},
        {"moved", 6, {30, 60}},
        {"ended", 7, {30, 60}},
        // wait 0.1: frames 8, 9, 10 pass without input
        {"began", 11, {5, 5}},
        {"moved", 12, {6, 6}},
        {"moved", 13, {6, 6}},
        {"ended", 14, {7, 7}},
        {"key:back", 15, {}},
        {"began", 16, {1, 1}},
        {"ended", 17, {2, 2}},
        {"began", 18, {3, 3}},
        {"cancelled", 19, {4, 4}},
    };
    // The sizes are asserted first because the loop indexes both lists by the expected length.
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(seen[i].what, expected[i].what) << "event " << i;
        EXPECT_EQ(seen[i].frame, expected[i].frame) << "event " << i << " (" << expected[i].what << ")";
        EXPECT_NEAR(seen[i].at.x, expected[i].at.x, 0.01) << "event " << i;
        EXPECT_NEAR(seen[i].at.y, expected[i].at.y, 0.01) << "event " << i;
    }
    // The script's end comes on the step after the last event: that event's frame has run.
    EXPECT_EQ(Director::getInstance()->getTotalFrames(), 20u);
    EXPECT_TRUE(fs::exists(dir / "mid.json"));
}

// The number after # arrives as the touch's id. Finger 1 goes down while 0 is still held, moves
// while 0 stays still, and is still down while finger 7 makes a complete drag. Commands without a
// number act on finger 0.
TEST_F(QaDriverTest, FingersAreHeldAtOnceAndLiftedInAnyOrder) {
    struct Event {
        std::string what;
        int finger;
    };
    std::vector<Event> seen;
    Scene* scene = Scene::create();
    Layer* pad = LayerColor::create({0, 0, 0, 255});
    scene->addChild(pad);
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&seen](Touch* t) {
        seen.push_back({"began", t->getId()});
        return true;
    };
    l->onTouchMoved = [&seen](Touch* t) { seen.push_back({"moved", t->getId()}); };
    l->onTouchEnded = [&seen](Touch* t) { seen.push_back({"ended", t->getId()}); };
    l->onTouchCancelled = [&seen](Touch* t) { seen.push_back({"cancelled", t->getId()}); };
    Director::getInstance()->getEventDispatcher()->addListener(l, pad);
    run(scene);
    ScriptDriver d = script(
        "down 10,10\n"
        "down 20,20 #1\n"
        "moves 30,30 2 #1\n"
        "move 11,11\n"
        "up 10,10\n"
        "drag 5,5 6,6 1 #7\n"
        "cancel 30,30 #1\n"
        "tap 1,1 #2\n");
    ASSERT_EQ(drive(d), DriverStatus::Finished) << d.error();
    // Twelve events from eight commands: drag gives three of them here and tap two. Finger 1
    // begins second and ends near the end of the list, by cancel, after fingers 0 and 7 have been
    // lifted, so no order of lifting is imposed by the order of pressing.
    const std::vector<Event> expected = {
        {"began", 0}, {"began", 1}, {"moved", 1}, {"moved", 1},     {"moved", 0}, {"ended", 0},
        {"began", 7}, {"moved", 7}, {"ended", 7}, {"cancelled", 1}, {"began", 2}, {"ended", 2},
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(seen[i].what, expected[i].what) << "event " << i;
        EXPECT_EQ(seen[i].finger, expected[i].finger) << "event " << i << " (" << expected[i].what << ")";
    }
}

TEST_F(QaDriverTest, TargetsResolveWhenTheCommandStarts) {
    // The list will hold the tap's began and ended at 0 and 1, the down at 2, the two moves at 3
    // and 4 and the up at 5. The node walks 10 units to the right each frame, so two events with
    // the same x prove that the target was looked up once for both.
    std::vector<Seen> seen;
    Scene* scene = recordingScene(seen);
    Node* mover = box(scene, "mover", Rect(100, 100, 20, 20));
    run(scene);
    // The node moves every frame; the tap's ended stays where its began was.
    mover->schedule([mover](float) { mover->setPosition(mover->getPosition() + Vec2(10, 0)); }, 0, -1, 0, "walk");
    ScriptDriver d = script("tap @mover\ndown @mover\nmoves @mover 2\nup 0,0\n");
    ASSERT_EQ(drive(d), DriverStatus::Finished) << d.error();
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0].at.x, seen[1].at.x) << "the tap resolves once";
    EXPECT_EQ(seen[3].at.x, seen[4].at.x) << "moves resolves once";
    EXPECT_GT(seen[2].at.x, seen[0].at.x) << "each command resolves when it starts";
    EXPECT_GT(seen[3].at.x, seen[2].at.x);
}

TEST_F(QaDriverTest, WaitSceneFollowsTheFadeAndTimesOut) {
    // The registry is shared by the process, so it is emptied before the samples are registered;
    // names left by another test cannot then decide the result.
    SceneRegistry::clear();
    registerSampleScenes();
    run(SceneRegistry::create("Sample"));
    ScriptDriver d = script(
        "wait-scene Sample\n"
        "tap @background/next\n"
        "wait-scene SampleNext 2\n"
        "expect-scene SampleNext\n");
    ASSERT_EQ(drive(d), DriverStatus::Finished) << d.error();
    // tap: began at 1, ended at 2; the fade starts at frame 3's boundary and lasts 15 frames.
    EXPECT_TRUE(Director::getInstance()->isRunningSceneEntered());
    // The wait must end when SampleNext has fully entered and not when its fade begins, so the
    // expect-scene in the script and the checks here all see the new screen. The count of 18 is
    // frame 3, where the fade starts, plus its 15 frames.
    EXPECT_EQ(Director::getInstance()->getRunningScene()->getScreenName(), "SampleNext");
    uint64_t enteredAt = Director::getInstance()->getTotalFrames();
    EXPECT_EQ(enteredAt, 18u);

    ScriptDriver late = script("\nwait-scene Nowhere 0.2\n");
    EXPECT_EQ(drive(late), DriverStatus::Failed);
    EXPECT_EQ(late.error().rfind("script:2: ", 0), 0u) << late.error();
    EXPECT_NE(late.error().find("Nowhere"), std::string::npos) << late.error();
    EXPECT_NE(late.error().find("SampleNext"), std::string::npos) << late.error();
    EXPECT_EQ(Director::getInstance()->getTotalFrames(), enteredAt + 6) << "0.2 s is 6 frames";
    EXPECT_EQ(late.step(), DriverStatus::Failed) << "a failed driver stays failed";
}

// A part is chosen by the running screen and not by its place in the script: the next part that
// names the screen and has not been played yet. The script can therefore be written without
// knowing the order in which the screens will appear.
TEST_F(QaDriverTest, PartsPlayTheScreensAsTheyCome) {
    SceneRegistry::clear();
    registerSampleScenes();
    run(SceneRegistry::create("Sample"));
    std::vector<std::string> seen;
    auto log = [&seen](const std::string& what) {
        seen.push_back(what + "@" + Director::getInstance()->getRunningScene()->getScreenName());
    };
    // Parts written in another order than the screens come; Sample comes twice and plays its
    // second part the second time; a part that asks for a screen is not played again on the
    // screen it ran on.
    ScriptParseResult parsed = parseScript(
        "on-scene SampleNext\n"
        "expect-scene SampleNext\n"
        "key back\n"
        "on-scene Sample\n"
        "tap @background/next\n"
        "on-scene Sample|SampleLayout\n"
        "goto-scene SampleLayout\n"
        "on-scene SampleLayout\n"
        "end\n"
        "on-scene Sample\n"
        "expect-scene NeverPlayed\n");
    ASSERT_TRUE(parsed.ok) << parsed.error;
    ScriptDriver d(parsed);
    DriverStatus status = DriverStatus::Running;
    // Spelled out in place of drive because the position is compared around every step. The limit
    // of 1000 steps leaves the status at Running if the driver gets stuck, and the assertion after
    // the loop then fails.
    for (int i = 0; i < 1000 && status == DriverStatus::Running; ++i) {
        std::size_t before = d.position();
        status = d.step();
        // The position is an index into the commands and equals their number at the end of the
        // script, so it is checked before it is used to look up the line.
        if (d.position() != before && d.position() < d.commands().size())
            log(std::to_string(d.commands()[d.position()].line));
        Director::getInstance()->mainLoop();
    }
    ASSERT_EQ(status, DriverStatus::Finished) << d.error();
    EXPECT_EQ(Director::getInstance()->getRunningScene()->getScreenName(), "SampleLayout");
    EXPECT_EQ(seen.front(), "5@Sample") << "the first part played is the running screen's";

    // Back on a screen whose parts have all played: the script ends, parts for other screens
    // left unplayed.
    run(SceneRegistry::create("Sample"));
    // Sample plays its one part, SampleNext plays its key back, and the return to Sample finds no
    // part left for it. That counts as a normal finish, unlike the case below, where the screen
    // never had a part.
    ScriptDriver round(
        parseScript("on-scene Sample\ngoto-scene SampleNext\non-scene SampleNext\nkey back\n"
                    "on-scene SampleLayout\nexpect-scene NeverPlayed\n"));
    EXPECT_EQ(drive(round), DriverStatus::Finished) << round.error();
    EXPECT_EQ(Director::getInstance()->getRunningScene()->getScreenName(), "Sample");

    // A screen with no part of its own: the driver waits, then fails naming the running scene.
    run(SceneRegistry::create("SampleLayout"));
    ScriptParseResult lone = parseScript("on-scene SampleNext\nend\n");
    ScriptDriver waiting(lone);
    waiting.setPartTimeout(0.5);
    EXPECT_EQ(drive(waiting), DriverStatus::Failed);
    EXPECT_EQ(waiting.error().rfind("script:1: ", 0), 0u) << waiting.error();
    EXPECT_NE(waiting.error().find("SampleLayout"), std::string::npos) << waiting.error();
}

// These scripts all parse, as the helper script checks, so the failures belong to the run and
// depend on what is on screen or on disk.
TEST_F(QaDriverTest, RunTimeFailuresNameTheLine) {
    SceneRegistry::clear();
    registerSampleScenes();
    run(SceneRegistry::create("Sample"));
    fs::path dir = scratch("fail");
    struct Case {
        std::string script;
        std::string prefix, mention;
    };
    // Both ends of a drag are looked up, so a bad second target is enough to fail it. A dump does
    // not create the folder it is to be written in. A capture fails when the driver was given no
    // function to make it, which is the case until setCapture is called.
    const std::vector<Case> cases = {
        {"wait 0.1\ntap @background/nothing", "script:2: ", "@background/nothing"},
        {"drag @red @nowhere 3", "script:1: ", "@nowhere"},
        {"expect-scene Other", "script:1: ", "Sample"},
        {"# c\ndump " + (dir / "missing-dir" / "x.json").string(), "script:2: ", "x.json"},
        {"capture shot.png", "script:1: ", "capture"},
    };
    for (const Case& c : cases) {
        ScriptDriver d = script(c.script);
        EXPECT_EQ(drive(d), DriverStatus::Failed) << c.script;
        EXPECT_EQ(d.error().rfind(c.prefix, 0), 0u) << c.script << " -> " << d.error();
        EXPECT_NE(d.error().find(c.mention), std::string::npos) << c.script << " -> " << d.error();
    }

    // The capture back end's failure comes back with the line too; relative paths are from the
    // current directory.
    ScriptDriver d = script("wait 0\ncapture shots/a.png\n");
    std::string asked;
    // The capture function can refuse at once by returning false with a reason. It receives the
    // full path, while the error shows the path as the script wrote it, so the message can be
    // matched with the script's line.
    d.setCapture([&](const std::string& path, std::string& why, ScriptDriver::CaptureFailedFn) {
        asked = path;
        why = "disk full";
        return false;
    });
    EXPECT_EQ(drive(d), DriverStatus::Failed);
    EXPECT_EQ(d.error(), "script:2: capture shots/a.png: disk full");
    EXPECT_EQ(asked, (fs::current_path() / "shots/a.png").string());

    // A capture written after its step that fails fails the script at the next step, naming the
    // capture's line; before that step it is the unreported failure a run's end checks.
    ScriptDriver later = script("capture a.png\nwait 0.1\ncapture b.png\n");
    // This capture function accepts the request and keeps the callback, standing in for a write
    // that is still going on. Returning true means that the capture was started; a later call of
    // the callback is how its failure gets back to the driver.
    std::vector<ScriptDriver::CaptureFailedFn> pending;
    later.setCapture([&](const std::string&, std::string&, ScriptDriver::CaptureFailedFn failed) {
        pending.push_back(std::move(failed));
        return true;
    });
    EXPECT_EQ(later.step(), DriverStatus::Running);  // capture a.png, then the wait starts
    EXPECT_EQ(later.unreportedCaptureFailure(), "");
    ASSERT_EQ(pending.size(), 1u);
    // The failure arrives between two steps. Until the next step picks it up, it is visible only
    // through unreportedCaptureFailure; that step then moves it to error and clears it here, so
    // that it is not reported twice.
    pending[0]("disk full");
    EXPECT_EQ(later.unreportedCaptureFailure(), "script:1: capture a.png: disk full");
    EXPECT_EQ(later.step(), DriverStatus::Failed);
    EXPECT_EQ(later.error(), "script:1: capture a.png: disk full");
    EXPECT_EQ(later.unreportedCaptureFailure(), "");  // reported now
    EXPECT_EQ(pending.size(), 1u);                    // the script stopped before its second capture
}

TEST_F(QaDriverTest, TouchesAreTracedWithClaimed) {
    SceneRegistry::clear();
    registerSampleScenes();
    fs::path dir = scratch("trace");
    // The trace is opened before the scene runs and closed before the file is read back. The
    // checks below therefore see the complete file.
    ASSERT_TRUE(Trace::open((dir / "t.jsonl").string()));
    run(SceneRegistry::create("Sample"));
    ScriptDriver d = script("tap @panel/red\ntap 5,5\nkey back\n");
    ASSERT_EQ(drive(d), DriverStatus::Finished) << d.error();
    Trace::close();
    std::vector<json::Value> lines = json::readLines((dir / "t.jsonl").string());
    std::vector<std::string> touches;
    // Each touch becomes a short string such as began@1:claimed. The claimed field is on the began
    // lines alone, since that is when a listener decides. The tap on the red square is claimed by
    // it, and the one at (5,5) meets no listener that wants it. The latter is still traced with
    // both its events.
    for (const auto& l : lines) {
        if (l["ev"].str() == "touch") {
            std::string s = l["phase"].str() + "@" + std::to_string(int(l["f"].num()));
            if (l.has("claimed")) s += l["claimed"].boolean() ? ":claimed" : ":free";
            touches.push_back(s);
        }
    }
    EXPECT_EQ(touches, (std::vector<std::string>{"began@1:claimed", "ended@2", "began@3:free", "ended@4"}));
    // The key and the log line show that the input reached the sample's own handlers and was not
    // merely written to the trace by the sender.
    bool tapped = false, back = false;
    for (const auto& l : lines) {
        if (l["ev"].str() == "log" && l["text"].str() == "Sample: tapped red") tapped = true;
        if (l["ev"].str() == "key" && l["name"].str() == "back") back = true;
    }
    EXPECT_TRUE(tapped);
    EXPECT_TRUE(back);
}

// --- dumps --------------------------------------------------------------------------------------

TEST_F(QaDriverTest, DumpHoldsEveryFieldOfEveryNode) {
    Scene* scene = Scene::create();
    scene->setScreenName("DumpScene");
    Node* parent = box(scene, "parent \"quoted\"", Rect(100, 200, 50, 60));
    parent->setScale(2, 3);
    Node* late = box(parent, "late", Rect(1, 2, 3, 4), 2);
    late->setRotation(90);
    late->setOpacity(128);
    late->setVisible(false);
    late->setGlobalZOrder(1.5f);
    late->setAnchorPoint(Vec2(0.5f, 0.5f));
    box(parent, "early", Rect(5, 6, 10, 20), -1);
    run(scene);

    // The dump is parsed instead of being compared as text, so the order of the keys and the
    // spacing may change freely. The test for a value comes before isObject, which must not be
    // called on an empty optional.
    std::optional<json::Value> doc = json::parse(dumpNodeTree(*scene));
    ASSERT_TRUE(doc && doc->isObject()) << dumpNodeTree(*scene);
    const json::Value& root = *doc;
    EXPECT_EQ(root["type"].str(), "Scene");
    EXPECT_EQ(root["screen"].str(), "DumpScene");
    ASSERT_EQ(root["children"].arr().size(), 1u);
    const json::Value& p = root["children"][0];
    for (const char* key : {"name", "type", "position", "worldPosition", "anchor", "contentSize", "scaleX", "scaleY",
                            "rotation", "opacity", "visible", "localZ", "globalZ", "boundingBox", "children"})
        EXPECT_TRUE(p.has(key)) << key;
    EXPECT_EQ(p["name"].str(), "parent \"quoted\"");
    EXPECT_EQ(p["type"].str(), "Node");
    EXPECT_EQ(p["position"]["x"].num(), 100);
    EXPECT_EQ(p["scaleX"].num(), 2);
    EXPECT_EQ(p["scaleY"].num(), 3);
    // The parent is 50 by 60 with a scale of 2 by 3, so its box is 100 by 180, while its position
    // stays in its own parent's units.
    EXPECT_EQ(p["boundingBox"]["width"].num(), 100);
    EXPECT_EQ(p["boundingBox"]["height"].num(), 180);

    // Children in drawing order: z -1 before z 2.
    ASSERT_EQ(p["children"].arr().size(), 2u);
    const json::Value& early = p["children"][0];
    const json::Value& l = p["children"][1];
    EXPECT_EQ(early["name"].str(), "early");
    EXPECT_EQ(early["localZ"].num(), -1);
    EXPECT_EQ(early["position"]["x"].num(), 5);
    // World values go through the parent: the child's (5, 6) times the scale (2, 3) plus the
    // parent's (100, 200) is (110, 218), and its 10 by 20 size becomes 20 by 60. The local
    // position above must stay 5, so a reader of a dump can tell where a node was put from where
    // it ends up.
    EXPECT_EQ(early["worldPosition"]["x"].num(), 100 + 2 * 5);
    EXPECT_EQ(early["worldPosition"]["y"].num(), 200 + 3 * 6);
    EXPECT_EQ(early["boundingBox"]["x"].num(), 110);
    EXPECT_EQ(early["boundingBox"]["y"].num(), 218);
    EXPECT_EQ(early["boundingBox"]["width"].num(), 20);
    EXPECT_EQ(early["boundingBox"]["height"].num(), 60);
    EXPECT_EQ(l["name"].str(), "late");
    EXPECT_EQ(l["rotation"].num(), 90);
    EXPECT_EQ(l["opacity"].num(), 128);
    // An invisible node is listed like the others, so a dump can answer why something does not
    // show. The check for isBool guards against the flag being written as a number.
    EXPECT_FALSE(l["visible"].boolean());
    EXPECT_TRUE(l["visible"].isBool());
    EXPECT_EQ(l["globalZ"].num(), 1.5);
    EXPECT_EQ(l["localZ"].num(), 2);
    EXPECT_EQ(l["anchor"]["x"].num(), 0.5);
    EXPECT_EQ(l["contentSize"]["width"].num(), 3);
    EXPECT_EQ(l["contentSize"]["height"].num(), 4);
    // Turned 90 degrees inside a 2x3 parent: 3x4 becomes 4 wide (x2) and 3 high (x3).
    EXPECT_NEAR(l["boundingBox"]["width"].num(), 8, 1e-4);
    EXPECT_NEAR(l["boundingBox"]["height"].num(), 9, 1e-4);
    EXPECT_TRUE(l["children"].isArray());
    EXPECT_TRUE(l["children"].arr().empty());

    fs::path dir = scratch("dump");
    std::string err;
    EXPECT_TRUE(writeDump(*scene, (dir / "d.json").string(), &err)) << err;
    // The file has to hold exactly the text dumpNodeTree returns, so checks made on the string
    // above hold for the file too.
    EXPECT_EQ(readAll((dir / "d.json").string()), dumpNodeTree(*scene));
    // A missing folder is not created: the write fails and the reason names the file.
    EXPECT_FALSE(writeDump(*scene, (dir / "no" / "such" / "d.json").string(), &err));
    EXPECT_NE(err.find("d.json"), std::string::npos) << err;
}

// --- the monkey ---------------------------------------------------------------------------------

TEST_F(QaDriverTest, MonkeyIsRepeatableBalancedAndOnScreen) {
    // Runs 200 actions from a clean Director. SetUp is called again by hand because each recording
    // needs a new view and a frame count that starts from zero; without that, the second
    // recording's frame numbers would go on from the first, and equal runs would look different.
    auto record = [this](uint64_t seed) {
        Director::reset();
        SetUp();
        std::vector<Seen> seen;
        run(recordingScene(seen));
        Monkey m(200, seed);
        EXPECT_EQ(drive(m, 100000), DriverStatus::Finished);
        EXPECT_EQ(m.actionsDone(), 200);
        return seen;
    };
    std::vector<Seen> a = record(42), b = record(42), c = record(43);
    // Positions are compared exactly, with no tolerance, because a seed must reproduce the run and
    // not something close to it.
    auto same = [](const std::vector<Seen>& x, const std::vector<Seen>& y) {
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (x[i].what != y[i].what || x[i].frame != y[i].frame || !(x[i].at == y[i].at)) return false;
        return true;
    };
    EXPECT_TRUE(same(a, b)) << "the same seed gives the same events";
    EXPECT_FALSE(same(a, c)) << "another seed gives others";

    // Walks the events as a small state machine: down says whether a touch is in progress, and
    // moves counts its moved events since it began. When the touch ends, no moves makes it a tap
    // and one or more a drag.
    int backs = 0, taps = 0, drags = 0;
    bool down = false;
    int moves = 0;
    uint64_t lastFrame = 0;
    for (const Seen& s : a) {
        // The upper bounds are exclusive, so the points lie in 0 up to 640 by 0 up to 960, and an
        // event exactly on the far edge would count as off the screen. Keys carry no position and
        // are left out.
        if (!s.what.starts_with("key:")) {
            EXPECT_GE(s.at.x, 0);
            EXPECT_LT(s.at.x, 640);
            EXPECT_GE(s.at.y, 0);
            EXPECT_LT(s.at.y, 960);
        }
        // Strictly greater, so two events in one frame fail. Starting from 0 is enough, because
        // the first scene's frame has already run and the count is at least 1 when the monkey
        // starts.
        EXPECT_GT(s.frame, lastFrame) << "one event per frame";
        lastFrame = s.frame;
        if (s.what == "key:back") {
            EXPECT_FALSE(down) << "no key in the middle of a touch";
            ++backs;
        } else if (s.what == "began") {
            EXPECT_FALSE(down) << "a touch began while another was down";
            down = true;
            moves = 0;
        } else if (s.what == "moved") {
            EXPECT_TRUE(down);
            ++moves;
        } else if (s.what == "ended") {
            EXPECT_TRUE(down);
            down = false;
            (moves ? drags : taps)++;
        } else {
            ADD_FAILURE() << "unexpected " << s.what;
        }
    }
    EXPECT_FALSE(down) << "the last touch was ended";
    // One action is either a key or a complete touch, however many events the touch takes. That is
    // why the three counts add up to the 200 asked for while the list of events is longer.
    EXPECT_EQ(backs + taps + drags, 200);
    EXPECT_GT(backs, 0);
    // One in twenty of 200 actions is about 10, and the bounds leave wide room around it. The seed
    // is fixed, so the counts are the same on each run and the test does not fail by chance.
    EXPECT_LT(backs, 30) << "about one in twenty";
    EXPECT_GT(taps, 50);
    EXPECT_GT(drags, 50);
}

// --- the binary, headless -----------------------------------------------------------------------

namespace {

struct RunResult {
    // Stays at -1 when the process could not be started or waited for, so it cannot be mistaken
    // for an exit status, which lies between 0 and 255.
    int status = -1;
    std::string out, err;
};

// The folder comes from a macro that the build has to define, as does the path of the binary. The
// runs change their working directory, so a relative path here would not be found.
const std::string kAssets = TUFTWICK_ASSETS_DIR;

/// The status of a run started as another user when it could not become that user.
constexpr int kCannotBecomeNobody = 119;

/// Starts the tuftwick binary with `args` in `cwd`, the environment plus `env` ("NAME=value");
/// its stdout and stderr go to `cwd`/.stdout and .stderr. `asNobody`: as the user nobody (the
/// test runs as root, for whom permissions do not hold), else kCannotBecomeNobody.
pid_t startTuftwick(const std::vector<std::string>& args, const fs::path& cwd, const std::vector<std::string>& env,
                    bool asNobody = false) {
    // The two paths are put together before the child changes its directory and are opened after
    // it, so cwd has to be absolute.
    fs::path outFile = cwd / ".stdout", errFile = cwd / ".stderr";
    // If fork fails, -1 is returned and no child exists; waitTuftwick then leaves the status at
    // -1. The child only ever leaves through execv or _exit. An ordinary exit would run the test
    // process's static destructors in the child and delete the scratch folder that the parent is
    // still using.
    pid_t pid = ::fork();
    if (pid == 0) {
        // Each step that can fail before the binary runs has its own status: 119 for the change of
        // user, 120 for the folder, 121 for the output files and 122 for an execv that returned. A
        // test that reports one of these never got as far as the binary.
        if (::chdir(cwd.c_str()) != 0) ::_exit(120);
        // The files are opened before the change of user, because nobody may have no right to
        // create them in this folder. Descriptors that are already open stay usable afterwards.
        std::FILE* o = std::freopen(outFile.c_str(), "w", stdout);
        std::FILE* e = std::freopen(errFile.c_str(), "w", stderr);
        if (!o || !e) ::_exit(121);
        // The order matters: groups first, then the group id, then the user id, because a process
        // that has given up root may no longer change its groups. Real, effective and saved ids
        // are all set, so the binary has no root id left to return to.
        if (asNobody && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                         ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(kCannotBecomeNobody);
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
        // These come after the two defaults above, which leave a variable alone if it is already
        // set, so a test's own value wins over both the environment and the defaults. putenv keeps
        // the pointer it is given instead of copying the text, which is fine because env lives
        // until execv.
        for (const std::string& kv : env) ::putenv(const_cast<char*>(kv.c_str()));
        std::vector<char*> argv;
        std::string bin = TUFTWICK_BIN;
        argv.push_back(bin.data());
        // execv wants pointers to writable characters and a null pointer at the end. The copy
        // provides the storage and must not change once the pointers have been taken.
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(bin.c_str(), argv.data());
        ::_exit(122);
    }
    return pid;
}

/// Waits for a run started by startTuftwick.
RunResult waitTuftwick(pid_t pid, const fs::path& cwd) {
    // The folder must be the one the run was started in, since the output is read from there once
    // the process has ended. A process can be waited for once, so this is called one time for each
    // start.
    fs::path outFile = cwd / ".stdout", errFile = cwd / ".stderr";
    RunResult r;
    int st = 0;
    // A process killed by a signal is given as 128 plus the signal's number, as a shell does. A
    // binary that catches the signal and exits with that same number looks identical here, so
    // tests that care about the difference also look at the trace.
    if (pid > 0 && ::waitpid(pid, &st, 0) == pid) r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = readAll(outFile.string());
    r.err = readAll(errFile.string());
    return r;
}

/// Runs the tuftwick binary and waits for it.
RunResult runTuftwick(const std::vector<std::string>& args, const fs::path& cwd,
                      const std::vector<std::string>& env = {}) {
    return waitTuftwick(startTuftwick(args, cwd, env), cwd);
}

std::string describe(const RunResult& r) {
    return "status " + std::to_string(r.status) + "\n--- stderr:\n" + r.err + "\n--- stdout:\n" + r.out.substr(0, 4000);
}

/// A working folder with an empty assets folder (for the runs that must refuse it). Runs use the
/// built assets and start the engine's sample screen by name, whatever the binary's own first
/// screen is.
class QaBinaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named after the running test, so each test gets its own, emptied at the
        // start. Several runs within one test share it, along with the data folder inside, and see
        // what the earlier runs left there.
        dir = scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir / "assets");
    }
    // The stream is a temporary that is closed at the end of the statement, so the text is on disk
    // before a run starts. Missing folders are not created and a failed write is silent; tests
    // that use a subfolder create it first.
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    /// A headless run of `script` against the sample with a trace.
    RunResult runScript(const std::string& script, std::vector<std::string> extra = {}) {
        // The script and the trace have fixed names, so each call replaces those of the call
        // before, and trace gives the lines of the latest run. A test that compares two runs has
        // to read the first trace before it starts the second.
        write("s.qa", script);
        std::vector<std::string> args = {"--headless", "--script", "s.qa",  "--trace",    "t.jsonl", "--scene",
                                         "Sample",     "--assets", kAssets, "--data-dir", "data"};
        args.insert(args.end(), extra.begin(), extra.end());
        return runTuftwick(args, dir);
    }
    std::vector<json::Value> trace() { return json::readLines((dir / "t.jsonl").string()); }
    fs::path dir;
};

/// `ev` lines as "ev:field=value,..." strings, for compact comparisons.
std::vector<std::string> events(const std::vector<json::Value>& lines, const std::string& ev,
                                const std::vector<std::string>& fields) {
    std::vector<std::string> out;
    // Lines of other kinds are skipped and the order of the rest is kept, so comparing the result
    // also checks the sequence. A field that is missing, or is neither text, flag nor number,
    // shows as "-": an ended touch reads "phase=ended x=160 y=600 claimed=-". Numbers are printed
    // with %g, so 160.0 comes out as 160, and digits beyond the sixth are lost.
    for (const auto& l : lines) {
        if (l["ev"].str() != ev) continue;
        std::string s;
        for (const std::string& f : fields) {
            const json::Value& v = l[f];
            std::string text = v.isString() ? v.str() : v.isBool() ? (v.boolean() ? "true" : "false") : "-";
            if (v.isNumber()) {
                char b[32];
                std::snprintf(b, sizeof b, "%g", v.num());
                text = b;
            }
            s += (s.empty() ? "" : " ") + f + "=" + text;
        }
        out.push_back(s);
    }
    return out;
}

}  // namespace

// Plays a round trip from Sample to SampleNext and back, then checks the whole trace against it:
// first the form of each line, then the sequence for each kind of event. The lists are compared in
// full, so an extra event fails the test just as a missing one does.
TEST_F(QaBinaryTest, ScriptAgainstTheSample) {
    RunResult r = runScript(
        "wait-scene Sample\n"
        "tap @panel/red\n"
        "tap 5,5\n"
        "tap @background/next\n"
        "wait-scene SampleNext\n"
        "key back\n"
        "wait-scene Sample 2\n"
        "expect-scene Sample\n");
    ASSERT_EQ(r.status, 0) << describe(r);
    std::vector<json::Value> lines = trace();
    ASSERT_FALSE(lines.empty());

    // Every line has t (three decimals in the text), f and ev, in order.
    std::ifstream raw(dir / "t.jsonl");
    // The text is read again beside the parsed values because a parsed number no longer shows how
    // many decimals were written.
    std::string text;
    double lastT = 0, lastF = 0;
    for (std::size_t i = 0; std::getline(raw, text) && i < lines.size(); ++i) {
        EXPECT_EQ(text.rfind("{\"t\":", 0), 0u) << text;
        std::size_t dot = text.find('.'), comma = text.find(',');
        // The time is the first field, so the first dot and the first comma belong to it. Three
        // digits between them put the comma four places after the dot.
        EXPECT_EQ(comma - dot, 4u) << "t with three decimals: " << text;
        ASSERT_TRUE(lines[i]["t"].isNumber() && lines[i]["f"].isNumber() && lines[i]["ev"].isString()) << text;
        // Not strictly greater: several events may fall in one frame and share both their time and
        // their number.
        EXPECT_GE(lines[i]["t"].num(), lastT);
        EXPECT_GE(lines[i]["f"].num(), lastF);
        lastT = lines[i]["t"].num();
        lastF = lines[i]["f"].num();
    }

    EXPECT_EQ(events(lines, "app", {"op"}).front(), "op=launch");
    EXPECT_EQ(events(lines, "app", {"op", "code"}).back(), "op=exit code=0");
    EXPECT_EQ(lines.back()["ev"].str(), "app") << "the exit is the last line";
    // During a fade both screens are alive: the new one enters before the old one exits, and is
    // fully entered after that. The first screen replaces nothing, so it has no exit between its
    // enter and its entered.
    EXPECT_EQ(
        events(lines, "scene", {"name", "phase"}),
        (std::vector<std::string>{"name=Sample phase=run", "name=Sample phase=enter", "name=Sample phase=entered",
                                  "name=SampleNext phase=run", "name=SampleNext phase=enter", "name=Sample phase=exit",
                                  "name=SampleNext phase=entered", "name=Sample phase=run", "name=Sample phase=enter",
                                  "name=SampleNext phase=exit", "name=Sample phase=entered"}));
    // The red square sits at panel (320,600) - (240,80) + (20,20) + (60,60): its centre is (160,600).
    EXPECT_EQ(events(lines, "touch", {"phase", "x", "y", "claimed"}),
              (std::vector<std::string>{"phase=began x=160 y=600 claimed=true", "phase=ended x=160 y=600 claimed=-",
                                        "phase=began x=5 y=5 claimed=false", "phase=ended x=5 y=5 claimed=-",
                                        "phase=began x=320 y=250 claimed=true", "phase=ended x=320 y=250 claimed=-"}));
    EXPECT_EQ(events(lines, "key", {"name"}), std::vector<std::string>{"name=back"});
    std::vector<std::string> logs = events(lines, "log", {"text"});
    EXPECT_NE(std::find(logs.begin(), logs.end(), "text=Sample: tapped red"), logs.end());
    EXPECT_NE(std::find(logs.begin(), logs.end(), "text=SampleNext: back"), logs.end());
    // Frame numbers of the touches: the script starts after frame 1 (the first scene's frame).
    auto touchFrames = events(lines, "touch", {"f"});
    EXPECT_EQ(touchFrames[0], "f=1");
    EXPECT_EQ(touchFrames[1], "f=2");
    EXPECT_EQ(touchFrames[2], "f=3");
}

// --stats prints its summary on stderr at the end; the run and its trace are as without it.
TEST_F(QaBinaryTest, StatsSummariseTheRun) {
    const std::string script = "wait-scene Sample\ntap @panel/red\ncapture shot.png\nwait 0.5\n";
    RunResult plain = runScript(script);
    ASSERT_EQ(plain.status, 0) << describe(plain);
    std::string plainTrace = readAll((dir / "t.jsonl").string());
    RunResult r = runScript(script, {"--stats"});
    ASSERT_EQ(r.status, 0) << describe(r);
    // The traces must match to the byte although one run measures itself. The measured values
    // differ from run to run, so they may go to stderr but never into the trace.
    EXPECT_EQ(readAll((dir / "t.jsonl").string()), plainTrace);
    for (const char* part : {"stats: ", " frames", "stats: update ", "stats: draw list ", "stats: render ", " p99 ",
                             "stats: worst frames:", "Sample", "stats: peak RSS ", "stats: decoded texture bytes "})
        EXPECT_NE(r.err.find(part), std::string::npos) << part << "\n" << describe(r);
    EXPECT_EQ(plain.err.find("stats:"), std::string::npos) << describe(plain);
}

TEST_F(QaBinaryTest, SameScriptSameTrace) {
    // A byte for byte match means that nothing in the trace, the times included, may depend on how
    // fast the machine happens to run. The drag, the change of screen and the wait give timing a
    // chance to show up as a difference.
    const std::string script = "wait-scene Sample\ndrag @panel/red @panel/blue 5\ntap @next\nwait 1\n";
    ASSERT_EQ(runScript(script).status, 0);
    std::string first = readAll((dir / "t.jsonl").string());
    ASSERT_EQ(runScript(script).status, 0);
    EXPECT_EQ(readAll((dir / "t.jsonl").string()), first);
}

TEST_F(QaBinaryTest, UnresolvableTargetEndsWithStatus3) {
    RunResult r = runScript("wait-scene Sample\n# a comment line\ntap @panel/purple\ntap 1,1\n");
    EXPECT_EQ(r.status, 3) << describe(r);
    EXPECT_NE(r.err.find("script:3: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("@panel/purple"), std::string::npos) << r.err;
    std::vector<json::Value> lines = trace();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(events(lines, "app", {"op", "code"}).back(), "op=exit code=3");
    EXPECT_TRUE(events(lines, "touch", {"phase"}).empty()) << "nothing after the failing line ran";

    // The two commands reach the same status in different ways: wait-scene gives the screen half a
    // second to appear before it fails, while expect-scene looks at the running screen once.
    r = runScript("wait-scene SampleNext 0.5\n");
    EXPECT_EQ(r.status, 3) << describe(r);
    EXPECT_NE(r.err.find("script:1: "), std::string::npos) << r.err;
    r = runScript("expect-scene SampleNext\n");
    EXPECT_EQ(r.status, 3) << describe(r);
    EXPECT_NE(r.err.find("script:1: "), std::string::npos) << r.err;
}

TEST_F(QaBinaryTest, DumpAndCaptureWriteRelativeToTheDataFolder) {
    // The out folder is made beforehand because dumps and captures do not create folders. In the
    // binary, relative names start from the data folder and not from the current directory as in
    // the bare driver; the check on the other location below tells the two apart.
    fs::create_directories(dir / "data" / "out");
    RunResult r = runScript("wait-scene Sample\ndump out/tree.json\ncapture out/shot.png\n");
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_FALSE(fs::exists(dir / "out" / "tree.json")) << "nothing lands where the run was started";
    std::optional<json::Value> doc = json::parse(readAll((dir / "data/out/tree.json").string()));
    ASSERT_TRUE(doc && doc->isObject());
    EXPECT_EQ((*doc)["type"].str(), "Scene");
    EXPECT_EQ((*doc)["screen"].str(), "Sample");
    const json::Value& bg = (*doc)["children"][0];
    EXPECT_EQ(bg["name"].str(), "background");
    EXPECT_EQ(bg["type"].str(), "LayerColor");
    // Points into doc, so doc must not change while it is in use. It stays null if the panel or
    // the square is missing, and the assertion after the loops catches that before it is used.
    const json::Value* red = nullptr;
    for (const auto& c : bg["children"].arr())
        if (c["name"].str() == "panel")
            for (const auto& k : c["children"].arr())
                if (k["name"].str() == "red") red = &k;
    ASSERT_TRUE(red);
    // The panel's corner is at (320 - 240, 600 - 80) = (80, 520), and the square sits at (20, 20)
    // in it, so its world corner is (100, 540). Half of its 120 added to that gives the centre
    // (160, 600), the point at which the tap on @panel/red arrives in the sample test.
    EXPECT_EQ((*red)["boundingBox"]["x"].num(), 100);
    EXPECT_EQ((*red)["boundingBox"]["y"].num(), 540);
    EXPECT_EQ((*red)["boundingBox"]["width"].num(), 120);
    EXPECT_EQ((*red)["worldPosition"]["x"].num(), 100);
    EXPECT_EQ((*red)["position"]["x"].num(), 20);

    std::string png = readAll((dir / "data/out/shot.png").string());
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

    // Captures are written on workers side by side: a file captured twice ends as the later frame.
    r = runScript(
        "wait-scene Sample\ncapture out/twice.png\ntap @next\nwait-scene SampleNext\nwait 1\n"
        "capture out/twice.png\ncapture out/next.png\n");
    ASSERT_EQ(r.status, 0) << describe(r);
    // The file captured twice must equal next.png, taken right after it on the same settled
    // screen, and must differ from the earlier picture of Sample. The first check alone would also
    // pass if all captures came out the same.
    EXPECT_EQ(readAll((dir / "data/out/twice.png").string()), readAll((dir / "data/out/next.png").string()));
    EXPECT_NE(readAll((dir / "data/out/twice.png").string()), png);

    // A capture's file is written on a worker: one that cannot be written fails the run at a later
    // step, or at the script's end, or (a run cut short) when the run ends; the line is named, and
    // the trace's exit says the status the process ends with.
    for (const auto& [text, extra] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"wait-scene Sample\ncapture no/such/dir/shot.png\n", {}},
             {"wait-scene Sample\ncapture no/such/dir/shot.png\nwait 1\ntap 5,5\n", {}},
             {"wait-scene Sample\ncapture no/such/dir/shot.png\nwait 10\n", {"--frames", "3"}}}) {
        // The three scripts cover the three places where the failure can surface: the end of the
        // script, a later step, and a run stopped by its frame limit while the script still waits.
        // Without the failed capture, the limit alone would end the run with 0.
        r = runScript(text, extra);
        EXPECT_EQ(r.status, 3) << text << describe(r);
        EXPECT_NE(r.err.find("script:2: capture no/such/dir/shot.png: "), std::string::npos) << text << r.err;
        EXPECT_EQ(events(trace(), "app", {"op", "code"}).back(), "op=exit code=3") << text;
    }
}

// However a run ends, the trace's last line is the exit with the status the process ends with: the
// script's end, a limit, a failing line, a capture that could not be written (its name taken by a
// folder) found at the script's end or after a limit cut the run short, the exit popup's yes.
TEST_F(QaBinaryTest, TheTracedExitIsTheExitStatus) {
    fs::create_directories(dir / "data" / "taken.png");
    // The popup's yes ends the process from inside the frame; a capture just before may still be
    // being written then.
    const std::string exitPopup = "wait-scene GamePlaySceneFaceSpa\nwait 2.5\nkey back\nwait 1.5\n";
    const std::string yes = "tap @text/yes\nwait 5\n";
    // The screen has a default, so the cases that run on Sample leave it out and the two with the
    // popup name their own. The cases come in pairs, without and with a failed capture, and show
    // that such a failure turns an ending with status 0 into 3.
    struct Case {
        std::string script;
        std::vector<std::string> extra;
        int status;
        std::string scene = "Sample";
    } cases[] = {
        {"wait-scene Sample\ntap @next\n", {}, 0},
        {"wait-scene Sample\nwait 10\n", {"--frames", "3"}, 0},
        {"wait-scene Sample\nwait 10\n", {"--seconds", "0.5"}, 0},
        {"wait-scene Sample\ntap @panel/purple\n", {}, 3},
        {"wait-scene Sample\ncapture taken.png\n", {}, 3},
        {"wait-scene Sample\ncapture taken.png\nwait 10\n", {"--frames", "3"}, 3},
        {"wait-scene Sample\ncapture taken.png\nwait 10\n", {"--seconds", "0.5"}, 3},
        {exitPopup + yes, {}, 0, "GamePlaySceneFaceSpa"},
        {exitPopup + "capture taken.png\n" + yes, {}, 3, "GamePlaySceneFaceSpa"},
    };
    for (const Case& c : cases) {
        write("s.qa", c.script);
        std::vector<std::string> args = {"--headless", "--script", "s.qa",  "--trace",    "t.jsonl", "--scene",
                                         c.scene,      "--assets", kAssets, "--data-dir", "data"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        RunResult r = runTuftwick(args, dir);
        EXPECT_EQ(r.status, c.status) << c.script << describe(r);
        std::vector<json::Value> lines = trace();
        ASSERT_FALSE(lines.empty()) << c.script;
        EXPECT_EQ(lines.back()["ev"].str(), "app") << c.script;
        EXPECT_EQ(lines.back()["op"].str(), "exit") << c.script;
        // Compared with the status the process really had, not with the expected one. If the
        // status is wrong, this check still says whether the trace and the process agree.
        EXPECT_EQ(lines.back()["code"].num(), r.status) << c.script << describe(r);
        if (c.status == 3 && c.script.find("taken.png") != std::string::npos) {
            EXPECT_NE(r.err.find("capture taken.png: "), std::string::npos) << c.script << r.err;
        }
    }
}

TEST_F(QaBinaryTest, BadInputExitsWith2AndNamesTheFault) {
    write("bad.qa", "wait 1\n\ndrag 1,1 2,2\n");
    write("bad.txt", "bool a true\nint b many\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string mention;
    };
    // Status 2 marks arguments or files given to the run that are wrong, and status 1 an assets
    // folder that cannot serve. The mention is the option, file or name at fault, so the message
    // leads back to what was typed.
    const std::vector<Case> cases = {
        {{"--bogus"}, 2, "--bogus"},
        {{"--frames", "ten"}, 2, "--frames"},
        {{"--seconds", "1", "--frames", "2"}, 2, "--frames"},
        {{"--window", "big"}, 2, "--window"},
        {{"--monkey", "3"}, 2, "--seed"},
        {{"--headless", "--script", "bad.qa", "--assets", kAssets, "--data-dir", "data"}, 2, "script:3: "},
        {{"--headless", "--script", "missing.qa", "--assets", kAssets, "--data-dir", "data"}, 2, "missing.qa"},
        {{"--headless", "--frames", "1", "--settings", "bad.txt", "--assets", kAssets, "--data-dir", "data"},
         2,
         "settings:2: "},
        {{"--headless", "--frames", "1", "--settings", "nope.txt", "--assets", kAssets, "--data-dir", "data"},
         2,
         "nope.txt"},
        {{"--headless", "--frames", "1", "--scene", "Nowhere", "--assets", kAssets, "--data-dir", "data"},
         2,
         "Nowhere"},
        {{"--headless", "--frames", "1", "--assets", "no-assets-here", "--data-dir", "data"}, 1, "no-assets-here"},
        {{"--headless", "--demo", "--assets", "assets", "--data-dir", "data"}, 1, "game.qa"},
        {{"--headless", "--frames", "1", "--assets", "assets", "--data-dir", "data"},
         1,
         "holds none of the game's folders"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // The trace option goes last, behind the faulty argument, and still has to work: even a
        // refused command line leaves its exit in the trace. Parsing can therefore not simply stop
        // at the first bad option and forget the rest.
        args.insert(args.end(), {"--trace", "bad.jsonl"});
        // Removed before each case, so that a run which writes no trace cannot pass on the file of
        // the case before it.
        fs::remove(dir / "bad.jsonl");
        RunResult r = runTuftwick(args, dir);
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        EXPECT_EQ(r.status, c.status) << line << "\n" << describe(r);
        EXPECT_NE(r.err.find(c.mention), std::string::npos) << line << "\n" << describe(r);
        // The exit is traced once even though the run loop never started.
        std::vector<json::Value> lines = json::readLines((dir / "bad.jsonl").string());
        // The list has to hold the exit alone. A launch line would mean that the app had started
        // before the fault was noticed.
        EXPECT_EQ(events(lines, "app", {"op", "code"}),
                  std::vector<std::string>{"op=exit code=" + std::to_string(c.status)})
            << line;
    }
    RunResult help = runTuftwick({"--help"}, dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--monkey"), std::string::npos) << help.out;
}

TEST_F(QaBinaryTest, SettingsAreWrittenBeforeLaunchAndDataDirsAreMade) {
    // A string value is the rest of its line, so spaces, quotes and semicolons belong to it, and a
    // key with nothing after it gets an empty string. The values must arrive exactly as written.
    write("s.txt",
          "# typed values\nbool soundOn false\nint level 4\nstring name O'Brien; DROP TABLE x\nstring empty\n");
    RunResult r = runTuftwick({"--headless", "--frames", "3", "--settings", "s.txt", "--trace", "t.jsonl", "--scene",
                               "Sample", "--assets", kAssets, "--data-dir", "deep/data/dir"},
                              dir);
    ASSERT_EQ(r.status, 0) << describe(r);
    std::vector<json::Value> lines = trace();
    // The file's values come first, in its order (the launch may write keys of its own after).
    std::vector<std::string> settings = events(lines, "setting", {"key", "type", "value"});
    // Keeps the first four, which are the file's own. The minimum matters when there are fewer:
    // resize alone would pad the list with empty strings and blur the failure message.
    settings.resize(std::min<std::size_t>(settings.size(), 4));
    EXPECT_EQ(settings, (std::vector<std::string>{"key=soundOn type=bool value=false", "key=level type=int value=4",
                                                  "key=name type=string value=O'Brien; DROP TABLE x",
                                                  "key=empty type=string value="}));
    // The number of lines stands for not found. The loop keeps the first setting line, and the
    // comparison after it fails if there was none, because the index then stays past the end.
    std::size_t firstSetting = lines.size(), launch = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i]["ev"].str() == "setting" && firstSetting == lines.size()) firstSetting = i;
        if (lines[i]["ev"].str() == "app" && lines[i]["op"].str() == "launch") launch = i;
    }
    EXPECT_LT(firstSetting, launch) << "settings are in the store before launch";
    EXPECT_TRUE(fs::is_directory(dir / "deep/data/dir"));
    EXPECT_EQ(events(lines, "app", {"op", "code"}).back(), "op=exit code=0");

    // Without --data-dir: $XDG_DATA_HOME/tuftwick.
    r = runTuftwick({"--headless", "--frames", "1", "--settings", "s.txt", "--scene", "Sample", "--assets", kAssets},
                    dir, {"XDG_DATA_HOME=" + (dir / "xdg").string()});
    // The xdg folder did not exist before this run, so both it and the folder inside it have to be
    // created.
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_TRUE(fs::is_directory(dir / "xdg" / "tuftwick"));
}

TEST_F(QaBinaryTest, FramesSecondsAndTheMonkey) {
    RunResult r = runTuftwick({"--headless", "--fast", "--frames", "7", "--trace", "t.jsonl", "--scene", "Sample",
                               "--assets", kAssets, "--data-dir", "data"},
                              dir);
    ASSERT_EQ(r.status, 0) << describe(r);
    std::vector<json::Value> lines = trace();
    // The last line is the exit, and its frame number is the number of frames run: 7 as asked. In
    // the next run half a second at 30 frames a second gives 15, so --seconds counts simulated
    // time even when --fast lets the frames run unpaced.
    EXPECT_EQ(lines.back()["f"].num(), 7);
    r = runTuftwick({"--headless", "--fast", "--seconds", "0.5", "--trace", "t.jsonl", "--scene", "Sample", "--assets",
                     kAssets, "--data-dir", "data"},
                    dir);
    ASSERT_EQ(r.status, 0) << describe(r);
    lines = trace();
    EXPECT_EQ(lines.back()["f"].num(), 15);

    // Returns the whole trace as text, since each call overwrites the file. Two runs with one seed
    // must match to the byte, and another seed must not.
    auto monkey = [&](const std::string& seed) {
        RunResult m = runTuftwick({"--headless", "--monkey", "40", "--seed", seed, "--trace", "t.jsonl", "--scene",
                                   "Sample", "--assets", kAssets, "--data-dir", "data"},
                                  dir);
        EXPECT_EQ(m.status, 0) << describe(m);
        return readAll((dir / "t.jsonl").string());
    };
    std::string a = monkey("11"), b = monkey("11"), c = monkey("12");
    EXPECT_EQ(a, b) << "the same seed gives the same run";
    EXPECT_NE(a, c);
    // The file now holds the run with seed 12, the last of the three. The run below uses that seed
    // again without a trace, and its summary on stderr must give the number of actions and the
    // screens visited.
    std::vector<json::Value> ml = json::readLines((dir / "t.jsonl").string());
    EXPECT_FALSE(events(ml, "touch", {"phase"}).empty());
    RunResult last = runTuftwick({"--headless", "--monkey", "40", "--seed", "12", "--scene", "Sample", "--assets",
                                  kAssets, "--data-dir", "data"},
                                 dir);
    EXPECT_NE(last.err.find("monkey: 40 actions ("), std::string::npos) << describe(last);
    EXPECT_NE(last.err.find("(Sample"), std::string::npos) << describe(last);
    EXPECT_EQ(events(ml, "app", {"op", "code"}).back(), "op=exit code=0");
}

TEST_F(QaBinaryTest, SampleLayoutPlaysItsTimelines) {
    // Started directly because runScript begins on Sample. The wait of two seconds leaves room for
    // the opening animations before the tap in the middle of the screen.
    write("s.qa", "wait-scene SampleLayout\nwait 2\ntap 320,480\nwait 0.5\n");
    RunResult r = runTuftwick({"--headless", "--script", "s.qa", "--trace", "t.jsonl", "--scene", "SampleLayout",
                               "--assets", TUFTWICK_ASSETS_DIR, "--data-dir", "data"},
                              dir);
    ASSERT_EQ(r.status, 0) << describe(r);
    std::vector<json::Value> lines = trace();
    // The room plays its entrance once while the man's blink loops, and the looping nod comes
    // last. The list is complete, so a timeline that starts twice or not at all fails here. The
    // particle effect is reset exactly once.
    EXPECT_EQ(events(lines, "timeline", {"file", "node", "op", "anim", "loop"}),
              (std::vector<std::string>{"file=sample/sampleRoom.csb node=sampleRoom op=play anim=enter loop=false",
                                        "file=sample/sampleMan.csb node=man op=play anim=blink loop=true",
                                        "file=sample/sampleRoom.csb node=sampleRoom op=play anim=nod loop=true"}));
    EXPECT_EQ(events(lines, "particle", {"file", "op"}),
              std::vector<std::string>{"file=sample/sampleSparkle.plist op=reset"});
}

TEST_F(QaBinaryTest, FilesThatAreNotFilesAndTimesThatDoNotFitAreBadInput) {
    // A folder can often be opened like a file and fails only on reading, so it needs a message of
    // its own instead of passing for an empty script.
    fs::create_directories(dir / "folder.qa");
    write("long.qa", "wait-scene Sample\nwait 1e300\n");
    write("longer.qa", "wait-scene Sample 1e300\n");
    write("unknown.qa", "# the screen names are checked when the script loads\nwait-scene NoSuchScreen\n");
    // Over the size limits: one byte past 1 MiB of comment lines (a 64 MiB script peaked at 2.3 GB),
    // and a script that includes a 0.9 MiB file five times (4.5 MiB in all).
    const std::string line = "# " + std::string(61, 'x') + "\n";  // 64 bytes
    // A line is 2 + 61 + 1 = 64 bytes, which divides the limit of 1048576 evenly, so 16384 lines
    // make a file of exactly that size. That one is accepted, and the one with a single # more,
    // 1048577 bytes, is refused: the limit is inclusive.
    std::string mib;
    for (std::size_t i = 0; i < kMaxTextFileBytes / line.size(); ++i) mib += line;
    write("atlimit.qa", mib);
    write("big.qa", mib + "#");
    write("big.settings", mib + "#");
    // A hundred lines shorter than the limit, 1042176 bytes, so the file is fine by itself. Four
    // of them add up to 4168704 bytes, still under the total limit of 4194304, and the fifth goes
    // over it. The refusal therefore comes from the sum and not from a single file.
    write("part.qa", mib.substr(0, mib.size() - 100 * line.size()));
    write("includes.qa", "include part.qa\ninclude part.qa\ninclude part.qa\ninclude part.qa\ninclude part.qa\n");
    RunResult atLimit = runTuftwick(
        {"--headless", "--scene", "Sample", "--assets", kAssets, "--data-dir", "data", "--script", "atlimit.qa"}, dir);
    EXPECT_EQ(atLimit.status, 0) << "a script of exactly 1 MiB\n" << describe(atLimit);
    struct Case {
        std::vector<std::string> args;
        std::string mention;
    };
    const std::vector<Case> cases = {
        {{"--script", "folder.qa"}, "folder.qa: it is a folder"},
        {{"--frames", "1", "--settings", "folder.qa"}, "folder.qa: it is a folder"},
        {{"--script", "long.qa"}, "script:2: wait: '1e300'"},
        {{"--script", "longer.qa"}, "script:1: wait-scene: '1e300'"},
        {{"--script", "unknown.qa"}, "script:2: wait-scene: no screen is named 'NoSuchScreen'"},
        {{"--script", "big.qa"}, "big.qa: it is 1048577 bytes, over the limit of 1048576 bytes (1 MiB)"},
        {{"--frames", "1", "--settings", "big.settings"},
         "big.settings: it is 1048577 bytes, over the limit of 1048576 bytes (1 MiB)"},
        {{"--script", "includes.qa"}, "over 4194304 bytes (4 MiB)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--headless", "--scene", "Sample", "--assets", kAssets, "--data-dir", "data"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = runTuftwick(args, dir);
        // All of these are faults in what the run was given, so the status is 2 and never 3: the
        // times, names and sizes are checked while the script loads, before its first command
        // plays.
        EXPECT_EQ(r.status, 2) << c.args[1] << "\n" << describe(r);
        EXPECT_NE(r.err.find(c.mention), std::string::npos) << describe(r);
    }
}

// A trace that could not be written fails the run (status 1, the file and the reason on stderr),
// whether it is a file on a full device or the standard output; a run that failed already keeps
// its own status.
TEST_F(QaBinaryTest, ATraceThatCannotBeWrittenFailsTheRun) {
    // Every write to /dev/full fails for lack of space, which makes a full disk easy to produce.
    // The link has an ordinary file name, and the message must use the name that was given and not
    // the device behind it.
    fs::create_symlink("/dev/full", dir / "full.jsonl");
    struct Case {
        std::vector<std::string> args;
        bool fullStdout;  // the standard output goes to the full device too
        int status;
        std::string mention;
    };
    // In the cases with status 2 the run has another fault too, and that one decides the status,
    // though the trace's failure is still reported. In the last case only the standard output is
    // full while the trace goes to a normal file, so the run succeeds and says nothing about its
    // trace.
    const std::vector<Case> cases = {
        {{"--trace", "/dev/full"}, false, 1, "--trace: cannot write /dev/full: No space left on device"},
        {{"--trace", "full.jsonl"}, false, 1, "--trace: cannot write full.jsonl: No space left on device"},
        {{"--trace", "-"}, true, 1, "--trace: cannot write standard output: No space left on device"},
        {{"--trace", "/dev/full", "--scene", "Nowhere"}, false, 2, "--trace: cannot write /dev/full"},
        {{"--trace", "/dev/full", "--frames", "ten"}, false, 2, "--trace: cannot write /dev/full"},
        {{"--trace", "t.jsonl"}, true, 0, ""},
    };
    for (const Case& c : cases) {
        // Goes through the shell because startTuftwick sends the standard output to a file, and
        // these cases need it on the full device. The case's own arguments follow the common ones,
        // so a second --scene or --frames has to win over the first for the cases with status 2 to
        // fail as expected.
        std::string cmd = "cd '" + dir.string() + "' && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" +
                          TUFTWICK_BIN + "' --headless --frames 3 --scene Sample --assets '" + kAssets +
                          "' --data-dir data";
        std::string line;
        for (const auto& a : c.args) line += " " + a;
        cmd += line + (c.fullStdout ? " >/dev/full" : " >/dev/null") + " 2>err.txt";
        int raw = std::system(cmd.c_str());
        std::string err = readAll((dir / "err.txt").string());
        // std::system returns a wait status, not an exit code, so it must be taken apart with the
        // macros.
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == c.status) << line << ": " << raw << "\n" << err;
        if (c.mention.empty())
            EXPECT_EQ(err.find("--trace"), std::string::npos) << line << "\n" << err;
        else
            EXPECT_NE(err.find(c.mention), std::string::npos) << line << "\n" << err;
    }
    // Reads the trace of the last case, the only one written to t.jsonl, to show that it is
    // complete although the standard output was full.
    EXPECT_EQ(events(trace(), "app", {"op", "code"}).back(), "op=exit code=0");
}

// An assets folder that cannot be read is refused with the reason, not as a folder that is missing
// or holds none of the game's folders: the folder itself, one of the game's folders in it, the
// folder above it. Permissions do not hold for root, so a test run as root plays the binary as the
// user nobody, in a folder of the shared /tmp that nobody may pass through.
TEST_F(QaBinaryTest, AnUnreadableAssetsFolderSaysWhy) {
    const bool root = ::geteuid() == 0;
    std::string tmpl = (root ? fs::path("/tmp") : dir) / "tuftwick-assets-XXXXXX";
    // mkdtemp replaces the X characters in the string itself, so the path may be copied from it
    // only after the call. It creates the folder for its owner alone, which is why the mode is
    // widened further down: the user nobody has to get in.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr) << std::strerror(errno);
    const fs::path base = tmpl;
    // Cleans up on every way out, the early returns of a failed ASSERT and of the skip included.
    // An ordinary user cannot empty a folder that is closed to everyone, so permissions are put
    // back first. The loop opens each folder before the iterator steps into it, which lets it
    // reach what lies below.
    struct Remove {
        fs::path p;
        ~Remove() {
            std::error_code ec;
            for (const auto& e : fs::recursive_directory_iterator(p, fs::directory_options::skip_permission_denied, ec))
                ::chmod(e.path().c_str(), 0755);
            ::chmod(p.c_str(), 0755);
            fs::remove_all(p, ec);
        }
    } remove{base};
    ::chmod(base.c_str(), 0755);
    // The folder that is closed and the one named can differ. With the parent closed, the assets
    // folder is still the one to name, because that is the path that was asked for and could not
    // be reached.
    struct Case {
        std::string what;
        fs::path assets, locked, named;  // --assets, the folder closed to everyone, the one the message names
    };
    const std::vector<Case> cases = {
        {"the folder itself", base / "closed", base / "closed", base / "closed"},
        {"a game folder in it", base / "open", base / "open" / "sounds", base / "open" / "sounds"},
        {"the folder above it", base / "above" / "assets", base / "above", base / "above" / "assets"},
    };
    for (const Case& c : cases) {
        // Both game folders are created before anything is closed, so that the folder would be
        // accepted if it could be read. Closing it first would stop an ordinary user from creating
        // them.
        fs::create_directories(c.assets / "sounds");
        fs::create_directories(c.assets / "scenes");
        ASSERT_EQ(::chmod(c.locked.c_str(), 0), 0) << std::strerror(errno);
        RunResult r = waitTuftwick(
            startTuftwick({"--headless", "--frames", "1", "--scene", "Sample", "--assets", c.assets.string()}, base, {},
                          root),
            base);
        // This status comes from the child before it becomes the binary, so it says nothing about
        // the code under test. The case is skipped and not failed.
        if (r.status == kCannotBecomeNobody) GTEST_SKIP() << "cannot run as the user nobody: " << describe(r);
        EXPECT_EQ(r.status, 1) << c.what << "\n" << describe(r);
        EXPECT_NE(r.err.find("cannot read " + c.named.string() + ": Permission denied"), std::string::npos)
            << c.what << "\n"
            << describe(r);
        // Folders that cannot be read are easily taken for missing or empty ones. These two checks
        // make sure that neither of those messages is given along with the right one or in its
        // place.
        EXPECT_EQ(r.err.find("holds none"), std::string::npos) << c.what << "\n" << describe(r);
        EXPECT_EQ(r.err.find("does not exist"), std::string::npos) << c.what << "\n" << describe(r);
    }
}

// A run starts by removing what a killed run was writing into its data folder (downloads and
// captures under their partial names, either naming captures had), and nothing else.
TEST_F(QaBinaryTest, TheStartRemovesThePartialFilesAKilledRunLeft) {
    // A partial name is the file's name, then .part- and a suffix in one of two forms: two numbers
    // joined by a dash, or 16 hexadecimal digits.
    const std::vector<std::string> stale = {"GalleryImageName.png.part-4242-1", "shot.png.part-0123456789abcdef",
                                            "gameName0.jpg.part-fedcba9876543210"};
    // Near misses that must survive: a finished file, a suffix that is a word, one that is too
    // short, and a file with a proper partial name in a subfolder. The last one shows that the
    // clean-up looks at the data folder itself and does not go down into it.
    const std::vector<std::string> kept = {"GalleryImageName.png", "notes.part-one", "shot.png.part-12",
                                           "sub/x.png.part-0123456789abcdef"};
    fs::create_directories(dir / "data" / "sub");
    for (const std::string& f : stale) std::ofstream(dir / "data" / f) << "cut";
    for (const std::string& f : kept) std::ofstream(dir / "data" / f) << "kept";
    RunResult r = runTuftwick(
        {"--headless", "--frames", "1", "--scene", "Sample", "--assets", kAssets, "--data-dir", "data"}, dir);
    ASSERT_EQ(r.status, 0) << describe(r);
    for (const std::string& f : stale) EXPECT_FALSE(fs::exists(dir / "data" / f)) << f;
    for (const std::string& f : kept) EXPECT_TRUE(fs::exists(dir / "data" / f)) << f;
}

TEST_F(QaBinaryTest, NothingIsWrittenBeforeAnUnknownSceneIsRefused) {
    // The run also gets settings, which would be stored in the data folder. The scene's name
    // therefore has to be checked before the folder is made and before the settings are applied.
    write("s.txt", "bool soundOn false\n");
    RunResult r = runTuftwick({"--headless", "--frames", "1", "--settings", "s.txt", "--scene", "Nowhere", "--assets",
                               kAssets, "--data-dir", "fresh"},
                              dir);
    EXPECT_EQ(r.status, 2) << describe(r);
    EXPECT_FALSE(fs::exists(dir / "fresh")) << "the data folder was made before the refusal";
}

TEST_F(QaBinaryTest, ScriptAndMonkeyRunsUseAFreshDataFolderAndRemoveIt) {
    // The temporary folder has to exist before the run. Both places a run could choose for its
    // data lie inside the scratch folder, so whatever is left behind in either is seen by the
    // checks below and the real user's data is never touched.
    fs::create_directories(dir / "tmp");
    std::vector<std::string> env = {"TMPDIR=" + (dir / "tmp").string(), "XDG_DATA_HOME=" + (dir / "xdg").string()};
    write("mute.txt", "bool soundOn false\n");
    // A script run: its settings go to a folder of its own, gone at the end.
    write("s.qa", "wait-scene Sample\ncapture shot.png\n");
    RunResult r = runTuftwick({"--headless", "--script", "s.qa", "--settings", "mute.txt", "--scene", "Sample",
                               "--assets", kAssets, "--trace", "t.jsonl"},
                              dir, env);
    ASSERT_EQ(r.status, 0) << describe(r);
    // The script's capture and its settings were written during the run, so an empty folder here
    // means that the run's own folder went together with its contents.
    EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "the run's folder is left behind";
    EXPECT_FALSE(fs::exists(dir / "xdg")) << "the user's data folder was used";
    r = runTuftwick({"--headless", "--monkey", "5", "--seed", "3", "--scene", "Sample", "--assets", kAssets}, dir, env);
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    EXPECT_FALSE(fs::exists(dir / "xdg"));
}

TEST_F(QaBinaryTest, ASignalEndsTheRunWith128PlusItsNumber) {
    // One signal after the other, with a run of its own each: 130 is expected for SIGINT and 143
    // for SIGTERM.
    for (int sig : {SIGINT, SIGTERM}) {
        // The loop below waits for the launch line in this file. The line left by the first
        // signal's run would end the wait at once and send the second signal too early.
        fs::remove(dir / "t.jsonl");
        // Headless without a script runs in real time until stopped.
        pid_t pid = startTuftwick(
            {"--headless", "--scene", "Sample", "--assets", kAssets, "--data-dir", "data", "--trace", "t.jsonl"}, dir,
            {});
        ASSERT_GT(pid, 0);
        // Signal once the run loop is going (the launch line is in the trace): not a timing check,
        // a wait for a state, bounded so a broken binary cannot hang the suite.
        for (int i = 0; i < 2000 && readAll((dir / "t.jsonl").string()).find("\"launch\"") == std::string::npos; ++i)
            ::usleep(10000);
        ::kill(pid, sig);
        // A process simply killed by the signal would give the same status here. The exit line at
        // the end of the trace is what shows that the binary caught the signal and shut down in
        // order.
        RunResult r = waitTuftwick(pid, dir);
        EXPECT_EQ(r.status, 128 + sig) << describe(r);
        std::vector<json::Value> lines = trace();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(events({lines.back()}, "app", {"op", "code", "signal"}),
                  std::vector<std::string>{"op=exit code=" + std::to_string(128 + sig) +
                                           " signal=" + (sig == SIGINT ? "SIGINT" : "SIGTERM")});
        EXPECT_NE(r.err.find("interrupted"), std::string::npos) << describe(r);
    }
}

// While a run holds its data folder a second run on the same folder is refused, before it writes
// anything; one that only reads (--help, --list-scenes) or uses another folder goes ahead, and the
// folder is free again once the first has ended, even by kill -9.
TEST_F(QaBinaryTest, ADataFolderInUseIsRefused) {
    // The settings file gives the second run something to write, so that a refusal which comes too
    // late would show up in its trace.
    write("mute.txt", "bool soundOn false\n");
    // Without a script or a limit this run goes on until it is killed, so it holds the folder for
    // all the checks in between.
    pid_t first = startTuftwick(
        {"--headless", "--scene", "Sample", "--assets", kAssets, "--data-dir", "data", "--trace", "t.jsonl"}, dir, {});
    ASSERT_GT(first, 0);
    // Wait for the launch line before starting the second run, or that one could take the folder
    // first and the roles would be swapped. The wait is bounded at 2000 times 10 ms, about 20
    // seconds.
    for (int i = 0; i < 2000 && readAll((dir / "t.jsonl").string()).find("\"launch\"") == std::string::npos; ++i)
        ::usleep(10000);
    // The same data folder but a trace of its own, so the first run's trace is left alone. The
    // list is used twice: refused now, accepted after the first run is gone.
    std::vector<std::string> second = {"--headless", "--frames", "1",          "--scene", "Sample",
                                       "--assets",   kAssets,    "--data-dir", "data",    "--settings",
                                       "mute.txt",   "--trace",  "t2.jsonl"};
    RunResult r = runTuftwick(second, dir);
    EXPECT_EQ(r.status, 1) << describe(r);
    // The process number is the one fork returned: it stays the same when the child turns into the
    // binary.
    EXPECT_NE(r.err.find("is in use by another tuftwick (pid " + std::to_string(first) + ")"), std::string::npos)
        << describe(r);
    // The first line break is also the last character, so the message is a single line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_EQ(events(json::readLines((dir / "t2.jsonl").string()), "setting", {"key"}).size(), 0u)
        << "the refused run wrote its settings";
    for (std::vector<std::string> reads : {std::vector<std::string>{"--help", "--data-dir", "data"},
                                           std::vector<std::string>{"--list-scenes", "--data-dir", "data"}})
        EXPECT_EQ(runTuftwick(reads, dir).status, 0) << reads[0];
    r = runTuftwick({"--headless", "--frames", "1", "--scene", "Sample", "--assets", kAssets, "--data-dir", "other"},
                    dir);
    EXPECT_EQ(r.status, 0) << describe(r);

    ::kill(first, SIGKILL);
    // kill returns before the process is gone. Waiting for it makes sure that it has ended and let
    // go of the folder before the second run tries again.
    waitTuftwick(first, dir);
    r = runTuftwick(second, dir);
    EXPECT_EQ(r.status, 0) << "the lock outlived a killed run\n" << describe(r);
}

TEST_F(QaBinaryTest, AWindowWithNothingToShowItIsRefused) {
    // A DISPLAY naming no server: SDL falls back to its offscreen driver, which shows nothing.
    RunResult r = runTuftwick({"--frames", "1", "--scene", "Sample", "--assets", kAssets, "--data-dir", "data"}, dir,
                              {"SDL_VIDEODRIVER=", "DISPLAY=:97", "WAYLAND_DISPLAY="});
    // This run leaves out --headless, so it asks for a window that someone can see. Frames drawn
    // where nobody can see them would look like a hang to the user, so the run ends with status 1
    // instead.
    EXPECT_EQ(r.status, 1) << describe(r);
    EXPECT_NE(r.err.find("no display"), std::string::npos) << describe(r);
    // Asked for by name, the offscreen driver is what the run wanted.
    r = runTuftwick({"--frames", "1", "--scene", "Sample", "--assets", kAssets, "--data-dir", "data"}, dir,
                    {"SDL_VIDEODRIVER=offscreen"});
    EXPECT_EQ(r.status, 0) << describe(r);
}

// A script elsewhere includes a script made of parts by its absolute path: that script's own
// includes are found beside it, not beside the script that named it.
TEST_F(QaBinaryTest, AnIncludedScriptFindsItsOwnIncludesBesideIt) {
    // The folders are created before the files because write does not make them. The elsewhere
    // folder holds nothing but the starting script, so an include looked up beside that script
    // would not be found and the run would end with status 2.
    fs::create_directories(dir / "lib");
    write("lib/game.qa", "include steps/first.qa\ninclude second.qa\n");
    fs::create_directories(dir / "lib/steps");
    write("lib/steps/first.qa", "wait-scene Sample\ntap @panel/red\n");
    write("lib/second.qa", "tap @panel/green\n");
    fs::create_directories(dir / "elsewhere");
    write("elsewhere/s.qa", "include " + (dir / "lib/game.qa").string() + "\n");
    RunResult r = runTuftwick({"--headless", "--script", "elsewhere/s.qa", "--trace", "t.jsonl", "--scene", "Sample",
                               "--assets", kAssets, "--data-dir", "data"},
                              dir);
    ASSERT_EQ(r.status, 0) << describe(r);
    // Each tap sits in a different included file, so both log lines together show that the nested
    // file and the one next to it were found and played.
    std::vector<std::string> logs = events(trace(), "log", {"text"});
    EXPECT_NE(std::find(logs.begin(), logs.end(), "text=Sample: tapped red"), logs.end());
    EXPECT_NE(std::find(logs.begin(), logs.end(), "text=Sample: tapped green"), logs.end());
}

TEST_F(QaBinaryTest, HelpAndTheListOfScreens) {
    // Both spellings must give the same help on the standard output with status 0, since help that
    // was asked for is not an error.
    for (const char* h : {"--help", "-h"}) {
        RunResult r = runTuftwick({h}, dir);
        EXPECT_EQ(r.status, 0);
        for (const char* part : {"--monkey", "--list-scenes", "--feed-bigbanner URL", "Exit status", "128+N"})
            EXPECT_NE(r.out.find(part), std::string::npos) << h << ": " << part << "\n" << r.out;
    }
    RunResult r = runTuftwick({"--list-scenes"}, dir);
    EXPECT_EQ(r.status, 0) << describe(r);
    // The line break is part of the search, so the name has to end its line, which makes the list
    // easy to read for another program.
    EXPECT_NE(r.out.find("GamePlaySceneFaceSpa\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Splash\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Sample"), std::string::npos) << "the engine's samples are not the game's screens\n" << r.out;
}

// Feeds touches straight into the input router and then looks at the draw list, without a script
// or a window. It does not use the driver fixture, so it resets the Director at both ends itself.
TEST(TouchMarksTest, AMarkFollowsEachTouchThatIsDownAndGoesWithIt) {
    Director::reset();
    Director* d = Director::getInstance();
    d->runWithScene(Scene::create());
    d->mainLoop();
    d->setOverlay(qa::drawTouchMarks);
    // Rebuilds the draw list on each call, so the marks reflect the touches at that moment. The
    // overlay's quads have neither a texture nor a node, which tells them apart from the scene's.
    // A mark is counted when its centre, taken through its transform, lies within 0.01 of the
    // point.
    auto marksAt = [&](Vec2 p) {
        d->buildDrawList();
        int n = 0;
        for (const DrawCommand& c : d->getDrawList().commands()) {
            if (c.texture || c.node) continue;  // the scene's own quads
            Vec2 centre = c.transform.apply({c.width / 2, c.height / 2});
            if (centre.distance(p) < 0.01f) ++n;
        }
        return n;
    };
    InputRouter::touchAtDesign(TouchPhase::Began, 0, {320, 480});
    InputRouter::touchAtDesign(TouchPhase::Began, 1, {100, 200});
    EXPECT_EQ(marksAt({320, 480}), 2);  // the white diamond and the pink one in it
    EXPECT_EQ(marksAt({100, 200}), 2);
    // Only finger 0 moves. The mark is looked for at the new point, so one drawn where the touch
    // began would not be counted.
    InputRouter::touchAtDesign(TouchPhase::Moved, 0, {330, 500});
    EXPECT_EQ(marksAt({330, 500}), 2);
    // One touch ends and the other is cancelled, because both ways of lifting a finger have to
    // take the mark away.
    InputRouter::touchAtDesign(TouchPhase::Ended, 0, {330, 500});
    InputRouter::touchAtDesign(TouchPhase::Cancelled, 1, {100, 200});
    EXPECT_EQ(marksAt({330, 500}), 0);
    EXPECT_EQ(marksAt({100, 200}), 0);
    // The overlay is taken out before the reset, so that no later test draws marks into the lists
    // it examines.
    d->setOverlay(nullptr);
    Director::reset();
}
