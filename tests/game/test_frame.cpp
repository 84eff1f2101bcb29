// The screen frame and the mini-game frame: a screen built on the screen frame alone, leaving
// through home and next into a real screen that then plays; several fingers; the eyes level with
// the finger; buttons scaled to nothing; the exit popup over the level-complete popup; keys during
// a fade; and the tool components on their own.
#include "GameHarness.h"

#include "common/Screens.h"
#include "frame/ScreenFrame.h"
#include "minigames/GamePlaySceneFaceSpa.h"
#include "minigames/tools/TimedChain.h"
#include "popups/LevelUp.h"
#include "promo/exitMenu.h"

#include <engine/actions/Actions.h>
#include <engine/events/EventDispatcher.h>
#include <engine/events/InputRouter.h>
#include <engine/layout/ActionTimeline.h>
#include <engine/scene/Director.h>
#include <engine/scene/DrawList.h>
#include <engine/scene/Sprite.h>

using namespace engine;

namespace {

/// A screen with nothing but the screen frame: no character, no tools, no pointer.
class BareScreen : public ScreenFrame {
public:
    static Scene* createScene();
    int claimed = 0;

protected:
    // Leaving is tried before the sparkle, and the touch is still claimed when a button was hit. A
    // leave closes the gate, so the next touch is refused at the first line.
    bool touchBegan(Touch* t) override {
        if (!gateOpen()) return false;
        Vec2 p = touchPoint(t);
        leaveByButtons(p);
        sparkleAt(p);
        ++claimed;
        return true;
    }
    void touchMoved(Touch* t) override { sparkleFollow(touchPoint(t)); }
    void touchEnded(Touch*) override { sparkleStop(); }
};

// Home and next both name the face spa, so one loop body can test either button and expect the
// same screen. The button positions differ from each other, which lets the test tell that each one
// landed where its row put it.
const ScreenRow kBareRow{.name = "BareScreen",
                         .create = &BareScreen::createScene,
                         .layout = "faceSpa.csb",
                         .next = "GamePlaySceneFaceSpa",
                         .home = "GamePlaySceneFaceSpa",
                         .homePos = {60, 900},
                         .nextPos = {580, 900},
                         .prepareAd = false};

// Defined after the row because it hands over the row's address, while the row in turn needs the
// function's address. The declaration inside the class breaks that circle.
Scene* BareScreen::createScene() { return makeSceneFor<BareScreen>(&kBareRow); }

struct FrameTest : harness::GameWorld {
    GamePlaySceneFaceSpa* startFaceSpa() {
        run(GamePlaySceneFaceSpa::createScene());
        return layerOf<GamePlaySceneFaceSpa>(scene());
    }
    bool touch(TouchPhase phase, int finger, Vec2 p) { return InputRouter::touchAtDesign(phase, finger, p); }
};

}  // namespace

TEST_F(FrameTest, AScreenFrameAloneBuildsAndItsButtonsLeadToAScreenThatPlays) {
    for (const char* button : {"home", "next"}) {
        run(BareScreen::createScene());
        auto* bare = layerOf<BareScreen>(scene());
        ASSERT_NE(bare, nullptr) << button;
        seconds(0.6);
        EXPECT_EQ(bare->homeBtn->getPosition(), Vec2(60, 900));
        EXPECT_EQ(bare->nextBtn->getPosition(), Vec2(580, 900));
        EXPECT_TRUE(traceWith({"\"method\":\"loadAd\""}).empty()) << "no ad overlay on this row";
        EXPECT_TRUE(tap(400, 400));
        Vec2 b = at(std::string(button) == "home" ? bare->homeBtn : bare->nextBtn);
        clearTrace();
        // Began and Ended are sent apart so the gate can be checked between them: the leave starts
        // on the press, not on the release.
        touch(TouchPhase::Began, 0, b);
        EXPECT_FALSE(bare->isSceneTouchEnable());
        touch(TouchPhase::Ended, 0, b);
        seconds(0.7);
        auto* spa = layerOf<GamePlaySceneFaceSpa>(scene());
        ASSERT_NE(spa, nullptr) << button;
        // The face spa built after the old listeners went: its own are there, and it plays.
        seconds(1.8);
        ASSERT_TRUE(spa->toolReady[0]) << button;
        Vec2 jar = at(spa->toolBtn[0]);
        // A claimed tap alone would not prove that the tool works, as a touch that takes no tool
        // can be claimed too. The cleared readiness and the single "working_0" show that the jar
        // really started.
        EXPECT_TRUE(tap(jar.x, jar.y)) << button;
        EXPECT_FALSE(spa->toolReady[0]) << button;
        EXPECT_EQ(traceWith({"\"anim\":\"working_0\""}).size(), 1u) << button;
        // The second button needs a world that has not been left yet, so the scene is dropped and
        // the fixture set up again. After the last round this also leaves TearDown a fresh world.
        Director::reset();
        SetUp();
    }
}

