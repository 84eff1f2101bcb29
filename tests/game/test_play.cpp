// The game binary played headless through QA scripts: the demo from the launch, the face spa and
// beard spa to the popup and on, the exit popup's "yes", and a bad --scene name.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What one run of the game left behind, filled in by play(): its exit status, its trace split into
// lines, and all of its stderr. The tests judge a run by this and by the files in the data folder.
struct PlayRun {
    // Stays -1 unless the command ended normally, so a run that was killed cannot pass for a
    // status the game chose: 0 for a good end, 1 for a trace it could not write, 2 for a bad
    // command line.
    int status = -1;
    std::vector<std::string> trace;
    std::string err;
    // All the parts must stand in one and the same line, in whatever order; parts spread over two
    // lines do not count. It tells only that such a line exists, so tests that care about order or
    // number walk the trace themselves.
    bool has(const std::vector<std::string>& parts) const {
        for (const std::string& l : trace) {
            bool all = true;
            for (const std::string& p : parts) all = all && l.find(p) != std::string::npos;
            if (all) return true;
        }
        return false;
    }
};

// Gives each test a folder of its own and runs the real binary inside it through the shell.
// Relative names in a test's arguments, such as data or settings.txt, therefore mean files in that
// folder.
class PlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A parameterised test's name holds a '/': one folder, not a folder left behind above it.
        std::string name = info->name();
        // For example "LeadsWhereItShould/MainMenu_Play_0" becomes
        // "LeadsWhereItShould_MainMenu_Play_0".
        std::replace(name.begin(), name.end(), '/', '_');
        // The process id keeps test binaries that run at the same time apart. Ids come round
        // again, so a folder left by an earlier process is cleared first; create_directories alone
        // would accept it with its old files.
        dir_ = fs::temp_directory_path() / ("tuftwick-play-" + name + "-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // Runs after a failed ASSERT too, so the trace and stderr of a failing run are gone
    // afterwards; that is why the checks print r.err or the line in question. A symlink in the
    // folder is removed itself, not what it points to.
    void TearDown() override { fs::remove_all(dir_); }

    /// A headless run with `args`, and `script` as --script unless it is empty. Its data folder
    /// (where the store, the photo and the script's captures land) is `data` in the test's folder
    /// unless `args` names one or `ownData` is false (the run's own fresh folder).
    PlayRun play(const std::string& args, const std::string& script, bool ownData = true) {
        // Holds the options play() adds by itself. They go in front of `args` on the command line.
        std::string driver;
        if (!script.empty()) {
            // The unnamed stream is closed at the end of this statement, so the script is complete
            // on disk before the game starts. A named stream living to the end of the function
            // could leave text unflushed while the game reads.
            std::ofstream(dir_ / "s.qa") << script;
            driver = " --script s.qa";
        }
        // The search in `args` keeps --data-dir from being given twice when the caller names a
        // folder.
        if (ownData && args.find("--data-dir") == std::string::npos) driver += " --data-dir data";
        // The cd makes s.qa, data, trace.jsonl and the two output files land in the test's folder,
        // and TMPDIR sends temporary folders there as well, where a test can look for leftovers.
        // The paths are quoted but `args` is not, so the shell splits it into words; a caller
        // passing a path in it has to add its own quotes.
        std::string cmd = "cd '" + dir_.string() + "' && TMPDIR='" + dir_.string() + "' '" + TUFTWICK_BIN +
                          "' --headless --assets '" + TUFTWICK_ASSETS_DIR + "' --trace trace.jsonl" + driver + " " +
                          args + " >out.txt 2>err.txt";
        PlayRun r;
        int raw = std::system(cmd.c_str());
        // std::system gives a wait status, not an exit code: an exit with 2 has to be unpacked by
        // WEXITSTATUS before it compares equal to 2.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        std::ifstream in;
        // When trace.jsonl is a link to /dev/full, reading it would deliver zero bytes without end
        // and no newline, and getline would never return. The stream then stays closed, the loop
        // below ends at once and the trace is empty.
        if (fs::is_regular_file(dir_ / "trace.jsonl")) in.open(dir_ / "trace.jsonl");  // not a device
        for (std::string l; std::getline(in, l);) r.trace.push_back(l);
        std::ifstream e(dir_ / "err.txt");
        std::stringstream ss;
        ss << e.rdbuf();
        r.err = ss.str();
        return r;
    }
    // A script that cannot be opened comes back as an empty string, which play() takes as "no
    // script" and runs the game without --script.
    std::string shippedScript(const char* rel) {
        std::ifstream in(std::string(TUFTWICK_SOURCE_DIR) + "/" + rel);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    /// The scenes the trace shows entering, in order.
    static std::vector<std::string> entered(const PlayRun& r) {
        std::vector<std::string> names;
        for (const std::string& l : r.trace)
            if (l.find("\"phase\":\"entered\"") != std::string::npos) {
                // The 8 is the length of the text searched for, up to and including the quote that
                // opens the value; the name then runs to the next quote. From "name":"Splash" this
                // takes Splash.
                std::size_t at = l.find("\"name\":\"") + 8;
                names.push_back(l.substr(at, l.find('"', at) - at));
            }
        return names;
    }
    // Shared by all play() calls of one test. What one run stores in data is still there for the
    // next, so tests that loop over independent cases remove data after each.
    fs::path dir_;
};

}  // namespace

