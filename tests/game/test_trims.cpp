// The moustache trim and the beard trim played in this process through real touches on the real
// layouts: each chain's rows at their times (read back from the trace), the tools' turn, the brush's
// arming, release and flight home, and what each trim does to the touch gate and the character.
#include "GameHarness.h"

#include "common/Screens.h"
#include "minigames/GamePlaySceneBClean.h"
#include "minigames/GamePlaySceneMC.h"

#include <engine/scene/Sprite.h>

#include <cmath>
#include <string>
#include <vector>

using namespace engine;

namespace {

// One frame at 30 per second, about 0.033 s: an action can land up to a frame away from its
// nominal time.
constexpr double kFrame = 1.0 / 30;

double timeOf(const std::string& line) { return std::stod(line.substr(line.find("\"t\":") + 4)); }

struct TrimTest : harness::GameWorld {
    TrimGame* game = nullptr;
    std::string foamPrefix;  // the lather pieces on the face: "head/svM_" (moustache), "head/fo_" (beard)

    void start(const char* name) {
        foamPrefix = std::string(name) == "GamePlaySceneMC" ? "head/svM_" : "head/fo_";
        Scene* s = createScreen(name);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->getChildren().size(), 1u);
        game = dynamic_cast<TrimGame*>(s->getChildren()[0]);
        ASSERT_NE(game, nullptr) << name;
        run(s);
        seconds(1.8);  // the spray is offered 1.66 s after the entry
        ASSERT_TRUE(game->toolReady[0]);
    }
    Vec2 zone() { return at(game->workZone); }
    Node* brush() { return node(foamPrefix == "head/svM_" ? "mCutting/brush" : "bCutting/brush"); }
    int brushFoam() { return sprite("brush/fulform")->getOpacity(); }
    Sprite* foamPiece(int i) { return sprite(foamPrefix + std::to_string(i)); }
    /// The brush is armed: the hand points at it ("btnReady_C3").
    bool brushWaits() { return count({"\"node\":\"handPointer\"", "\"anim\":\"btnReady_C3\""}) > 0; }
    bool tapTool(int i) {
        Vec2 p = at(game->toolBtn[i]);
        return tap(p.x, p.y);
    }
    /// Spray, cutter and cream, each waited out: the brush is armed.
    void upToTheBrush() {
        tapTool(TrimGame::kSpray);
        seconds(3.3);
        ASSERT_TRUE(game->toolReady[TrimGame::kCutter]);
        tapTool(TrimGame::kCutter);
        seconds(5.2);
        ASSERT_TRUE(game->toolReady[TrimGame::kCream]);
        tapTool(TrimGame::kCream);
        seconds(1.1);
        ASSERT_TRUE(brushWaits());
    }
    /// Takes the brush and rubs `n` moves over the work zone (without letting go).
    void rub(int n) {
        Vec2 b = at(brush());
        ASSERT_TRUE(down(b.x, b.y));
        ASSERT_EQ(game->heldTool(), brush());
        Vec2 z = zone();
        for (int i = 0; i < n; ++i) move(z.x, z.y);
    }
    int count(std::initializer_list<std::string> parts) { return int(traceWith(parts).size()); }
};

// --- each chain's rows at their times --------------------------------------------------------------

/// One row of a chain as the trace shows it: seconds after the tool's tap and parts of a line
/// written then.
struct Row {
    double at;
    // All the parts have to be found in one and the same trace line.
    std::vector<std::string> parts;
};
struct ToolChain {
    int tool;
    std::vector<Row> rows;
};

const std::string kStopAll = "\"op\":\"stopAll\"";
// Needs the trace to write the op directly after the file, as sound() needs the loop flag there.
// timeline() gives its parts separately, so their order in the line does not matter.
const std::string kBurst = "explosion.plist\",\"op\":\"reset\"";
std::string sound(const std::string& file, bool loop) {
    return "\"file\":\"" + file + "\",\"loop\":" + (loop ? "true" : "false");
}
std::vector<std::string> timeline(const std::string& file, const std::string& name) {
    return {"\"ev\":\"timeline\"", "\"file\":\"" + file + "\"", "\"anim\":\"" + name + "\""};
}
std::vector<std::string> hint(const std::string& name) { return timeline("indicatorFaceSpa.csb", name); }