TEST_F(FrameTest, OnlyTheFingerThatTookATooMovesCountsAndDropsIt) {
    GamePlaySceneFaceSpa* spa = startFaceSpa();
    ASSERT_NE(spa, nullptr);
    seconds(1.8);
    Vec2 jar = at(spa->toolBtn[0]);
    tap(jar.x, jar.y);
    seconds(3.2);
    // The brush is armed: the hand points at it.
    ASSERT_FALSE(traceWith({"\"node\":\"handPointer\"", "\"anim\":\"btnReady_1\"", "\"loop\":true"}).empty());
    Vec2 zone = at(spa->workZone);
    Node* brush = node("btn_0/brush");
    Sprite* mask = sprite("head/mask");
    ASSERT_TRUE(touch(TouchPhase::Began, 0, at(brush)));
    ASSERT_EQ(spa->heldTool(), brush);
    for (int i = 0; i < 10; ++i) touch(TouchPhase::Moved, 0, zone);
    EXPECT_EQ(mask->getOpacity(), 10);

    // A second finger sparkles but takes nothing, counts nothing and drops nothing.
    clearTrace();
    EXPECT_TRUE(touch(TouchPhase::Began, 1, {400, 300}));
    EXPECT_EQ(traceWith({"\"ev\":\"particle\"", "\"op\":\"reset\""}).size(), 1u) << "the sparkle";
    Vec2 brushBefore = brush->getPosition();
    for (int i = 0; i < 10; ++i) touch(TouchPhase::Moved, 1, {zone.x + 5, zone.y});
    EXPECT_EQ(mask->getOpacity(), 10);
    EXPECT_EQ(brush->getPosition(), brushBefore);
    touch(TouchPhase::Ended, 1, zone);
    EXPECT_EQ(spa->heldTool(), brush);
    EXPECT_FALSE(spa->busy);
    EXPECT_EQ(effects("whooshOut.mp3"), 0);

    for (int i = 0; i < 10; ++i) touch(TouchPhase::Moved, 0, zone);
    EXPECT_EQ(mask->getOpacity(), 20);
    touch(TouchPhase::Ended, 0, zone);
    EXPECT_EQ(spa->heldTool(), nullptr);
    EXPECT_EQ(effects("whooshOut.mp3"), 1);
}

TEST_F(FrameTest, EyesLevelWithTheFingerKeepToTheFormula) {
    GamePlaySceneFaceSpa* spa = startFaceSpa();
    ASSERT_NE(spa, nullptr);
    seconds(0.6);
    Node* lens = node("man")->findByPath("center/head/eyesLens/lens");
    ASSERT_NE(lens, nullptr);
    Vec2 rest = lens->getPosition();
    Vec2 w = lens->convertToWorldSpace(rest);
    // Level with the eye on one axis or on both: no offset on a level axis, the usual one on the other.
    for (Vec2 p : {Vec2(w.x, 900), Vec2(600, w.y), Vec2(100, w.y), w}) {
        touch(TouchPhase::Began, 0, p);
        Vec2 want(rest.x + 2 * (p.x - w.x) / (640 - w.x), rest.y + 2 * (p.y - w.y) / (960 - w.y));
        EXPECT_NEAR(lens->getPositionX(), want.x, 1e-3) << p.x << "," << p.y;
        EXPECT_NEAR(lens->getPositionY(), want.y, 1e-3) << p.x << "," << p.y;
        EXPECT_LT((lens->getPosition() - rest).length(), 10) << "on the face, not at a world point";
        touch(TouchPhase::Ended, 0, p);
    }
}