TEST_F(PlayTest, TheDemoPlaysFromWhereverTheLaunchStarts) {
    struct Case {
        std::string args;
        std::vector<std::string> screens;  // entered, in order
    };
    const std::vector<Case> cases = {
        {"--demo",
         {"Splash", "MainMenu", "GamePlaySceneIntro", "GamePlaySceneSelection", "GamePlaySceneFaceSpa",
          "GamePlaySceneBeardSpa", "GamePlaySceneMC", "GamePlaySceneBClean", "GamePlaySceneDressUp",
          "GamePlaySceneHome", "GamePlaySceneSelection", "MainMenu"}},

    };
    for (const Case& c : cases) {
        // With ownData false no --data-dir is passed, which makes the game choose a folder itself.
        // TMPDIR points into dir_, so the loop below would see that folder if the run had left it.
        PlayRun r = play(c.args, "", false);
        EXPECT_EQ(r.status, 0) << c.args << "\n" << r.err;
        EXPECT_EQ(entered(r), c.screens) << c.args;
        // A headless demo keeps its data in a folder of its own, gone at the end.
        for (const auto& e : fs::directory_iterator(dir_))
            EXPECT_NE(e.path().filename().string().rfind("tuftwick-run-", 0), 0u) << c.args << ": " << e.path();
    }
}