// The order of rows that share a time matters too: at 2.33 s the effects stop first and the board
// sound follows, so a trace with the two swapped would fail.
const ToolChain kSprayRows{TrimGame::kSpray,
                           {{0.83, {sound("hand-shower.wav", true)}},
                            {0.83, timeline("spray.csb", "spray")},
                            {2.33, {kStopAll}},
                            {2.33, {kBurst}},
                            {2.33, {sound("treatment_board.mp3", false)}},
                            {2.33, timeline("spray.csb", "dummy")},
                            {3.16, {"\"file\":\"sounds/mu_"}},
                            {3.16, timeline("char_boy_spa.csb", "excite")},
                            {3.16, hint("btnReady_C1")}}};
const ToolChain kScissorRows{TrimGame::kCutter,
                             {{1.0, {sound("scissor.mp3", true)}},
                              {1.0, timeline("scissor.csb", "cuting")},
                              {4.0, {kStopAll}},
                              {4.0, {kBurst}},
                              {4.0, {sound("treatment_board.mp3", false)}},
                              {4.0, {"\"file\":\"whenBD_"}},
                              {4.0, timeline("scissor.csb", "dummy")},
                              {5.0, {"\"file\":\"sounds/mu_"}},
                              {5.0, timeline("char_boy_spa.csb", "excite")},
                              {5.0, hint("btnReady_C2")},
                              {5.0, timeline("cream.csb", "indication")}}};
// Three strokes, 1.0 to 1.6 s, 2.1 to 2.933 s and 3.263 to 4.096 s, each ended by a stopAll. The
// third sound is not looped, and one more stopAll comes with the burst at 4.929 s.
const ToolChain kMachineRows{TrimGame::kCutter,
                             {{1.0, {sound("eRazor.mp3", true)}},
                              {1.6, {kStopAll}},
                              {2.1, {sound("eRazor.mp3", true)}},
                              {2.933, {kStopAll}},
                              {3.263, {sound("eRazor.mp3", false)}},
                              {4.096, {kStopAll}},
                              {4.929, {kStopAll}},
                              {4.929, {kBurst}},
                              {4.929, {sound("treatment_board.mp3", false)}},
                              {5.029, {"\"file\":\"whenBD_"}},
                              {5.029, {"\"file\":\"sounds/mu_"}},
                              {5.029, timeline("char_boy_spa.csb", "excite")},
                              {5.029, hint("btnReady_C2")},
                              {5.029, timeline("cream.csb", "indication")}}};
const ToolChain kCreamRows{TrimGame::kCream,
                           {{1.0, hint("btnReady_C3")},
                            {1.0, {"\"file\":\"sounds/mu_"}},
                            {1.0, {"\"file\":\"sounds/success_"}},
                            {1.0, timeline("char_boy_spa.csb", "excite")}}};
// The three strokes start 0.76 s apart, at 0.6, 1.36 and 2.12 s, and each is stopped 0.6 s later.
// The finish sequence is timed from the same tap, so its rows belong to this chain.
const ToolChain kRazorRows{TrimGame::kRazor,
                           {{0, timeline("razor.csb", "dummy")},
                            {0.6, {sound("scissor.mp3", false)}},
                            {1.2, {kStopAll}},
                            {1.36, {sound("scissor.mp3", false)}},
                            {1.96, {kStopAll}},
                            {2.12, {sound("scissor.mp3", false)}},
                            {2.72, {kStopAll}},
                            {4.38, {sound("whooshOut.mp3", false)}},
                            {4.88, {kStopAll}},
                            {4.88, {kBurst}},
                            {4.88, {sound("treatment_board.mp3", false)}},
                            {4.98, timeline("char_boy_spa.csb", "excite")},
                            {4.98, {"\"file\":\"whenBD_"}},
                            {5.38, {"\"file\":\"sounds/success_"}},  // the finish sequence
                            {5.68, timeline("scene1Complete.csb", "diry")}}};

// The spray, cream and razor rows are shared by both scenes, so a case names just its cutter's
// chain and the layout that plays the working animations.
struct SceneCase {
    const char* scene;
    const ToolChain* cutter;
    const char* layout;
};
const SceneCase kScenes[] = {{"GamePlaySceneMC", &kScissorRows, "mCutting.csb"},
                             {"GamePlaySceneBClean", &kMachineRows, "bCutting.csb"}};

