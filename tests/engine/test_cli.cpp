// The tuftwick command line and the --settings file format: tables of good and bad input.
#include <engine/base/GameInfo.h>
#include <engine/qa/CommandLine.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

using namespace engine::qa;
namespace fs = std::filesystem;

namespace {

// Splits on whitespace and knows no quoting, so a table line cannot hold an empty argument or one
// with a space inside. An empty string gives no arguments at all, while "--script=" stays a single
// word. Tests that need exact arguments pass a braced list to the parser instead.
std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> w;
    for (std::string x; in >> x;) w.push_back(x);
    return w;
}

// Stands in for the real process environment, so the results do not depend on who runs the tests.
// The default map has HOME but no XDG_DATA_HOME, which is why the tables expect the data folder
// under /home/kid/.local/share.
CommandLineContext context(std::map<std::string, std::string> env = {{"HOME", "/home/kid"}}) {
    CommandLineContext c;
    c.defaultAssets = "/nonexistent/built/assets";
    c.executablePath = "/opt/tuftwick/bin/tuftwick";
    // The map is captured by copy because the returned context outlives the parameter. A missing
    // variable gives nullopt and a variable set to nothing gives an empty string;
    // DataDirFollowsXdg feeds both to the parser.
    c.getenv = [env](const std::string& k) -> std::optional<std::string> {
        auto it = env.find(k);
        if (it == env.end()) return std::nullopt;
        return it->second;
    };
    return c;
}

}  // namespace

// Each row carries its own check, which looks just at the fields its line should affect. The empty
// line comes first and pins the defaults.
TEST(CommandLine, GoodLines) {
    struct Case {
        std::string line;
        std::function<void(const Options&)> check;
    };
    const std::vector<Case> cases = {
        {"",
         [](const Options& o) {
             EXPECT_FALSE(o.headless);
             EXPECT_FALSE(o.fast);
             EXPECT_EQ(o.script, "");
             EXPECT_EQ(o.trace, "");
             EXPECT_EQ(o.scene, "");
             // A limit that was not given is an empty optional, so it cannot be mistaken for a
             // number.
             EXPECT_FALSE(o.seconds);
             EXPECT_FALSE(o.frames);
             // A width of 0 means that no --window was given. It cannot clash with a real size,
             // since BadLinesNameTheOption expects "0x960" to be refused.
             EXPECT_EQ(o.windowWidth, 0);
             EXPECT_FALSE(o.monkey);
             EXPECT_FALSE(o.listScenes);
             EXPECT_EQ(o.dataDir, "/home/kid/.local/share/tuftwick");
             EXPECT_FALSE(o.freshDataDir) << "window play keeps the user's data";
         }},
        {"--headless --script a.qa",
         [](const Options& o) {
             EXPECT_TRUE(o.headless);
             EXPECT_EQ(o.script, "a.qa");
             EXPECT_TRUE(o.fast) << "headless with a script implies --fast";
         }},
        {"--headless", [](const Options& o) { EXPECT_FALSE(o.fast) << "headless alone keeps real time"; }},
        {"--script a.qa", [](const Options& o) { EXPECT_FALSE(o.fast) << "a window keeps real time"; }},
        {"--headless --demo",
         [](const Options& o) {
             EXPECT_TRUE(o.demo);
             EXPECT_TRUE(o.fast);
         }},
        {"--fast", [](const Options& o) { EXPECT_TRUE(o.fast); }},
        {"--trace -", [](const Options& o) { EXPECT_EQ(o.trace, "-"); }},
        {"--trace=out.jsonl", [](const Options& o) { EXPECT_EQ(o.trace, "out.jsonl"); }},
        {"--scene GamePlaySceneFaceSpa", [](const Options& o) { EXPECT_EQ(o.scene, "GamePlaySceneFaceSpa"); }},
        {"--data-dir /tmp/d --assets /tmp/a",
         [](const Options& o) {
             EXPECT_EQ(o.dataDir, "/tmp/d");
             EXPECT_EQ(o.assets, "/tmp/a");
         }},
        {"--seconds 2.5", [](const Options& o) { EXPECT_EQ(o.seconds.value_or(0), 2.5); }},
        {"--seconds 3", [](const Options& o) { EXPECT_EQ(o.seconds.value_or(0), 3.0); }},
        {"--frames 90", [](const Options& o) { EXPECT_EQ(o.frames.value_or(0), 90u); }},
        {"--window 320x480",
         [](const Options& o) {
             EXPECT_EQ(o.windowWidth, 320);
             EXPECT_EQ(o.windowHeight, 480);
         }},
        {"--settings s.txt", [](const Options& o) { EXPECT_EQ(o.settings, "s.txt"); }},
        {"--monkey 50 --seed 7",
         [](const Options& o) {
             // The fallback is -1, not 0, because 0 is an accepted monkey count, as the next row
             // shows.
             EXPECT_EQ(o.monkey.value_or(-1), 50);
             EXPECT_EQ(o.monkeySeed, 7u);
         }},
        {"--seed 18446744073709551615 --monkey 0",
         [](const Options& o) {
             // This row also gives --seed before --monkey. The two options need each other, so the
             // parser must not reject the first one before it has seen the rest of the line.
             EXPECT_EQ(o.monkey.value_or(-1), 0);
             // This is 2^64 - 1, the largest seed that fits in 64 bits. One more is refused as too
             // large in the table of bad lines.
             EXPECT_EQ(o.monkeySeed, 18446744073709551615ull);
         }},
        {"--help", [](const Options& o) { EXPECT_TRUE(o.help); }},
        {"-h", [](const Options& o) { EXPECT_TRUE(o.help); }},
        {"--list-scenes", [](const Options& o) { EXPECT_TRUE(o.listScenes); }},
        {"--scene=--odd-name", [](const Options& o) { EXPECT_EQ(o.scene, "--odd-name") << "= takes any value"; }},
    };
    for (const Case& c : cases) {
        // The checks run inside lambdas that do not know their row, so this adds the command line
        // to each failure they report.
        SCOPED_TRACE("command line: '" + c.line + "'");
        ParseResult r = parseCommandLine(words(c.line), context());
        // A fault here ends the whole test, because the options of a failed parse are not worth
        // checking; the rows after it do not run.
        ASSERT_TRUE(r.ok) << r.error;
        c.check(r.options);
    }
}