TEST_F(PlayTest, TheWholeGameFromLaunchToTheLastPopup) {
    std::string script = std::string(TUFTWICK_SOURCE_DIR) + "/tests/qa/game.qa";
    // The script is named in `args` by its full path and the second argument is empty, so play()
    // writes no s.qa and adds no second --script. It still adds the data folder.
    PlayRun r = play("--script '" + script + "'", "");
    // Only the last 2000 characters of stderr are printed: 2500 characters start at 500. The size
    // is compared first because the subtraction is unsigned; for a short text it would wrap round
    // to a huge start and substr would throw.
    ASSERT_EQ(r.status, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
    EXPECT_EQ(entered(r), (std::vector<std::string>{
                              "Splash", "MainMenu", "GamePlaySceneIntro", "GamePlaySceneSelection",
                              "GamePlaySceneFaceSpa", "GamePlaySceneBeardSpa", "GamePlaySceneMC", "GamePlaySceneBClean",
                              "GamePlaySceneDressUp", "GamePlaySceneHome", "GamePlaySceneSelection", "MainMenu"}));
    // Every screen's main step happened, each marked by what only it does.
    struct Step {
        const char* screen;
        std::vector<std::string> mark;
    } steps[] = {
        {"Splash", {"\"text\":\"load splash scene crash5\""}},
        {"MainMenu", {"\"file\":\"particles/playHeart.plist\"", "\"op\":\"reset\""}},
        {"GamePlaySceneIntro", {"\"file\":\"boy-popup.mp3\""}},
        {"GamePlaySceneSelection", {"\"anim\":\"level_0\""}},
        {"GamePlaySceneFaceSpa", {"\"file\":\"towel.mp3\""}},
        {"GamePlaySceneBeardSpa", {"\"file\":\"mask_1.mp3\""}},
        {"GamePlaySceneMC", {"\"file\":\"scissor.mp3\""}},
        {"GamePlaySceneBClean", {"\"file\":\"eRazor.mp3\""}},
        {"GamePlaySceneDressUp", {"\"ev\":\"file\"", "GalleryImageName.png"}},
        {"GamePlaySceneHome", {"\"file\":\"thankyou.mp3\""}},
    };
    // Checks that each mark occurs somewhere in the run, not that the marks come in the order of
    // the table; the order of the screens was settled by entered() above.
    for (const Step& s : steps) {
        std::vector<std::string> parts = s.mark;
        bool found = false;
        for (const std::string& l : r.trace) {
            bool all = true;
            for (const std::string& p : parts) all = all && l.find(p) != std::string::npos;
            found = found || all;
        }
        EXPECT_TRUE(found) << s.screen << ": its main step is not in the trace";
    }
    // Four level-complete popups from the mini-games and the last one from the home story.
    int popups = 0;
    // A comparison adds 1 or 0, so this counts lines. The count matters here, since has() would be
    // content with a single popup.
    for (const std::string& l : r.trace) popups += l.find("\"file\":\"congratulation.mp3\"") != std::string::npos;
    EXPECT_EQ(popups, 5);
    // Nothing the game asks for is missing: no warning anywhere, in the trace or on stderr.
    for (const std::string& l : r.trace) EXPECT_EQ(l.find("warning"), std::string::npos) << l;
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
}

TEST_F(PlayTest, FaceSpaScriptPlaysToThePopupAndOn) {
    PlayRun r = play("--scene GamePlaySceneFaceSpa --data-dir data", shippedScript("tests/qa/facespa.qa"));
    ASSERT_EQ(r.status, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
    EXPECT_TRUE(r.has({"\"ev\":\"log\"", "\"tag\":\"main\"", "\"text\":\"tuftwick_app_init\"", "\"priority\":3"}));
    EXPECT_TRUE(r.has({"\"ev\":\"setting\"", "\"key\":\"dDone\"", "\"value\":false"}));
    EXPECT_TRUE(r.has({"\"file\":\"sounds/start_0.mp3\""}));
    // The tap on the jar comes before what it caused.
    std::size_t jarTouch = 0, pick = 0;
    for (std::size_t i = 0; i < r.trace.size(); ++i) {
        if (!jarTouch && r.trace[i].find("\"phase\":\"began\"") != std::string::npos) jarTouch = i;
        if (!pick && r.trace[i].find("\"file\":\"pick.mp3\"") != std::string::npos) pick = i;
    }
    EXPECT_LT(jarTouch, pick);
    EXPECT_TRUE(r.has({"\"file\":\"spreading_mask.mp3\"", "\"loop\":true"}));
    EXPECT_TRUE(r.has({"\"file\":\"water-sound.mp3\"", "\"loop\":true"}));
    EXPECT_TRUE(r.has({"\"file\":\"towel.mp3\"", "\"loop\":true"}));
    EXPECT_TRUE(r.has({"\"file\":\"dryer.mp3\"", "\"loop\":true"}));
    EXPECT_TRUE(r.has({"\"file\":\"levelUpMenu.csb\"", "\"op\":\"play\"", "\"anim\":\"enter\""}));
    EXPECT_TRUE(r.has({"\"ev\":\"scene\"", "\"name\":\"GamePlaySceneBeardSpa\"", "\"phase\":\"entered\""}));
    for (const char* shot : {"facespa-1-jar.png", "facespa-2-brush.png", "facespa-3-shower.png", "facespa-4-towel.png",
                             "facespa-5-dryer.png", "facespa-6-popup.png"})
        EXPECT_TRUE(fs::exists(dir_ / "data" / shot) && fs::file_size(dir_ / "data" / shot) > 10000) << shot;
}

TEST_F(PlayTest, BeardSpaScriptPlaysToThePopupAndOnToLevel3) {
    PlayRun r = play("--scene GamePlaySceneBeardSpa --data-dir data", shippedScript("tests/qa/beardspa.qa"));
    ASSERT_EQ(r.status, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
    // Each row is one trace line that must exist, given by its parts. The order of the rows is not
    // checked.
    const std::vector<std::vector<std::string>> expected = {
        {"\"file\":\"sounds/start_1.mp3\""},
        {"\"file\":\"mask_0.mp3\"", "\"loop\":true"},
        {"\"file\":\"mask_1.mp3\"", "\"loop\":true"},
        {"\"file\":\"water-sound.mp3\"", "\"loop\":true"},
        {"\"file\":\"dryer.mp3\"", "\"loop\":true"},
        {"\"anim\":\"working_00\""},
        {"\"anim\":\"working_01\""},
        {"\"file\":\"levelUpMenu.csb\"", "\"op\":\"play\"", "\"anim\":\"enter\""},
        {"\"ev\":\"scene\"", "\"name\":\"GamePlaySceneMC\"", "\"phase\":\"entered\""},
    };
    for (const auto& parts : expected) EXPECT_TRUE(r.has(parts)) << parts[0];
    for (const char* shot : {"beardspa-1-mask.png", "beardspa-2-wash.png", "beardspa-3-mask.png", "beardspa-4-wash.png",
                             "beardspa-5-dryer.png", "beardspa-6-popup.png"})
        EXPECT_TRUE(fs::exists(dir_ / "data" / shot) && fs::file_size(dir_ / "data" / shot) > 10000) << shot;
}

TEST_F(PlayTest, TrimScriptsPlayToTheirPopupsAndOn) {
    // One trimming game: its screen, its script, the sound that loops while cutting, the screen
    // after its popup, and the prefix of its screenshot names.
    struct Case {
        const char* scene;
        const char* script;
        const char* loop;  // the cutter's work sound
        const char* next;
        const char* shots;
    };
    const Case cases[] = {
        {"GamePlaySceneMC", "tests/qa/mctrim.qa", "scissor.mp3", "GamePlaySceneBClean", "mctrim"},
        {"GamePlaySceneBClean", "tests/qa/bclean.qa", "eRazor.mp3", "GamePlaySceneDressUp", "bclean"}};
    for (const Case& c : cases) {
        PlayRun r = play(std::string("--scene ") + c.scene, shippedScript(c.script));
        ASSERT_EQ(r.status, 0) << c.script << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
        EXPECT_TRUE(r.has({"\"file\":\"hand-shower.wav\"", "\"loop\":true"})) << c.script;
        EXPECT_TRUE(r.has({std::string("\"file\":\"") + c.loop + "\"", "\"loop\":true"})) << c.script;
        EXPECT_TRUE(r.has({"\"file\":\"foam-rubbing.mp3\"", "\"loop\":true"})) << c.script;
        EXPECT_TRUE(r.has({"\"file\":\"levelUpMenu.csb\"", "\"op\":\"play\"", "\"anim\":\"enter\""})) << c.script;
        EXPECT_TRUE(r.has({"\"ev\":\"scene\"", std::string("\"name\":\"") + c.next + "\"", "\"phase\":\"entered\""}))
            << c.script;
        for (int i = 1; i <= 7; ++i) {
            // Only the start of each name is known here, for example "mctrim-3-", so the folder is
            // searched for a file beginning with it. The closing dash keeps number 1 from matching
            // a name with number 10.
            fs::path shot = dir_ / "data" / (std::string(c.shots) + "-" + std::to_string(i) + "-");
            bool found = false;
            for (const auto& e : fs::directory_iterator(dir_ / "data"))
                if (e.path().filename().string().rfind(shot.filename().string(), 0) == 0)
                    found = fs::file_size(e.path()) > 10000;
            EXPECT_TRUE(found) << shot;
        }
        // The second game starts without anything the first one stored, and its screenshots cannot
        // be mixed up with those of the first.
        fs::remove_all(dir_ / "data");
    }
}

TEST_F(PlayTest, ExitPopupYesEndsWithStatusZero) {
    PlayRun r = play("--scene GamePlaySceneFaceSpa --data-dir data",
                     "wait-scene GamePlaySceneFaceSpa\nwait 2.5\nkey back\nwait 1.5\ntap @text/yes\nwait 5\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.has({"\"key\":\"touchState\"", "\"value\":false"}));
    EXPECT_TRUE(r.has({"\"file\":\"exitMenu.csb\"", "\"anim\":\"exitIn\""}));
    ASSERT_FALSE(r.trace.empty());
    // The tap on "yes" is in the trace, ahead of the exit it caused.
    ASSERT_GE(r.trace.size(), 3u);
    // The run ends with three lines: the touch, one line between, and the app's exit. A further
    // line written between the tap and the exit would move the touch away from this place and fail
    // the check.
    EXPECT_NE(r.trace[r.trace.size() - 3].find("\"phase\":\"began\""), std::string::npos)
        << r.trace[r.trace.size() - 3];
    EXPECT_NE(r.trace.back().find("\"ev\":\"app\""), std::string::npos) << r.trace.back();
    EXPECT_NE(r.trace.back().find("\"code\":0"), std::string::npos) << r.trace.back();
    // The script's last wait never ran: the popup ended the run.
    double t = std::stod(r.trace.back().substr(r.trace.back().find("\"t\":") + 4));
    // The tap comes 2.5 + 1.5 = 4 s after the scene is there, while the whole script would need at
    // least 9 s. A limit of 6 lies between the two and leaves room for the start and the closing.
    EXPECT_LT(t, 6.0);
}

// The exit popup's "yes" ends the process at once; a trace that could not be written still fails it.
TEST_F(PlayTest, ExitPopupYesWithATraceOnAFullDeviceEndsWithStatusOne) {
    // Each write to /dev/full fails with "No space left on device". The link must be in place
    // before play(), so that the game opens its trace through it. The trace cannot be read back,
    // which leaves status and stderr to judge by.
    fs::create_symlink("/dev/full", dir_ / "trace.jsonl");
    PlayRun r = play("--scene GamePlaySceneFaceSpa --data-dir data",
                     "wait-scene GamePlaySceneFaceSpa\nwait 2.5\nkey back\nwait 1.5\ntap @text/yes\nwait 5\n");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("--trace: cannot write trace.jsonl: No space left on device"), std::string::npos) << r.err;
}