/// Checks a chain against the trace lines written since its tool's tap: every row in order, each
/// within one frame of its time.
void expectRows(const std::vector<std::string>& lines, const ToolChain& chain, const char* layout, const char* scene) {
    // The first pick-up sound marks the tap and gives time zero for the rows. The index stays on
    // that line, so anything traced earlier is ignored, and -1 means no tool was taken.
    double tap = -1;
    std::size_t i = 0;
    for (; i < lines.size(); ++i)
        if (lines[i].find("\"file\":\"pick.mp3\"") != std::string::npos) {
            tap = timeOf(lines[i]);
            break;
        }
    ASSERT_GE(tap, 0) << scene << " tool " << chain.tool << ": no pick-up";
    // The tap plays the tool's layout animation at once.
    const std::string work = "\"anim\":\"working_" + std::to_string(chain.tool) + "\"";
    // This search uses its own index because the animation's place among the rows is not fixed.
    // The closing quote in the name keeps "working_2" from matching "working_2_1", and the times
    // can be compared exactly since both must come from the same moment.
    bool played = false;
    for (std::size_t k = i; k < lines.size() && !played; ++k)
        played = lines[k].find(layout) != std::string::npos && lines[k].find(work) != std::string::npos &&
                 timeOf(lines[k]) == tap;
    EXPECT_TRUE(played) << scene << " tool " << chain.tool;
    for (const Row& row : chain.rows) {
        const std::vector<std::string>& parts = row.parts;
        // The search goes on from the line after the previous match and skips lines that fit no
        // row, so extra trace output does no harm.
        std::size_t j = i;
        auto has = [&](const std::string& l) {
            for (const std::string& p : parts)
                if (l.find(p) == std::string::npos) return false;
            return true;
        };
        while (j < lines.size() && !has(lines[j])) ++j;
        // Has to be fatal, because the next check reads lines[j].
        ASSERT_LT(j, lines.size()) << scene << " tool " << chain.tool << ": no row at " << row.at << " s with "
                                   << parts.back();
        // A row at 0.83 s passes from about 0.796 to 0.864 s. If a row's own line is missing, the
        // search may match a later one of the same kind, and this check then catches the wrong
        // time.
        EXPECT_NEAR(timeOf(lines[j]) - tap, row.at, kFrame + 1e-3)
            << scene << " tool " << chain.tool << " row at " << row.at << ": " << lines[j];
        // One line cannot serve two rows: the machine's stops at 4.096 and 4.929 s need two
        // separate stopAll lines.
        i = j + 1;
    }
}

}  // namespace

TEST_F(TrimTest, EveryChainRunsItsRowsAtTheirTimesAndTheFinishKeepsTheEffects) {
    for (const SceneCase& c : kScenes) {
        SCOPED_TRACE(c.scene);
        start(c.scene);
        if (::testing::Test::HasFatalFailure()) return;
        // Each tool's lines are kept apart, since every chain is timed from its own pick-up sound
        // and expectRows() takes the first one it finds.
        std::vector<std::vector<std::string>> perTool;
        clearTrace();
        tapTool(TrimGame::kSpray);
        seconds(3.3);
        perTool.push_back(traceLines());
        clearTrace();
        tapTool(TrimGame::kCutter);
        seconds(5.2);
        perTool.push_back(traceLines());
        clearTrace();
        tapTool(TrimGame::kCream);
        seconds(1.1);
        perTool.push_back(traceLines());
        // The foam starts at 255 and loses 1 per move: 245 moves leave 10, and the 246th goes
        // below 10 and ends the rubbing. With one move fewer the razor would not be offered.
        rub(246);
        Vec2 z = zone();
        up(z.x, z.y);
        seconds(0.2);
        ASSERT_TRUE(game->toolReady[TrimGame::kRazor]);
        clearTrace();
        tapTool(TrimGame::kRazor);
        // Long enough to include the finish sequence, whose last row is at 5.68 s.
        seconds(6.0);
        perTool.push_back(traceLines());

        expectRows(perTool[0], kSprayRows, c.layout, c.scene);
        expectRows(perTool[1], *c.cutter, c.layout, c.scene);
        expectRows(perTool[2], kCreamRows, c.layout, c.scene);
        expectRows(perTool[3], kRazorRows, c.layout, c.scene);
        // The finish sequence does not start by stopping the effects: the last stopAll is the
        // razor's 4.88 s row.
        double tap = -1, lastStop = -1;
        // The tap is the first pick-up, while the stop is overwritten by each later one, so a
        // stopAll from the finish sequence at 5.38 s would move the result away from 4.88 s.
        for (const std::string& l : perTool[3]) {
            if (tap < 0 && l.find("pick.mp3") != std::string::npos) tap = timeOf(l);
            if (l.find(kStopAll) != std::string::npos) lastStop = timeOf(l);
        }
        EXPECT_NEAR(lastStop - tap, 4.88, kFrame + 1e-3);
        EXPECT_EQ(game->homeBtn->getScale(), 0);
        // gtest calls these once per test, so a loop over scenes renews the world itself. The last
        // SetUp() pairs with the TearDown() that gtest makes after the test. Nodes of the old
        // scene must not be used past this point.
        TearDown();
        SetUp();
    }
}