TEST_F(FrameTest, ButtonsScaledToNothingAreHitByNothing) {
    GamePlaySceneFaceSpa* spa = startFaceSpa();
    ASSERT_NE(spa, nullptr);
    seconds(2);
    // Taken while the buttons still have their size. A box scaled to nothing shrinks to a point,
    // and a hit test that includes its edges could still accept that very point.
    Vec2 home = at(spa->homeBtn), next = at(spa->nextBtn);
    // Called directly to reach the end of the game without playing the four tools.
    spa->finishSequence();
    frames(1);
    ASSERT_EQ(spa->homeBtn->getScale(), 0);
    clearTrace();
    for (Vec2 p : {home, next}) tap(p.x, p.y);  // the exact centres of the vanished buttons
    seconds(1);
    EXPECT_TRUE(traceWith({"\"phase\":\"run\""}).empty());
    // An open gate shows that no leave was even begun, since a leave closes it at once.
    EXPECT_TRUE(spa->isSceneTouchEnable());
}

TEST_F(FrameTest, TheExitPopupDrawsAndAnswersOverTheLevelCompletePopup) {
    GamePlaySceneFaceSpa* spa = startFaceSpa();
    ASSERT_NE(spa, nullptr);
    seconds(2);
    spa->finishSequence();
    seconds(3);
    ASSERT_NE(spa->levelPopup, nullptr);
    ASSERT_TRUE(spa->levelPopup->isReady);
    InputRouter::keyReleased("back");
    ASSERT_TRUE(spa->exitPopup->isOpen);
    // The draw list is filled by a frame, so one must run after the key before the popup's quads
    // can be found in it.
    frames(1);
    // Every quad of the exit popup comes after every quad of the level-up panel.
    const auto& cmds = Director::getInstance()->getDrawList().commands();
    // Climbs from the node through its parents, counting the root itself as a match. A null node
    // gives false.
    auto under = [](const Node* n, const Node* root) {
        for (; n; n = n->getParent())
            if (n == root) return true;
        return false;
    };
    // Positions in the draw list, where a later command is drawn on top. Comparing the panel's
    // last index with the popup's first covers all pairs: if the panel ended at 60 and the popup
    // began at 61, nothing of the panel could lie over it.
    int lastLevelUp = -1, firstExit = -1, exitCount = 0;
    for (int i = 0; i < int(cmds.size()); ++i) {
        if (under(cmds[i].node, spa->levelPopup)) lastLevelUp = i;
        if (under(cmds[i].node, spa->exitPopup)) {
            if (firstExit < 0) firstExit = i;
            ++exitCount;
        }
    }
    ASSERT_GT(exitCount, 0);
    // Without this check the comparison below would pass with lastLevelUp still at -1, that is,
    // with no panel drawn at all.
    ASSERT_GE(lastLevelUp, 0);
    EXPECT_GT(firstExit, lastLevelUp);

    // Under the open popup the level-up buttons do nothing.
    clearTrace();
    Vec2 next = at(spa->levelPopup->nextButton);
    tap(next.x, next.y);
    seconds(1);
    EXPECT_TRUE(traceWith({"\"phase\":\"run\""}).empty());
}

TEST_F(FrameTest, AQuickReopenOfTheExitPopupKeepsTheGateClosed) {
    GamePlaySceneFaceSpa* spa = startFaceSpa();
    ASSERT_NE(spa, nullptr);
    seconds(2);
    InputRouter::keyReleased("back");  // open
    seconds(0.5);
    InputRouter::keyReleased("back");  // close: the gate would open 1.5 s later
    seconds(0.5);
    InputRouter::keyReleased("back");  // open again before that
    // Counted from the first key, the close comes at 0.5 s and its delayed opening is due at 2.0
    // s. The reopening comes at 1.0 s and this wait ends at 3.0 s, well past the moment when a
    // leftover opening would have shown.
    seconds(2);
    EXPECT_TRUE(spa->exitPopup->isOpen);
    EXPECT_FALSE(spa->isSceneTouchEnable());
    Vec2 jar = at(spa->toolBtn[0]);
    EXPECT_FALSE(tap(jar.x, jar.y));
}