TEST_F(PlayTest, UnknownSceneIsABadCommandLine) {
    PlayRun r = play("--scene NoSuchScreen", "wait 1\n");
    // 2 tells a refused command line from the 1 of a run that played but could not write its
    // trace.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("NoSuchScreen"), std::string::npos) << r.err;
}

// Feeds stored numbers to the face spa and reads from the trace whether and when the overlay ad is
// asked for. A stored show of 4 gives 4 + 1 = 5 s; with nothing stored it comes at 2 s.
TEST_F(PlayTest, StoredUseCaseAndShowChangeTheOverlay) {
    struct Case {
        const char* settings;
        bool shows;
        double showAt;  // game seconds after the face spa's entry
    };
    const Case cases[] = {{"", true, 2.0},
                          {"int useCase 3\n", false, 0},
                          {"int show 4\n", true, 5.0},
                          // The limit value: show + 1 overflowed and the ad was asked for at once.
                          {"int show 2147483647\n", false, 0},
                          {"int useCase 2147483647\nint show -2147483648\n", false, 0}};
    for (const Case& c : cases) {
        // Opened anew for each case, so the text of the case before is replaced, and closed at
        // once, before the game reads it. The first case leaves an empty file.
        std::ofstream(dir_ / "settings.txt") << c.settings;
        PlayRun r = play("--scene GamePlaySceneFaceSpa --settings settings.txt --data-dir data",
                         "wait-scene GamePlaySceneFaceSpa\nwait 7\n");
        ASSERT_EQ(r.status, 0) << c.settings << r.err;
        EXPECT_TRUE(r.has({"\"method\":\"loadAd\"", "\"arg\":2"})) << c.settings;
        // A negative time means no showAd line was found. The run lasts 7 s in the scene, so "not
        // shown" means not within that time, which is longer than the latest expected moment of 5
        // s.
        double at = -1;
        for (const std::string& l : r.trace)
            if (l.find("\"method\":\"showAd\"") != std::string::npos) at = std::stod(l.substr(l.find("\"t\":") + 4));
        if (c.shows)
            EXPECT_NEAR(at, c.showAt + 1.0 / 30, 0.05) << c.settings;
        else
            EXPECT_LT(at, 0) << c.settings;
        fs::remove_all(dir_ / "data");
    }
}