// --- the tools' turn and the brush -----------------------------------------------------------------

TEST_F(TrimTest, ToolOutOfTurnOrTappedAgainOnlySparkles) {
    start("GamePlaySceneMC");
    tapTool(TrimGame::kSpray);
    // Drops the spray's own pick-up and working animation, so the zero counts below concern the
    // three later taps. No game time has passed, so the spray's chain is still under way.
    clearTrace();
    for (int tool : {TrimGame::kSpray, TrimGame::kCream, TrimGame::kRazor}) {
        EXPECT_TRUE(tapTool(tool));  // claimed: the sparkle
    }
    EXPECT_EQ(count({"pick.mp3"}), 0);
    EXPECT_EQ(count({"\"anim\":\"working_"}), 0);
    EXPECT_EQ(count({"tinyExp.plist\",\"op\":\"reset\""}), 3);
}

TEST_F(TrimTest, BrushIsArmedOneSecondAfterTheCreamAndNeverAfterTheRubbing) {
    start("GamePlaySceneBClean");
    tapTool(TrimGame::kSpray);
    seconds(3.3);
    tapTool(TrimGame::kCutter);
    seconds(5.2);
    tapTool(TrimGame::kCream);
    seconds(0.8);  // not yet a second
    Vec2 b = at(brush());
    EXPECT_FALSE(brushWaits());
    EXPECT_TRUE(down(b.x, b.y));  // claimed: the sparkle
    EXPECT_EQ(game->heldTool(), nullptr);
    frames(1);
    up(b.x, b.y);
    frames(1);
    seconds(0.3);
    ASSERT_TRUE(brushWaits());

    rub(245);
    EXPECT_EQ(game->heldTool(), brush());
    EXPECT_EQ(brushFoam(), 10);
    Node* beard = node("head/beard");
    EXPECT_TRUE(beard->isVisible());
    clearTrace();
    Vec2 z = zone();
    move(z.x, z.y);  // the 246th counted move: below 10
    EXPECT_EQ(game->heldTool(), nullptr);
    EXPECT_EQ(brushFoam(), 0);
    // The beard goes and the lather is complete at the same moment.
    EXPECT_FALSE(beard->isVisible());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(foamPiece(i)->getOpacity(), 255);
    // The rubbed-in animation comes just before the character's excite.
    std::vector<std::string> lines = traceLines();
    std::size_t rubbed = 0, excite = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("\"anim\":\"working_2_1\"") != std::string::npos) rubbed = i;
        if (lines[i].find("\"anim\":\"excite\"") != std::string::npos) excite = i;
    }
    EXPECT_GT(rubbed, 0u);
    EXPECT_EQ(excite, rubbed + 1);

    // Let go: the brush stays where the finger left it, and cannot be taken again (no longer armed).
    Vec2 left = brush()->getPosition();
    up(z.x, z.y);
    EXPECT_FALSE(game->busy);
    seconds(0.5);
    EXPECT_EQ(brush()->getPosition(), left);
    b = at(brush());
    down(b.x, b.y);
    EXPECT_EQ(game->heldTool(), nullptr);
    up(b.x, b.y);
}

TEST_F(TrimTest, ReleaseMidRubFliesHomeKeepsProgressAndRestartsTheLoop) {
    start("GamePlaySceneMC");
    upToTheBrush();
    if (::testing::Test::HasFatalFailure()) return;
    rub(100);
    EXPECT_EQ(brushFoam(), 155);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(foamPiece(i)->getOpacity(), 100);
    // A second finger neither moves the brush nor counts.
    Vec2 held = brush()->getPosition();
    InputRouter::touchAtDesign(TouchPhase::Began, 1, {600, 400});
    InputRouter::touchAtDesign(TouchPhase::Moved, 1, zone());
    InputRouter::touchAtDesign(TouchPhase::Ended, 1, {600, 400});
    EXPECT_EQ(brush()->getPosition(), held);
    EXPECT_EQ(brushFoam(), 155);
    EXPECT_EQ(game->heldTool(), brush());

    clearTrace();
    Vec2 z = zone();
    up(z.x, z.y);
    EXPECT_TRUE(game->busy);  // the loop sound stopped: the next counted move starts it again (below)
    EXPECT_EQ(count({kStopAll}), 1);
    EXPECT_EQ(count({"whooshOut.mp3"}), 1);
    // During the 0.2 s flight a touch is not claimed.
    frames(2);
    EXPECT_FALSE(down(z.x, z.y));
    up(z.x, z.y);
    seconds(0.3);
    EXPECT_FALSE(game->busy);
    EXPECT_EQ(brush()->getPosition(), Vec2(72, 450));
    EXPECT_EQ(count({"\"anim\":\"btnReady_C3\"", "\"loop\":true"}), 1);
    EXPECT_EQ(brushFoam(), 155);

    clearTrace();
    Vec2 b = at(brush());
    ASSERT_TRUE(down(b.x, b.y));
    move(600, 900);  // outside the zone: only moves the brush
    EXPECT_EQ(count({"foam-rubbing.mp3"}), 0);
    move(z.x, z.y);
    EXPECT_EQ(brushFoam(), 154);
    EXPECT_EQ(count({sound("foam-rubbing.mp3", true)}), 1);
}