// The expected text is searched for anywhere in the error. Where it is just an option name, the
// row fixes which option gets the blame; where it is longer, such as "--trace needs a value", it
// fixes the reason too.
TEST(CommandLine, BadLinesNameTheOption) {
    struct Case {
        std::string line;
        std::string mentions;  // the error must contain this
    };
    // Some rows hold parts that are good alone and clash together, such as "--seconds 1 --frames
    // 30" or a script with --demo. Others sit just past a limit: 1e999 overflows a double, and
    // 18446744073709551616 is 2^64. The row with raw bytes expects them spelled out as \x01\xff,
    // so that the message stays printable.
    const std::vector<Case> cases = {
        {"--bogus", "--bogus"},
        {"-x", "-x"},
        {"stray", "stray"},
        {"--scene --frames 2", "--frames is an option"},
        {"--trace --headless", "--trace needs a value"},
        {"--script", "--script"},
        {"--script=", "--script"},
        {"--trace", "--trace"},
        {"--scene", "--scene"},
        {"--headless --headless", "--headless"},
        {"--headless=yes", "--headless"},
        {"--seconds", "--seconds"},
        {"--seconds abc", "--seconds"},
        {"--seconds 0", "--seconds"},
        {"--seconds -1", "--seconds"},
        {"--seconds nan", "--seconds"},
        {"--seconds inf", "--seconds"},
        {"--seconds 1e999", "--seconds"},
        {"--frames 1.5", "--frames"},
        {"--frames 0", "--frames"},
        {"--frames -3", "--frames"},
        {"--frames 3x", "--frames"},
        {"--seconds 1 --frames 30", "--frames"},
        {"--window 640", "--window"},
        {"--window 0x960", "--window"},
        {"--window 640x", "--window"},
        {"--window x960", "--window"},
        {"--window -640x960", "--window"},
        {"--window 640x960x2", "--window"},
        {"--window 99999x960", "at most 16384x16384"},
        {"--window 99999x99999", "at most 16384x16384"},
        {"--feed-bigbanner http://x/", "unknown option --feed-bigbanner"},
        {std::string("--seconds \x01\xff"), "\\x01\\xff"},
        {"--monkey 5", "--seed"},
        {"--seed 5", "--seed"},
        {"--monkey -1 --seed 1", "--monkey"},
        {"--monkey many --seed 1", "--monkey"},
        {"--monkey 5 --seed -1", "--seed"},
        {"--monkey 5 --seed 1.5", "--seed"},
        {"--monkey 5 --seed 18446744073709551616", "--seed: '18446744073709551616' is too large"},
        {"--monkey 5 --seed 99999999999999999999999", "too large"},
        {"--monkey 5 --seed 1e3", "--seed: '1e3' is not a whole number"},
        {"--script a.qa --demo", "--demo"},
        {"--monkey 3 --seed 1 --script a.qa", "--monkey"},
        {"--frames 10 --frames 20", "--frames"},
    };
    for (const Case& c : cases) {
        ParseResult r = parseCommandLine(words(c.line), context());
        // These are EXPECTs, so one wrongly accepted line does not hide the rows after it.
        EXPECT_FALSE(r.ok) << "accepted: '" << c.line << "'";
        EXPECT_NE(r.error.find(c.mentions), std::string::npos)
            << "command line '" << c.line << "': error '" << r.error << "' does not name " << c.mentions;
    }
}