// One touch starts at most one scene change, on every screen with home and next: the first hit
// (home) wins. The mini-games' home and next share the edge x = 540; on the other screens the test
// lays next (and the popup's refresh) over home.
TEST_F(FrameTest, OneTouchOnHomeAndNextStartsOneSceneChangeTheFirstHitWins) {
    struct Case {
        const char* screen;
        bool overPopup;  // the level-complete popup's buttons, over a finished face spa
    };
    const Case cases[] = {{"GamePlaySceneFaceSpa", false}, {"GamePlaySceneBeardSpa", false},
                          {"GamePlaySceneMC", false},      {"GamePlaySceneBClean", false},
                          {"GamePlaySceneDressUp", false}, {"GamePlaySceneIntro", false},
                          {"GamePlaySceneHome", false},    {"GamePlaySceneFaceSpa", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + (c.overPopup ? " (level-complete popup)" : ""));
        run(createScreen(c.screen));
        auto* frame = layerOf<ScreenFrame>(scene());
        ASSERT_NE(frame, nullptr);
        seconds(2);
        Vec2 p;
        std::string want = frame->row().home;
        if (c.overPopup) {
            auto* spa = dynamic_cast<MiniGameFrame*>(frame);
            ASSERT_NE(spa, nullptr);
            spa->finishSequence();
            seconds(3);
            LevelUp* popup = spa->levelPopup;
            ASSERT_TRUE(popup && popup->isReady);
            for (Node* b : {popup->refreshButton, popup->nextButton}) b->setPosition(popup->homeButton->getPosition());
            p = at(popup->homeButton);
            want = "GamePlaySceneSelection";
        } else if (frame->row().level > 0) {
            Rect home = frame->homeBtn->getBoundingBox();
            p = Vec2(home.getMaxX(), home.getMidY());
            ASSERT_TRUE(frame->nextBtn->hitTest(p)) << "home and next share the point";
        } else {
            frame->nextBtn->setScale(1);
            frame->nextBtn->setPosition(frame->homeBtn->getPosition());
            p = at(frame->homeBtn);
        }
        clearTrace();
        tap(p.x, p.y);
        seconds(1);
        auto runs = traceWith({"\"ev\":\"scene\"", "\"phase\":\"run\""});
        EXPECT_EQ(runs.size(), 1u);
        for (const std::string& r : runs) EXPECT_NE(r.find("\"" + want + "\""), std::string::npos) << r;
        EXPECT_EQ(effects("sounds/selection.mp3"), 1);
        Director::reset();
        SetUp();
    }
}

// Back, back, back one frame apart: the close's "exitVisible" = false due 0.1 s later must not land
// on the popup opened again, nor its gate reopening 1.5 s later.
TEST_F(FrameTest, BackBackBackKeepsTheReopenedPopupVisibleAndTheGateClosed) {
    GamePlaySceneFaceSpa* spa = startFaceSpa();
    ASSERT_NE(spa, nullptr);
    seconds(2);
    for (int i = 0; i < 3; ++i) {
        InputRouter::keyReleased("back");
        frames(1);
    }
    ASSERT_TRUE(spa->exitPopup->isOpen);
    clearTrace();
    seconds(2);
    for (const char* key : {"exitVisible", "touchState"})
        EXPECT_TRUE(traceWith({"\"ev\":\"setting\"", std::string("\"key\":\"") + key + "\""}).empty()) << key;
    EXPECT_TRUE(store()->getBool("exitVisible", false));
    EXPECT_FALSE(spa->isSceneTouchEnable());
}

TEST_F(FrameTest, KeysWaitOutASceneFade) {
    GamePlaySceneFaceSpa* spa = startFaceSpa();
    ASSERT_NE(spa, nullptr);
    seconds(2);
    Vec2 next = at(spa->nextBtn);
    tap(next.x, next.y);  // the fade to the next screen starts
    clearTrace();
    // No frame runs between the tap and the key, so the key arrives when the fade has only just
    // begun.
    InputRouter::keyReleased("back");
    EXPECT_EQ(traceWith({"\"ev\":\"key\""}).size(), 1u) << "the key is still traced";
    EXPECT_TRUE(traceWith({"\"key\":\"exitVisible\""}).empty()) << "but no popup opens during the fade";
}

// --- tools -----------------------------------------------------------------------------------------

