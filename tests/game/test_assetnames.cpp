// The asset build's name check (tools/assetnames): the game's code against the real built assets,
// the same code against a copy of them with files renamed away, and the scanner's rules on a small
// fixture (comments, built names and their declarations, helpers, files that are no assets,
// animations and node paths, the names file's own errors).
#include "LayoutJson.h"
#include "Process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;
using testfiles::compileLayout;
using testfiles::readAll;
using testfiles::runProcess;
using testfiles::writeAll;

namespace {

// The three TUFTWICK_ macros must be defined by the build: the source tree, the built assets and
// the build folder in which the tool is found.
const fs::path kSource = TUFTWICK_SOURCE_DIR;
const fs::path kAssets = TUFTWICK_ASSETS_DIR;
const std::string kTool = std::string(TUFTWICK_BINARY_DIR) + "/tools/assetnames";
// Folders below the source root that the tool is told to scan. A new folder of game code goes
// unchecked by these tests until it is listed here.
const std::vector<std::string> kGameDirs = {"app", "common", "frame", "menus", "popups", "story", "minigames", "promo"};

// Gives each test a scratch folder for its asset copies and fixture sources, plus run() to start
// the tool as a separate process. The tests then judge the exit status and the text it prints, as
// the build would see them.
struct AssetNamesTest : ::testing::Test {
    fs::path tmp;
    void SetUp() override {
        tmp = fs::temp_directory_path() / ("tuftwick-assetnames-" + std::to_string(::getpid()));
        fs::create_directories(tmp);
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a file that cannot be deleted does
        // not turn a passed test into a failed one.
        std::error_code ec;
        fs::remove_all(tmp, ec);
    }

    // Builds the command line. Options in `extra` go ahead of the folders to scan, which come
    // last: with {"--search", "scenes"} and {"screens"} the line ends in `--search scenes
    // screens`.
    testfiles::ProcessResult run(const fs::path& assets, const fs::path& sources, const fs::path& names,
                                 const std::vector<std::string>& dirs, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {kTool,     "--root",      assets.string(), "--sources", sources.string(),
                                         "--names", names.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), dirs.begin(), dirs.end());
        return runProcess(args, tmp / "out.txt");
    }
};

// The text of line `line` (1-based) of a file.
std::string lineOf(const fs::path& file, int line) {
    std::ifstream in(file);
    std::string text;
    for (int i = 0; i < line && std::getline(in, text); ++i) {}
    return text;
}

// Splits at line ends. A final newline adds no empty entry, and empty text gives an empty list.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

}  // namespace

TEST_F(AssetNamesTest, TheGamesCodeFindsEveryNameInTheBuiltAssets) {
    // The tool's output is attached to the check, so a failure lists the names that were not
    // found.
    auto r = run(kAssets, kSource, kSource / "game/asset-names.txt", kGameDirs);
    EXPECT_EQ(r.status, 0) << r.output;
}

// Files renamed away from a copy of the built assets: each is reported at a line of the game's
// code that asks for it, with the kind and the name as the code writes it.
TEST_F(AssetNamesTest, ARenamedBuiltAssetFailsNamingTheCodeLineThatAsksForIt) {
    // Renaming happens in a copy, so the built assets stay whole for the other tests. The
    // recursive option is needed because the files lie in subfolders.
    fs::path copy = tmp / "assets";
    fs::copy(kAssets, copy, fs::copy_options::recursive);
    struct Case {
        const char* file;     // under the asset root
        const char* message;  // after "FILE:LINE: error: "
        const char* inCode;   // the text the reported line holds
    } cases[] = {
        {"misc/home.png", "missing image \"home.png\"", "\"home.png\""},
        {"sounds/selection.mp3", "missing sound \"sounds/selection.mp3\"", "\"sounds/selection.mp3\""},
        {"misc/levelUpMenu.csb", "missing layout \"levelUpMenu.csb\"", "levelUpMenu.csb"},
        {"particles/explosion.plist", "missing particle \"particles/explosion.plist\"", "explosion.plist"},
        {"levelupNumebrs/3.png", "missing image \"levelupNumebrs/3.png\" (built as \"levelupNumebrs/{1..5}.png\"",
         "\"levelupNumebrs/\""},
        {"sounds/mu_2.mp3", "missing sound \"sounds/mu_2.mp3\" (built as \"sounds/mu_{0..3}.mp3\"",
         "randomSound(\"sounds/mu_\""},
    };
    for (const Case& c : cases) {
        // Stops with a clear message when an asset was moved or dropped, since the rename below
        // would otherwise throw.
        ASSERT_TRUE(fs::exists(copy / c.file)) << c.file << " is not among the built assets";
        // The added ending takes the name away while leaving the file in place. All six files are
        // renamed before the single run, so one report has to cover them all.
        fs::rename(copy / c.file, copy / (std::string(c.file) + ".renamed"));
    }
    auto r = run(copy, kSource, kSource / "game/asset-names.txt", kGameDirs);
    EXPECT_EQ(r.status, 1) << r.output;
    // Splits a report line into file, line number and message. Lines of another form, such as a
    // summary, do not match and are passed over.
    std::regex line(R"(^([A-Za-z0-9_/]+\.(?:cpp|h)):([0-9]+): error: (.*)$)");
    for (const Case& c : cases) {
        bool seen = false;
        for (const std::string& l : lines(r.output)) {
            std::smatch m;
            // rfind() with position 0 tests for a prefix. The expected messages stop before the
            // tail that says where a pattern is declared, so edits to the names file do not break
            // them.
            if (!std::regex_match(l, m, line) || m[3].str().rfind(c.message, 0) != 0) continue;
            seen = true;
            // The reported path is relative to the source root, so it opens the real file, not the
            // copy.
            std::string code = lineOf(kSource / m[1].str(), std::stoi(m[2]));
            // A name may be asked for in several places. Each reported line is checked, and one
            // that does not hold the text fails even if another does.
            EXPECT_NE(code.find(c.inCode), std::string::npos) << l << "\nthat line is: " << code;
        }
        EXPECT_TRUE(seen) << "not reported: " << c.message << "\n" << r.output;
    }
}