// There are three outcomes: a fresh folder, the player's own folder, or the one named by
// --data-dir, for which both flags are false. Scripts, monkey runs and a headless demo get a fresh
// folder, so they neither read nor change a player's saved data. A demo in a window and a plain
// headless run keep the player's folder.
TEST(CommandLine, RunsThatDriveThemselvesGetAFreshDataFolder) {
    struct Case {
        std::string line;
        bool fresh;
        bool players;  // the player's own folder (a demo then writes no screenshots)
    };
    const std::vector<Case> cases = {
        {"--script a.qa", true, false},
        {"--headless --script a.qa", true, false},
        {"--monkey 3 --seed 1", true, false},
        {"--headless --demo", true, false},
        {"--demo", false, true},
        {"--demo --data-dir /tmp/mine", false, false},
        {"--headless --frames 3", false, true},
        {"--headless --script a.qa --data-dir /tmp/mine", false, false},
    };
    for (const Case& c : cases) {
        ParseResult r = parseCommandLine(words(c.line), context());
        ASSERT_TRUE(r.ok) << c.line << ": " << r.error;
        EXPECT_EQ(r.options.freshDataDir, c.fresh) << c.line;
        EXPECT_EQ(r.options.playersDataDir, c.players) << c.line;
        // With a fresh folder the parser leaves the path empty and sets just the flag; in the
        // other cases the path must be filled in.
        EXPECT_EQ(r.options.dataDir.empty(), c.fresh) << c.line << ": " << r.options.dataDir;
    }
}