// --- the scenes' differences -----------------------------------------------------------------------

TEST_F(TrimTest, HomeAndNextLeaveTheGateAsEachTrimSays) {
    struct Case {
        const char* scene;
        bool nextButton;
        bool closesGate;
        const char* leadsTo;
    };
    // The moustache trim leaves the gate open by either button and the beard trim closes it by
    // either; the button decides just where the game goes.
    const Case cases[] = {{"GamePlaySceneMC", false, false, "GamePlaySceneSelection"},
                          {"GamePlaySceneMC", true, false, "GamePlaySceneBClean"},
                          {"GamePlaySceneBClean", false, true, "GamePlaySceneSelection"},
                          {"GamePlaySceneBClean", true, true, "GamePlaySceneDressUp"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + (c.nextButton ? " next" : " home"));
        start(c.scene);
        if (::testing::Test::HasFatalFailure()) return;
        // Leaves the spray's first sound, due at 0.83 s, still to come when the button is pressed.
        tapTool(TrimGame::kSpray);  // a chain is running on the layer
        ASSERT_TRUE(game->isSceneTouchEnable());
        clearTrace();
        Vec2 p = at(c.nextButton ? game->nextBtn : game->homeBtn);
        tap(p.x, p.y);
        // The gate is the stored "touchState"; the next screen's exit popup opens it again later.
        EXPECT_EQ(count({"\"key\":\"touchState\"", "\"value\":false"}), c.closesGate ? 1 : 0);
        EXPECT_EQ(count({"sounds/selection.mp3"}), 1);
        // Passes 0.83 s, so a chain that outlived its layer would have played the shower sound by
        // now. The next screen must also have been entered within this second.
        seconds(1.0);
        EXPECT_EQ(count({"hand-shower.wav"}), 0);  // the spray's chain was stopped with the layer
        EXPECT_EQ(count({"\"ev\":\"scene\"", std::string("\"name\":\"") + c.leadsTo + "\"", "\"phase\":\"entered\""}),
                  1);
        TearDown();
        SetUp();
    }
}

TEST_F(TrimTest, EachTrimChangesItsOwnPiecesOfTheCharacter) {
    start("GamePlaySceneBClean");
    Node* head = node("man")->getChildByName("center")->getChildByName("head");
    for (const char* name : {"mostache_0", "svP_0", "svP_1", "svP_2", "svM_0", "svM_1", "svM_2"})
        EXPECT_FALSE(head->getChildByName(name)->isVisible()) << name;
    tapTool(TrimGame::kSpray);
    seconds(3.3);
    tapTool(TrimGame::kCutter);
    seconds(5.2);
    for (const char* tuft : {"beard_0", "beard_1", "beard_2"}) EXPECT_FALSE(head->getChildByName(tuft)->isVisible());
    EXPECT_TRUE(head->getChildByName("beard")->isVisible());
    TearDown();
    SetUp();

    start("GamePlaySceneMC");
    Node* moustache = node("head/mostache_0");
    auto cover = [this](int i) { return sprite("head/svP_" + std::to_string(i)); };
    EXPECT_TRUE(moustache->isVisible());
    tapTool(TrimGame::kSpray);
    seconds(3.3);
    tapTool(TrimGame::kCutter);
    seconds(5.2);
    EXPECT_EQ(moustache->getScaleX(), 0);
    EXPECT_EQ(moustache->getScaleY(), 0);
    tapTool(TrimGame::kCream);
    seconds(1.1);
    rub(246);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cover(i)->getOpacity(), 255);
    Vec2 z = zone();
    up(z.x, z.y);
    seconds(0.2);
    tapTool(TrimGame::kRazor);
    seconds(2.8);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(foamPiece(i)->isVisible());
        EXPECT_FALSE(cover(i)->isVisible());
    }
}