TEST_F(FrameTest, AChainRunsItsRowsAtTheirTimesAndDiesWithItsNode) {
    run(BareScreen::createScene());
    auto* bare = layerOf<BareScreen>(scene());
    ASSERT_NE(bare, nullptr);
    std::vector<std::pair<int, int>> ran;  // (row, frame)
    int frame = 0;
    Node* carrier = Node::create();
    bare->addChild(carrier);
    // Each delay counts from the row before it, so the times add up: 0.5, 0.5, 1.5, 2.33 and 2.53
    // s. A row of 0 runs in the same frame as its predecessor, and a row without a function only
    // waits. The functions write to locals of this test by reference, which must outlive the
    // chain.
    runChain(carrier, {{0.5f,
                        [&] {
                            ran.push_back({0, frame});
                        }},
                       {0.0f,
                        [&] {
                            ran.push_back({1, frame});
                        }},
                       {1.0f,
                        [&] {
                            ran.push_back({2, frame});
                        }},
                       {0.83f, nullptr},
                       {0.2f, [&] {
                            ran.push_back({3, frame});
                        }}});
    // The counter goes up after the frame has run, so a row that fires in the 15th frame records
    // 14. Sixty frames are 2 s, which stops short of the last row at 2.53 s.
    for (; frame < 60; ++frame) frames(1);
    // 30 frames a second: 0.5 s is frame 15 (counted from 1), then 1.5 s, then 2.53 s.
    std::vector<std::pair<int, int>> want = {{0, 14}, {1, 14}, {2, 44}};
    EXPECT_EQ(ran, want);
    carrier->removeFromParent();  // the rest is cancelled with its node
    // Runs on to 4 s, far beyond the time of the last row, so a chain that survived its node would
    // add an entry.
    for (; frame < 120; ++frame) frames(1);
    EXPECT_EQ(ran, want);
}

TEST_F(FrameTest, ADraggedStepCountsOnlyWhereItWorksAndKeepsItsProgress) {
    GamePlaySceneFaceSpa* spa = startFaceSpa();
    ASSERT_NE(spa, nullptr);
    seconds(0.6);
    Sprite* watched = Sprite::create("hand-XS.png");
    // Five counted moves away from the finish at 255, which keeps the test short.
    watched->setOpacity(250);
    spa->addChild(watched);
    int finished = 0, home = 0;
    DraggedStep step;
    step.tool = watched;
    step.follow = [&](Vec2 p) { watched->setPosition(p); };
    // The left half of the screen stands in for a work zone, so a point's x alone decides whether
    // a move counts.
    step.counts = [](Vec2 p) { return p.x < 320; };
    step.changes = {{watched, +1}};
    step.done = [&] { return watched->getOpacity() == 255; };
    step.loopSound = "towel.mp3";
    step.finish = [&] { ++finished; };
    step.wayHome = []() -> FiniteTimeAction* { return delayTime(0.2f); };
    step.afterHome = [&] { ++home; };
    // The new touch holds a reference of its own besides the one RefPtr takes. Releasing it leaves
    // RefPtr as the sole owner.
    RefPtr<Touch> t(new Touch(3, {}, {}, {}));
    t->release();
    // The step is driven by direct calls rather than routed touches, so the rules of the step are
    // tested apart from the screen's own tools.
    spa->takeStep(step, t.get());
    clearTrace();
    spa->workStep(step, t.get(), {400, 100});  // outside: follows, counts nothing
    EXPECT_EQ(watched->getPosition(), Vec2(400, 100));
    EXPECT_EQ(watched->getOpacity(), 250);
    for (int i = 0; i < 3; ++i) spa->workStep(step, t.get(), {100, 100});
    EXPECT_EQ(watched->getOpacity(), 253);
    EXPECT_EQ(effects("towel.mp3"), 1);
    EXPECT_TRUE(spa->releaseStep(step, t.get()));
    EXPECT_TRUE(spa->busy);
    // Longer than the 0.2 s way home, so busy has been cleared and afterHome has run.
    seconds(0.3);
    EXPECT_EQ(home, 1);
    EXPECT_FALSE(spa->busy);
    spa->takeStep(step, t.get());  // taken again: it goes on from 253, and the loop starts again
    // Two moves finish the step, 253 to 255, and the other three come after it. They must neither
    // change the opacity nor call finish again, hence the single finish below.
    for (int i = 0; i < 5; ++i) spa->workStep(step, t.get(), {100, 100});
    EXPECT_EQ(watched->getOpacity(), 255);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(step.held);
    // The trace was not cleared since the first hold, so this is one start of the loop for each of
    // the two holds.
    EXPECT_EQ(effects("towel.mp3"), 2);
}