TEST(CommandLine, GameOptionsAreParsedCheckedAndListed) {
    // The handler below stores accepted values here by reference, so this vector has to outlive
    // each parse that uses the context.
    std::vector<std::string> kept;
    CommandLineContext c = context();
    // A game option consists of its name, the placeholder for its value, its help text and a
    // handler. The handler returns false to refuse a value and puts the reason in its second
    // argument, from which the parser builds the error.
    c.gameOptions.push_back({"--feed", "URL", "a feed address", [&](const std::string& v, std::string& why) {
                                 // The empty value is let through before the address check, so
                                 // "--feed=" reaches the handler and is kept.
                                 if (!v.empty() && !isHttpUrl(v)) {
                                     why = "is not an http or https address";
                                     return false;
                                 }
                                 kept.push_back(v);
                                 return true;
                             }});
    EXPECT_TRUE(parseCommandLine({"--feed", "http://127.0.0.1:8080/b.xml"}, c).ok);
    // An empty value is up to the handler of a game option. The built-in --script refuses
    // "--script=".
    EXPECT_TRUE(parseCommandLine({"--feed="}, c).ok);
    // Compared before the bad addresses are tried, because every parse with this context appends
    // to the same vector.
    EXPECT_EQ(kept, (std::vector<std::string>{"http://127.0.0.1:8080/b.xml", ""}));
    // The last one has the right scheme but nothing after it, so checking the prefix alone would
    // not be enough.
    for (const char* bad : {"file:///etc/passwd", "ftp://x/y", "http://"}) {
        ParseResult r = parseCommandLine({"--feed", bad}, c);
        EXPECT_FALSE(r.ok) << bad;
        // The parser supplies the option name and the quoted value; the handler supplies just the
        // words after them.
        EXPECT_NE(r.error.find("--feed: '" + std::string(bad) + "' is not an http or https address"), std::string::npos)
            << r.error;
    }
    // Both addresses are good on their own, so the repetition is the one thing that can make this
    // fail.
    ParseResult twice = parseCommandLine({"--feed", "http://a/", "--feed", "http://b/"}, c);
    EXPECT_FALSE(twice.ok);
    EXPECT_NE(twice.error.find("given twice"), std::string::npos) << twice.error;
    std::string u = usage(c.gameOptions);
    EXPECT_NE(u.find("--feed URL"), std::string::npos) << u;
    EXPECT_NE(u.find("a feed address"), std::string::npos) << u;
}

TEST(CommandLine, PartialOptionsSurviveAFault) {
    // The runner still writes its exit line to a trace named before the fault.
    ParseResult r = parseCommandLine({"--trace", "t.jsonl", "--frames", "x"}, context());
    // --trace comes before the bad --frames value, so it has already been stored when the parse
    // fails. A parser that returned empty options on error would break this.
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.options.trace, "t.jsonl");
}

// XDG_DATA_HOME is used just when it holds an absolute path. Set but empty, or relative, it counts
// as unset and the folder falls back to .local/share under HOME.
TEST(CommandLine, DataDirFollowsXdg) {
    struct Case {
        std::map<std::string, std::string> env;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{{"HOME", "/home/kid"}, {"XDG_DATA_HOME", "/data"}}, "/data/tuftwick"},
        {{{"HOME", "/home/kid"}, {"XDG_DATA_HOME", ""}}, "/home/kid/.local/share/tuftwick"},
        {{{"HOME", "/home/kid"}, {"XDG_DATA_HOME", "relative/dir"}}, "/home/kid/.local/share/tuftwick"},
        {{{"HOME", "/home/kid"}}, "/home/kid/.local/share/tuftwick"},
    };
    for (const Case& c : cases) {
        ParseResult r = parseCommandLine({}, context(c.env));
        ASSERT_TRUE(r.ok);
        // The message asks count() first because at() throws for a key that is not in the map.
        EXPECT_EQ(r.options.dataDir, c.expected)
            << "XDG_DATA_HOME=" << (c.env.count("XDG_DATA_HOME") ? c.env.at("XDG_DATA_HOME") : "(unset)");
    }
}

TEST(CommandLine, TheProgramsNameAndShapeAreTheGames) {
    // Another game on the same engine: its name in the usage, the data folder and --window's help.
    engine::GameInfo before = engine::gameInfo();
    engine::setGameInfo({"puddlejump", engine::Size(1280, 720)});
    std::string u = usage();
    // rfind with position 0 can match just at the start, so this tests for a prefix.
    EXPECT_EQ(u.rfind("usage: puddlejump [--headless]", 0), 0u) << u;
    // The indent is 18 columns, the length of "usage: puddlejump ", so it has to be worked out
    // from the name and cannot be a fixed number of spaces.
    EXPECT_NE(u.find("\n                  [--assets DIR]"), std::string::npos) << "continued under the first option";
    EXPECT_NE(u.find("~/.local/share/puddlejump"), std::string::npos);
    // 1280x720 reduces to 16:9, so the ratio in the help must come from the size set above.
    EXPECT_NE(u.find("fits the screen at 16:9"), std::string::npos);
    EXPECT_EQ(u.find("tuftwick"), std::string::npos);
    EXPECT_EQ(parseCommandLine({}, context({{"HOME", "/home/kid"}})).options.dataDir,
              "/home/kid/.local/share/puddlejump");
    engine::setGameInfo(before);
}