TEST_F(PlayTest, StoryScriptsPlayThroughHeadless) {
    struct Case {
        const char* scene;
        const char* script;
        std::vector<std::string> marks;  // trace texts the run must hold
    } cases[] = {
        {"GamePlaySceneIntro",
         "tests/qa/intro.qa",
         {"\"file\":\"sounds/start_00.mp3\"", "\"file\":\"boy-popup.mp3\"", "\"anim\":\"introAni\"",
          "\"anim\":\"outGoing\"", "\"name\":\"GamePlaySceneSelection\""}},
        {"GamePlaySceneHome",
         "tests/qa/home.qa",
         {"\"file\":\"girl-popup.mp3\"", "\"file\":\"thankyou.mp3\"", "\"anim\":\"outGoingB\"",
          "\"file\":\"congratulation.mp3\"", "\"name\":\"GamePlaySceneSelection\""}},
    };
    for (const Case& c : cases) {
        PlayRun r = play(std::string("--scene ") + c.scene, shippedScript(c.script));
        ASSERT_EQ(r.status, 0) << c.script << ": " << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
        // Each mark is looked up by itself, so the marks may stand in different lines and their
        // order is not tested.
        for (const std::string& m : c.marks) EXPECT_TRUE(r.has({m})) << c.script << " lacks " << m;
        EXPECT_EQ(r.err.find("warning"), std::string::npos) << c.script << ": " << r.err;
    }
}

namespace {
/// Index of the first trace line holding every one of `parts` (trace.size() when none does).
std::size_t firstLine(const PlayRun& r, std::initializer_list<std::string> parts) {
    // A result equal to trace.size() is not a valid index. Callers compare it with the size, or
    // with a later line known to exist, before they use it to read a line.
    for (std::size_t i = 0; i < r.trace.size(); ++i) {
        bool all = true;
        for (const std::string& p : parts) all = all && r.trace[i].find(p) != std::string::npos;
        if (all) return i;
    }
    return r.trace.size();
}
// The line must hold an "f" field. The 4 skips its key, and stoi stops at the first character that
// is no digit, so "f":90, gives 90.
int frameOf(const std::string& line) { return std::stoi(line.substr(line.find("\"f\":") + 4)); }
}  // namespace