// The scanner's rules on a fixture: what is reported, where, and what is left alone.
TEST_F(AssetNamesTest, TheCheckFollowsTheNamesAsTheCodeWritesAndBuildsThem) {
    fs::path assets = tmp / "assets", src = tmp / "src";
    std::string png = readAll(kAssets / "misc/home.png");
    writeAll(assets / "misc/there.png", png);
    writeAll(assets / "misc/sub/deep.png", png);  // "sub/deep.png": not under the root, found in a search folder
    writeAll(assets / "top.png", png);
    writeAll(assets / "num_0.png", png);
    writeAll(assets / "num_1.png", png);  // num_2.png is missing
    writeAll(assets / "fmt_a_0.png", png);
    writeAll(assets / "voice_0.mp3", readAll(kAssets / "sounds/selection.mp3"));
    // Compiled from JSON into a real layout. It supplies the animation "nod" and the nodes "man"
    // and "btn_0", and "man" refers to a second layout file.
    writeAll(assets / "scenes/room.csb", compileLayout(R"({
      root: { name: "room", children: [
        { name: "man", kind: "Layout", file: "Armatures/man.csb" },
        { name: "btn_0", kind: "Sprite", image: "there.png" } ] },
      timeline: { tracks: [], animations: [ { name: "nod", first_frame: 0, last_frame: 10 } ] } })"));
    // Adds the animation "blink" and the nodes below "man". The path "man/center/head" is found
    // through them, while "man/head" is not, because "center" lies between.
    writeAll(assets / "Armatures/man.csb", compileLayout(R"({
      root: { name: "man", children: [ { name: "center", children: [ { name: "head" } ] } ] },
      timeline: { tracks: [], animations: [ { name: "blink", first_frame: 0, last_frame: 4 } ] } })"));

    // clang-format off
    writeAll(src / "screens/Room.cpp", R"cpp(// A room. "commentOnly.png" is named in a comment only.
#include "art/notLooked.png"
/* "blockComment.png"
   over two lines */
void Room::build() {
    Sprite::create("there.png");
    Sprite::create("misc/there.png");
    Sprite::create("sub/deep.png");
    Sprite::create("top.png");
    Sprite::create("gone.png");
    playEffect("sounds/gone.mp3", false);
    const char* split = "spl" "it.csb";
    std::string n = "num_" + std::to_string(rand() % 3) + ".png";
    std::string f = formatString("fmt_%s_%d.png", family, i);
    std::string u = "undeclared_" + std::to_string(i) + ".png";
    std::string s = std::string("saved_") + std::to_string(i) + ".jpg";
    playEffect(pickVoice("voice_", 2).c_str(), false);
    std::string a = name + ".png";
    timeline->play("nod", true);
    timeline->play("blink", false);
    timeline->play("nodd", false);
    timeline->play("step_" + std::to_string(i), false);
    need(root, "man/center/head");
    need(root, "center//head");
    need(root, "man/head");
    root->findByPath("btn_0");
    root->getChildByName("madeByCode");
    root->getChildByName("nowhere");
    fopen("written.png", "wb");
}
)cpp");
    // clang-format on
    writeAll(src / "screens/Voice.cpp", R"cpp(std::string pickVoice(const char* prefix, int n) {
                                                  return prefix + std::to_string(rand() % n) + ".mp3";
                                              }
    )cpp");
    writeAll(src / "names.txt", R"(# fixture names
built   num_{0..2}.png
built   fmt_{a,b}_{0..0}.png
built   stale_{0..1}.png
helper  pickVoice .mp3 screens/Voice.cpp
helper  pickOther .png screens/Voice.cpp
built   voice_{0..0}.mp3
written saved_{0..3}.jpg
written written.png
node    madeByCode
built   num_{3..1}.png
frobnicate this
)");
    auto r = run(assets, src, src / "names.txt", {"screens"});
    EXPECT_EQ(r.status, 1) << r.output;

    // Every error the fixture must give, with line numbers counted inside the raw text of
    // Room.cpp. Pattern num_{0..2}.png stands for three files, of which 0 and 1 were written, so
    // num_2.png is reported; fmt_{a,b}_{0..0}.png stands for two, and the b one is absent.
    const std::vector<std::string> want = {
        "screens/Room.cpp:10: error: missing image \"gone.png\"",
        "screens/Room.cpp:11: error: missing sound \"sounds/gone.mp3\"",
        "screens/Room.cpp:12: error: missing layout \"split.csb\"",
        "screens/Room.cpp:13: error: missing image \"num_2.png\" (built as \"num_{0..2}.png\", names.txt:2)",
        "screens/Room.cpp:14: error: missing image \"fmt_b_0.png\" (built as \"fmt_{a,b}_{0..0}.png\", names.txt:3)",
        "screens/Room.cpp:15: error: the name \"undeclared_\" + ... + \".png\" is built at run time: declare its "
        "values in names.txt (built undeclared_{...}.png)",
        "screens/Room.cpp:18: error: a name ending in \".png\" is built from a value the check cannot see: start it "
        "with a literal, or declare the function as a helper in names.txt",
        "screens/Room.cpp:21: error: no layout has an animation \"nodd\"",
        "screens/Room.cpp:25: error: no layout has a node path \"man/head\"",
        "screens/Room.cpp:28: error: no layout has a node path \"nowhere\"",
        "names.txt:4: error: no game source builds \"stale_{0..1}.png\" any more",
        "names.txt:6: error: screens/Voice.cpp builds no name ending in \".png\" for pickOther",
        "names.txt:11: error: \"{3..1}\" is not a range of integers {a..b} with a <= b",
        "names.txt:12: error: expected \"built PATTERN\", \"helper FUNCTION SUFFIX FILE\", \"written PATTERN\" or "
        "\"node NAME\"",
    };
    std::vector<std::string> got;
    // Keeps the error lines and leaves out any other output, so the count below is a count of
    // errors.
    for (const std::string& l : lines(r.output))
        if (l.find(": error: ") != std::string::npos) got.push_back(l);
    // Looks for each line wherever it stands, so the order of the report is free. As the expected
    // lines are all different, finding each one and then matching the totals means nothing else
    // was reported.
    for (const std::string& w : want)
        EXPECT_NE(std::find(got.begin(), got.end(), w), got.end()) << "not reported: " << w << "\ngot:\n" << r.output;
    EXPECT_EQ(got.size(), want.size()) << "reported beyond the cases (a comment, a found name, a written file, a "
                                          "declared helper call, a path with an empty part?):\n"
                                       << r.output;

    // --search replaces the game's folders: without "misc" the bare and the sub-folder names are gone.
    auto narrow = run(assets, src, src / "names.txt", {"screens"}, {"--search", "scenes"});
    EXPECT_NE(narrow.output.find("screens/Room.cpp:6: error: missing image \"there.png\""), std::string::npos)
        << narrow.output;
    EXPECT_NE(narrow.output.find("screens/Room.cpp:8: error: missing image \"sub/deep.png\""), std::string::npos)
        << narrow.output;
    // A name written with its folder is still found from the asset root, so it must not turn up as
    // missing when the search folders change.
    EXPECT_EQ(narrow.output.find("misc/there.png\""), std::string::npos) << narrow.output;

    // A bad command line is status 2.
    EXPECT_EQ(runProcess({kTool, "--root", assets.string()}, tmp / "out.txt").status, 2);
}