TEST(CommandLine, DefaultAssetsPreferTheBuiltFolderThenTheOneBesideTheBinary) {
    // The process id keeps test programs that run at the same time out of each other's folders.
    fs::path tmp = fs::temp_directory_path() / ("tuftwick_cli_" + std::to_string(::getpid()));
    fs::create_directories(tmp / "built");
    fs::create_directories(tmp / "bin" / "assets");
    CommandLineContext c = context();
    // No file is created at this path: the assets folder is looked for beside the executable's
    // path, whether or not the binary is there.
    c.executablePath = (tmp / "bin" / "tuftwick").string();

    c.defaultAssets = (tmp / "built").string();
    EXPECT_EQ(parseCommandLine({}, c).options.assets, (tmp / "built").string());
    // This folder is not created, so the built-in path is now stale and the search has to go on to
    // the folder beside the binary.
    c.defaultAssets = (tmp / "moved-away").string();
    EXPECT_EQ(parseCommandLine({}, c).options.assets, (tmp / "bin" / "assets").string());
    c.defaultAssets = "";
    EXPECT_EQ(parseCommandLine({}, c).options.assets, (tmp / "bin" / "assets").string());
    // Takes away the assets folder beside the binary too, so neither candidate exists for the next
    // check.
    fs::remove_all(tmp / "bin");
    c.defaultAssets = (tmp / "moved-away").string();
    EXPECT_EQ(parseCommandLine({}, c).options.assets, (tmp / "moved-away").string())
        << "with neither present the start-up error names the built-in folder";
    // A folder named on the command line wins over the search and comes back exactly as written.
    EXPECT_EQ(parseCommandLine({"--assets", "/x"}, c).options.assets, "/x");
    fs::remove_all(tmp);
}

TEST(CommandLine, UsageNamesEveryOption) {
    std::string u = usage();
    for (const char* opt :
         {"--headless", "--script", "--trace", "--scene", "--data-dir", "--assets", "--seconds", "--frames", "--fast",
          "--window", "--settings", "--demo", "--monkey", "--seed", "--list-scenes", "-h", "--help",
          // the exit statuses and where the data is kept
          "Exit status", "128+N", "~/.local/share/tuftwick", "temporary folder"})
        EXPECT_NE(u.find(opt), std::string::npos) << opt;
}

// --- settings file ------------------------------------------------------------------------------