TEST_F(PlayTest, LaunchGoesFromTheSplashThroughTheMenuAndTheMapToTheFaceSpa) {
    PlayRun r = play("", shippedScript("tests/qa/frontdoor.qa"));
    ASSERT_EQ(r.status, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
    // The splash's nine keys come first, then launch's four, then launch's two requests.
    std::vector<std::size_t> at;
    for (const char* k :
         {"rulesMetaResponce", "rulesExitMetaResponce", "exitImagePath", "adImagePath", "newImagePath", "laodingImages",
          "downloadAdImageComplete", "downloadExitImageComplete", "downloadThumbImageComplete", "downloadBigBanner",
          "downloadmoreapps", "dDone", "exitVisible"})
        at.push_back(firstLine(r, {"\"ev\":\"setting\"", std::string("\"key\":\"") + k + "\""}));
    // Strictly rising positions prove the order of all thirteen keys. As firstLine gives the
    // earliest match, later writes of the same key do not disturb it. The size check comes first,
    // so a missing key is reported by its number in the list.
    for (std::size_t i = 0; i < at.size(); ++i) {
        ASSERT_LT(at[i], r.trace.size()) << i;
        if (i) {
            EXPECT_LT(at[i - 1], at[i]) << i;
        }
    }
    EXPECT_LT(firstLine(r, {"\"text\":\"load splash scene crash2\""}), at.back());
    // The HTTP client is shut down 2 s after the splash came on, the fade starts 1 s later.
    std::size_t enter = firstLine(r, {"\"name\":\"Splash\"", "\"phase\":\"enter\""});
    std::size_t shutdown = firstLine(r, {"\"ev\":\"http\"", "\"op\":\"shutdown\""});
    std::size_t menu = firstLine(r, {"\"name\":\"MainMenu\"", "\"phase\":\"run\""});
    // These two checks guard the reading of the lines below: the menu's line exists, and the
    // shutdown's lies before it and so exists as well.
    ASSERT_LT(menu, r.trace.size());
    ASSERT_LT(shutdown, menu);
    // The game runs 30 frames a second, so 2 s are 60 frames and the 1 s after it 30. Counting
    // frames makes the check exact, where times would need a tolerance.
    EXPECT_EQ(frameOf(r.trace[shutdown]) - frameOf(r.trace[enter]), 60);
    EXPECT_EQ(frameOf(r.trace[menu]) - frameOf(r.trace[shutdown]), 30);
    std::size_t last = 0;
    // The numbers are not in rising order because the game does not log them so: crash4 comes
    // before crash3. Each must stand after the one before it in this list.
    for (const char* n : {"1", "2", "4", "3", "5"}) {
        std::size_t i = firstLine(r, {std::string("\"text\":\"load splash scene crash") + n + "\""});
        EXPECT_LT(last, i) << n;
        last = i;
    }
    // Play was ignored under the note; the one that counted leads to the intro.
    EXPECT_EQ(std::count_if(r.trace.begin(), r.trace.end(),
                            [](const std::string& l) {
                                // Both fields are matched as one piece of text, so this relies on
                                // "op" directly following the file name in the trace line.
                                return l.find("playHeart.plist\",\"op\":\"reset\"") != std::string::npos;
                            }),
              1);
    EXPECT_TRUE(r.has({"\"name\":\"GamePlaySceneIntro\"", "\"phase\":\"entered\""}));
    EXPECT_TRUE(r.has({"\"name\":\"GamePlaySceneSelection\"", "\"phase\":\"entered\""}));
    EXPECT_TRUE(r.has({"\"name\":\"GamePlaySceneFaceSpa\"", "\"phase\":\"entered\""}));
    for (const char* shot : {"frontdoor-1-splash.png", "frontdoor-2-mainmenu.png", "frontdoor-3-policy.png"})
        EXPECT_TRUE(fs::exists(dir_ / "data" / shot) && fs::file_size(dir_ / "data" / shot) > 10000) << shot;
}

TEST_F(PlayTest, MapScriptsReachEveryMiniGame) {
    PlayRun r = play("--scene GamePlaySceneSelection", shippedScript("tests/qa/map.qa"));
    ASSERT_EQ(r.status, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
    // The early tap and the tap under the exit popup chose nothing: two cheers for two choices.
    int cheers = 0;
    // The file name is left open after "ex_", so whichever cheer was played is counted.
    for (const std::string& l : r.trace) cheers += l.find("\"file\":\"sounds/ex_") != std::string::npos;
    EXPECT_EQ(cheers, 2);
    EXPECT_TRUE(r.has({"\"name\":\"GamePlaySceneFaceSpa\"", "\"phase\":\"entered\""}));
    for (int level = 1; level <= 5; ++level) {
        SCOPED_TRACE(level);
        std::string script = "tests/qa/map-level-" + std::to_string(level) + ".qa";
        // The run passes if its own script does; the trace is not looked at here. These runs use
        // the same data folder as the one above, which is not emptied between them.
        PlayRun one = play("--scene GamePlaySceneSelection", shippedScript(script.c_str()));
        EXPECT_EQ(one.status, 0) << one.err.substr(one.err.size() > 2000 ? one.err.size() - 2000 : 0);
    }
}

// --- every control of every screen, through the driver ---------------------------------------------

namespace {

/// A screen, how to reach one of its controls, the control, and where it must lead.
struct ControlCase {
    const char* screen;   // started with --scene
    std::string reach;    // script lines that bring the control to life (a shipped script's prefix)
    std::string press;    // the lines that use the control
    const char* leadsTo;  // the screen that must follow; null: the run must end with status 0
};

/// The lines of a shipped QA script up to (not including) its first line starting with `stop`.
std::string scriptUpTo(const char* rel, const std::string& stop) {
    std::ifstream in(std::string(TUFTWICK_SOURCE_DIR) + "/" + rel);
    std::string out;
    for (std::string l; std::getline(in, l);) {
        // Matches at the start of the line only. If no line starts with `stop`, the whole script
        // is returned, so a changed wording in the script would let it play past the place meant
        // here.
        if (l.rfind(stop, 0) == 0) break;
        if (l.rfind("capture ", 0) == 0) continue;  // no screenshots here
        // Each line gets its newline back, also the last one, so that further script lines can be
        // appended directly.
        out += l + "\n";
    }
    return out;
}

// The pause counts from when the scene is there, giving its controls time to come to life.
// std::to_string writes 1.5 as 1.500000.
std::string waitFor(const char* screen, double s) {
    return std::string("wait-scene ") + screen + "\nwait " + std::to_string(s) + "\n";
}

// The exit popup's "no" closes it and the screen answers again 1.5 s later; "yes" ends the app.
const std::string kExitNo = "key back\nwait 1.2\ntap @text/no\nwait 1.6\n";
// The 5 s are there for the popup to end the app by itself; in a good run the script does not get
// to the end of them.
const std::string kExitYes = "key back\nwait 1.2\ntap @text/yes\nwait 5\n";

std::vector<ControlCase> controlCases() {
    const char* map = "GamePlaySceneSelection";
    // These are the 13 rows for the screens that are not mini-games. A row with the popup's "no"
    // presses a second control afterwards, since only that shows the screen answers again.
    std::vector<ControlCase> cases = {
        {"MainMenu", waitFor("MainMenu", 1.5), "tap @playBtn\n", "GamePlaySceneIntro"},
        {"GamePlaySceneIntro", waitFor("GamePlaySceneIntro", 1), "tap @homeBtn\n", "MainMenu"},
        {"GamePlaySceneIntro", waitFor("GamePlaySceneIntro", 1), "tap @nextBtn\n", map},
        {"GamePlaySceneIntro", waitFor("GamePlaySceneIntro", 1), kExitNo + "tap @nextBtn\n", map},
        {"GamePlaySceneIntro", waitFor("GamePlaySceneIntro", 1), kExitYes, nullptr},
        {map, waitFor(map, 1), "tap 80,60\n", "MainMenu"},
        {map, waitFor(map, 1), kExitNo + "tap 80,60\n", "MainMenu"},
        {map, waitFor(map, 1), kExitYes, nullptr},
        {"GamePlaySceneHome", waitFor("GamePlaySceneHome", 1), "tap @homeBtn\n", "MainMenu"},
        {"GamePlaySceneHome", waitFor("GamePlaySceneHome", 1), kExitNo + "tap @homeBtn\n", "MainMenu"},
        {"GamePlaySceneHome", waitFor("GamePlaySceneHome", 1), kExitYes, nullptr},
        // The level-5 popup that ends the home story: no next; refresh replays the dress-up.
        {"GamePlaySceneHome", waitFor("GamePlaySceneHome", 9.5), "tap @bg/refresh\n", "GamePlaySceneDressUp"},
        {"GamePlaySceneHome", waitFor("GamePlaySceneHome", 9.5), "tap @bg/home\n", map},
    };
    struct Game {
        const char* screen;
        const char* next;
        const char* script;  // plays it to its popup; nullptr: no popup
    } games[] = {
        {"GamePlaySceneFaceSpa", "GamePlaySceneBeardSpa", "tests/qa/facespa.qa"},
        {"GamePlaySceneBeardSpa", "GamePlaySceneMC", "tests/qa/beardspa.qa"},
        {"GamePlaySceneMC", "GamePlaySceneBClean", "tests/qa/mctrim.qa"},
        {"GamePlaySceneBClean", "GamePlaySceneDressUp", "tests/qa/bclean.qa"},
        {"GamePlaySceneDressUp", "GamePlaySceneHome", nullptr},
    };
    // Every mini-game adds four rows, and three more where a script reaches its popup: 5 x 4 + 4 x
    // 3 = 32, which makes 45 with the 13 above.
    for (const Game& g : games) {
        std::string start = waitFor(g.screen, 2.5);
        cases.push_back({g.screen, start, "tap @homeBtn\n", map});
        cases.push_back({g.screen, start, "tap @nextBtn\n", g.next});
        cases.push_back({g.screen, start, kExitNo + "tap @nextBtn\n", g.next});
        cases.push_back({g.screen, start, kExitYes, nullptr});
        if (!g.script) continue;
        // Stopping just before the script presses "next" leaves the popup open, so one prefix
        // serves all three of its buttons. That line must keep its wording in the scripts.
        std::string toPopup = scriptUpTo(g.script, "tap @bg/next");
        cases.push_back({g.screen, toPopup, "tap @bg/next\n", g.next});
        cases.push_back({g.screen, toPopup, "tap @bg/refresh\n", g.screen});
        cases.push_back({g.screen, toPopup, "tap @bg/home\n", map});
    }
    return cases;
}

// GoogleTest finds this function through the namespace of ControlCase, so the two must stay
// together. Without it a failing case would be printed as raw bytes.
void PrintTo(const ControlCase& c, std::ostream* os) {
    *os << c.screen << ": " << c.press << " -> " << (c.leadsTo ? c.leadsTo : "the end");
}

// PlayTest already is a ::testing::Test, so only the parameter interface is added; TestWithParam
// would bring in Test a second time.
class ControlTest : public PlayTest, public ::testing::WithParamInterface<ControlCase> {};

}  // namespace

TEST_P(ControlTest, LeadsWhereItShould) {
    const ControlCase& c = GetParam();
    // The expect-scene line makes sure that getting to the control has not already left the
    // screen; otherwise a change made too early could be credited to the press.
    std::string script = c.reach + "expect-scene " + c.screen + "\n" + c.press;
    // The same screen again (refresh) must be a new run of it, not the old one still running.
    if (c.leadsTo) script += std::string("wait 0.7\nwait-scene ") + c.leadsTo + "\n";
    PlayRun r = play(std::string("--scene ") + c.screen, script);
    ASSERT_EQ(r.status, 0) << script << "\n" << r.err.substr(r.err.size() > 1500 ? r.err.size() - 1500 : 0);
    if (!c.leadsTo) {
        ASSERT_FALSE(r.trace.empty());
        EXPECT_NE(r.trace.back().find("\"ev\":\"app\""), std::string::npos) << r.trace.back();
        return;
    }
    // After a refresh both runs carry the same name, and the has() below would be satisfied by the
    // first one. The count is what proves a second run took place, and also that one press did not
    // change scenes twice.
    int runs = 0;
    for (const std::string& l : r.trace)
        if (l.find("\"phase\":\"run\"") != std::string::npos) ++runs;
    EXPECT_EQ(runs, 2) << "the screen's own run and exactly one change, to " << c.leadsTo;
    EXPECT_TRUE(r.has({"\"phase\":\"run\"", std::string("\"name\":\"") + c.leadsTo + "\""}));
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, ControlTest, ::testing::ValuesIn(controlCases()),
                         [](const ::testing::TestParamInfo<ControlCase>& info) {
                             std::string press = info.param.press;
                             // The order of these tests matters: a press of the popup's "no" goes
                             // on to tap nextBtn or a home button, so the popup's texts are looked
                             // for first. The map's home button is tapped by position and matches
                             // none of them, which leaves "Home".
                             std::string what = press.find("@text/yes") != std::string::npos    ? "ExitYes"
                                                : press.find("@text/no") != std::string::npos   ? "ExitNo"
                                                : press.find("bg/next") != std::string::npos    ? "PopupNext"
                                                : press.find("bg/refresh") != std::string::npos ? "PopupRefresh"
                                                : press.find("bg/home") != std::string::npos    ? "PopupHome"
                                                : press.find("nextBtn") != std::string::npos    ? "Next"
                                                : press.find("playBtn") != std::string::npos    ? "Play"
                                                                                                : "Home";
                             // GoogleTest accepts only letters, digits and underscores here and
                             // wants each name once; the index guarantees the latter. The first
                             // row becomes MainMenu_Play_0.
                             return std::string(info.param.screen) + "_" + what + "_" + std::to_string(info.index);
                         });

TEST_F(PlayTest, DressUpScriptDressesTheGuestTakesTwoPhotosAndGoesHome) {
    PlayRun r = play("--scene GamePlaySceneDressUp", shippedScript("tests/qa/dressup.qa"));
    ASSERT_EQ(r.status, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
    EXPECT_TRUE(r.has({"\"ev\":\"host\"", "\"method\":\"hideAd\"", "\"arg\":1"}));
    EXPECT_TRUE(r.has({"\"file\":\"sounds/start_7.mp3\""}));
    for (const char* log : {"inView = 0", "inView = 1", "inView = 2"})
        EXPECT_TRUE(r.has({"\"ev\":\"log\"", std::string("\"text\":\"") + log + "\""})) << log;
    int writes = 0, dressed = 0;
    for (const std::string& l : r.trace) {
        // One piece of text across three fields, so it relies on their order in the trace line.
        // Both photos are written under the same name, which is why they are counted here and only
        // one file is looked at below.
        writes += l.find("\"ev\":\"file\",\"op\":\"write\",\"path\":\"GalleryImageName.png\"") != std::string::npos;
        dressed += l.find("\"file\":\"itemS.mp3\"") != std::string::npos;
    }
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(dressed, 5);  // the robe, the glasses, the beard, the hat and the second hat
    EXPECT_TRUE(r.has({"\"ev\":\"scene\"", "\"name\":\"GamePlaySceneHome\"", "\"phase\":\"entered\""}));
    EXPECT_TRUE(fs::file_size(dir_ / "data" / "GalleryImageName.png") > 10000);
    for (int i = 1; i <= 7; ++i) {
        const char* names[] = {"dress", "glasses", "beard", "cap", "dressed", "photo", "flying"};
        // The shots are numbered from 1 and the names from 0: i = 7 takes names[6] and gives
        // dressup-7-flying.png.
        std::string shot = "dressup-" + std::to_string(i) + "-" + names[i - 1] + ".png";
        EXPECT_TRUE(fs::exists(dir_ / "data" / shot) && fs::file_size(dir_ / "data" / shot) > 10000) << shot;
    }
}