TEST(SettingsFile, GoodLines) {
    using T = SettingLine::Type;
    struct Case {
        std::string line;
        T type;
        std::string key;
        // Holding the expected value as text lets one table serve all three types. It is compared
        // with the printed form of the parsed value, so "+7" is expected as "7".
        std::string value;  // as text: true/false, the number, or the string
    };
    // A string value runs from its first non-blank character to the end of the line, so trailing
    // spaces, quotes and # belong to it, but a final carriage return does not. The int rows reach
    // both ends of the 32-bit range. The byte order mark is a separate literal because the b of
    // "bool" would otherwise be read as part of the hex escape.
    const std::vector<Case> cases = {
        {"bool soundOn true", T::Bool, "soundOn", "true"},
        {"bool soundOn false", T::Bool, "soundOn", "false"},
        {"  bool\tmusicOn   true  ", T::Bool, "musicOn", "true"},
        {"int level 3", T::Int, "level", "3"},
        {"int level -12", T::Int, "level", "-12"},
        {"int level +7", T::Int, "level", "7"},
        {"int big 2147483647", T::Int, "big", "2147483647"},
        {"int small -2147483648", T::Int, "small", "-2147483648"},
        {"string name Bobby Tables", T::String, "name", "Bobby Tables"},
        {"string name   spaced  out  ", T::String, "name", "spaced  out  "},
        {"string url http://x/#frag", T::String, "url", "http://x/#frag"},
        {"string quote it's \"quoted\"; DROP TABLE", T::String, "quote", "it's \"quoted\"; DROP TABLE"},
        {"string empty", T::String, "empty", ""},
        {"string empty2 ", T::String, "empty2", ""},
        {"bool crlf true\r", T::Bool, "crlf", "true"},
        {"\xef\xbb\xbf"
         "bool bom true",
         T::Bool, "bom", "true"},
        {"string hello h\xc3\xa9llo", T::String, "hello", "h\xc3\xa9llo"},
        {"string crlf2 text\r", T::String, "crlf2", "text"},
    };
    for (const Case& c : cases) {
        // With the newline added, the rows that end in \r become lines with Windows endings.
        SettingsParseResult r = parseSettings(c.line + "\n");
        ASSERT_TRUE(r.ok) << "line '" << c.line << "': " << r.error;
        ASSERT_EQ(r.lines.size(), 1u) << c.line;
        const SettingLine& s = r.lines[0];
        EXPECT_EQ(s.type, c.type) << c.line;
        EXPECT_EQ(s.key, c.key) << c.line;
        // Reads the one field that matches the type, so a value stored in the wrong field shows up
        // as a mismatch.
        std::string got = s.type == T::Bool  ? (s.boolValue ? "true" : "false")
                          : s.type == T::Int ? std::to_string(s.intValue)
                                             : s.stringValue;
        EXPECT_EQ(got, c.value) << c.line;
        EXPECT_EQ(s.line, 1);
    }
}

TEST(SettingsFile, CommentsBlankLinesAndLineNumbers) {
    SettingsParseResult r = parseSettings("# a comment\n\n   \n  # indented comment\nbool a true\nint b 2\nstring c");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[0].line, 5);
    EXPECT_EQ(r.lines[1].line, 6);
    EXPECT_EQ(r.lines[2].line, 7);
    // An empty file is good input, not a fault.
    EXPECT_TRUE(parseSettings("").ok);
}

TEST(SettingsFile, BadLines) {
    struct Case {
        std::string text;
        std::string error;  // prefix that must begin the message
    };
    const std::vector<Case> cases = {
        {"boolean a true", "settings:1: "},
        {"bool", "settings:1: "},
        {"bool a", "settings:1: "},
        {"bool a yes", "settings:1: "},
        {"bool a TRUE", "settings:1: "},
        {"bool a true false", "settings:1: "},
        {"bool a true # trailing comment", "settings:1: "},
        {"int", "settings:1: "},
        {"int a", "settings:1: "},
        {"int a 1.5", "settings:1: "},
        {"int a 0x10", "settings:1: "},
        {"int a 2147483648", "settings:1: "},
        {"int a -2147483649", "settings:1: "},
        {"int a 3 4", "settings:1: "},
        {"string", "settings:1: "},
        {"\n\nbool ok true\nint bad x", "settings:4: "},
        {"# fine\nnonsense", "settings:2: "},
        {"bool a true\n\x7f"
         "ELF\x02\x01\x01",
         "settings:2: "},
        {"int k\x01ey 3", "settings:1: "},
    };
    for (const Case& c : cases) {
        SettingsParseResult r = parseSettings(c.text);
        EXPECT_FALSE(r.ok) << "accepted: '" << c.text << "'";
        EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << "text '" << c.text << "': error '" << r.error << "'";
        // The prefix alone is not enough: some reason has to follow the line number.
        EXPECT_GT(r.error.size(), c.error.size()) << "no reason given for '" << c.text << "'";
        EXPECT_TRUE(r.lines.empty()) << "a bad file yields nothing to write";
        // Some rows contain control bytes, which the message must not copy as they are. The range
        // also rejects bytes above 0x7f, whether char is signed or not.
        for (char ch : r.error)
            EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << "raw byte " << int(ch) << " in '" << r.error << "'";
    }
}
