// The face spa played in this process, step by step, through real touches on the real layout.
#include "GameHarness.h"

#include "minigames/GamePlaySceneFaceSpa.h"
#include "popups/LevelUp.h"

#include <engine/layout/ActionTimeline.h>
#include <engine/scene/Sprite.h>

using namespace engine;

namespace {

struct FaceSpaTest : harness::GameWorld {
    GamePlaySceneFaceSpa* spa = nullptr;

    void SetUp() override {
        harness::GameWorld::SetUp();
        Scene* s = GamePlaySceneFaceSpa::createScene();
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->getChildren().size(), 1u);
        spa = dynamic_cast<GamePlaySceneFaceSpa*>(s->getChildren()[0]);
        ASSERT_NE(spa, nullptr);
        run(s);
    }
    /// The centre of a node's box in design space.
    Vec2 zone() { return at(spa->workZone); }
    int mask() { return sprite("head/mask")->getOpacity(); }
    int drops() { return sprite("head/drops")->getOpacity(); }
    Node* brushNode() { return node("btn_0/brush"); }
    /// The brush is armed: the hand points at it, waiting for it to be taken.
    bool brushWaits() {
        return !traceWith({"\"node\":\"handPointer\"", "\"anim\":\"btnReady_1\"", "\"loop\":true"}).empty();
    }
    /// Waits for the first offer and works the jar until the brush is armed.
    void armBrush() {
        seconds(1.8);
        ASSERT_TRUE(spa->toolReady[0]);
        Vec2 jar = at(spa->toolBtn[0]);
        tap(jar.x, jar.y);
        seconds(3.2);
        ASSERT_TRUE(brushWaits());
    }
    /// Arms the brush and paints the whole mask on (241 moves over the face), then lets go.
    void paintMask() {
        armBrush();
        Vec2 brush = at(brushNode());
        Vec2 z = zone();
        down(brush.x, brush.y);
        for (int i = 0; i < 241; ++i) move(z.x, z.y);
        up(z.x, z.y);
        seconds(0.6);
        ASSERT_TRUE(spa->toolReady[1]);
    }
};

}  // namespace

TEST_F(FaceSpaTest, MaskNeeds241CountedMovesAndNothingOutsideTheZone) {
    armBrush();
    Vec2 brush = at(brushNode());
    ASSERT_TRUE(down(brush.x, brush.y));
    ASSERT_EQ(spa->heldTool(), brushNode());
    EXPECT_EQ(mask(), 0);
    // Outside the zone nothing counts.
    for (int i = 0; i < 30; ++i) move(40, 900);
    EXPECT_EQ(mask(), 0);
    clearTrace();
    Vec2 z = zone();
    for (int i = 0; i < 240; ++i) move(z.x, z.y);
    EXPECT_EQ(mask(), 240);
    EXPECT_EQ(spa->heldTool(), brushNode());
    EXPECT_EQ(effects("spreading_mask.mp3"), 1);  // the loop starts once
    move(z.x, z.y);                               // the 241st
    EXPECT_EQ(mask(), 255);
    EXPECT_NE(spa->heldTool(), brushNode());
    EXPECT_EQ(effects("treatment_board.mp3"), 1);
    EXPECT_EQ(traceWith({"\"anim\":\"excite\""}).size(), 1u);
    up(z.x, z.y);
    seconds(0.6);
    EXPECT_TRUE(spa->toolReady[1]);
    EXPECT_EQ(spa->currentTool, 1);
    // The done brush is no longer armed: a finger on it takes nothing.
    Vec2 done = at(brushNode());
    down(done.x, done.y);
    EXPECT_EQ(spa->heldTool(), nullptr);
    up(done.x, done.y);
}

TEST_F(FaceSpaTest, ReleaseKeepsProgressAndRestartsTheLoop) {
    armBrush();
    Vec2 brush = at(brushNode());
    Vec2 z = zone();
    down(brush.x, brush.y);
    for (int i = 0; i < 100; ++i) move(z.x, z.y);
    up(z.x, z.y);
    EXPECT_TRUE(spa->busy);  // the loop sound stopped: the next counted move starts it again (below)
    // While the brush flies home a touch is refused.
    EXPECT_FALSE(down(brush.x, brush.y));
    up(brush.x, brush.y);
    seconds(0.3);
    EXPECT_FALSE(spa->busy);
    EXPECT_EQ(mask(), 100);
    clearTrace();
    brush = at(brushNode());
    ASSERT_TRUE(down(brush.x, brush.y));
    move(z.x, z.y);
    EXPECT_EQ(mask(), 101);
    EXPECT_EQ(effects("spreading_mask.mp3"), 1);
}

TEST_F(FaceSpaTest, ToolOutOfTurnOnlySparkles) {
    seconds(1.8);
    clearTrace();
    Vec2 towelBtn = at(spa->toolBtn[2]);
    EXPECT_TRUE(down(towelBtn.x, towelBtn.y));
    up(towelBtn.x, towelBtn.y);
    EXPECT_EQ(effects("pick.mp3"), 0);
    EXPECT_EQ(traceWith({"\"ev\":\"particle\"", "\"op\":\"reset\"", "tinyExp"}).size(), 1u);
    EXPECT_NE(spa->heldTool(), node("towel"));
}

TEST_F(FaceSpaTest, ClosedGateIsNotClaimed) {
    seconds(1.8);
    spa->disableSceneTouch();
    Vec2 jar = at(spa->toolBtn[0]);
    EXPECT_FALSE(down(jar.x, jar.y));
    up(jar.x, jar.y);
    EXPECT_TRUE(spa->toolReady[0]);
}

TEST_F(FaceSpaTest, ShowerStopsFollowingAtX480AndASecondFingerOnlyPicks) {
    paintMask();
    Vec2 shower = at(spa->toolBtn[1]);
    ASSERT_TRUE(down(shower.x, shower.y));
    EXPECT_EQ(spa->heldTool(), spa->toolBtn[1]);
    EXPECT_TRUE(spa->toolReady[1]);
    move(470, 700);
    EXPECT_FLOAT_EQ(spa->toolBtn[1]->getPositionX(), 470);
    move(560, 700);
    EXPECT_FLOAT_EQ(spa->toolBtn[1]->getPositionX(), 470);
    // A second finger on the held shower: only "pick.mp3".
    clearTrace();
    Vec2 held = at(spa->toolBtn[1]);
    InputRouter::touchAtDesign(TouchPhase::Began, 1, held);
    EXPECT_EQ(effects("pick.mp3"), 1);
    EXPECT_EQ(spa->heldTool(), spa->toolBtn[1]);
    EXPECT_TRUE(spa->toolReady[1]);
    InputRouter::touchAtDesign(TouchPhase::Cancelled, 1, held);
}

TEST_F(FaceSpaTest, WholeGameToThePopup) {
    paintMask();
    Vec2 z = zone();

    Vec2 shower = at(spa->toolBtn[1]);
    down(shower.x, shower.y);
    int washes = 0;
    while (spa->heldTool() == spa->toolBtn[1] && washes < 400) {
        move(320, 700);
        ++washes;
    }
    EXPECT_EQ(washes, 246);  // 255 down to 9
    EXPECT_EQ(mask(), 0);
    EXPECT_EQ(drops(), 246);
    up(320, 700);
    seconds(1.6);
    ASSERT_TRUE(spa->toolReady[2]);

    Vec2 towelBtn = at(spa->toolBtn[2]);
    down(towelBtn.x, towelBtn.y);
    EXPECT_EQ(spa->heldTool(), node("towel"));
    EXPECT_FALSE(spa->toolBtn[2]->isVisible());
    int rubs = 0;
    while (spa->heldTool() == node("towel") && rubs < 400) {
        move(z.x, z.y);
        ++rubs;
    }
    EXPECT_EQ(rubs, 237);  // 246 down to 9
    EXPECT_EQ(drops(), 0);
    up(z.x, z.y);
    seconds(0.3);
    EXPECT_TRUE(spa->toolBtn[2]->isVisible());
    ASSERT_TRUE(spa->toolReady[3]);

    clearTrace();
    Vec2 dryer = at(spa->toolBtn[3]);
    tap(dryer.x, dryer.y);
    EXPECT_EQ(traceWith({"\"anim\":\"drying\""}).size(), 1u);
    seconds(7.3);
    EXPECT_EQ(effects("dryer.mp3"), 1);
    EXPECT_NE(spa->levelPopup, nullptr);
    EXPECT_EQ(spa->homeBtn->getScale(), 0);
    seconds(2.5);
    ASSERT_NE(spa->levelPopup, nullptr);
    EXPECT_TRUE(spa->levelPopup->isReady);
}

namespace {
/// Starts the dryer, waits 2 s into its work, taps `button` and returns the scene runs that followed.
std::vector<std::string> leaveDuringTheDryer(FaceSpaTest& t, Node* button) {
    t.spa->toolReady.fill(false);
    t.spa->offerTool(3);
    Vec2 dryer = t.at(t.spa->toolBtn[3]);
    t.tap(dryer.x, dryer.y);
    t.seconds(2);
    t.clearTrace();
    Vec2 b = t.at(button);
    t.tap(b.x, b.y);
    // The gate is closed before the next screen is made (a screen with an exit popup, such as the
    // level map, opens it again as it is built).
    auto lines = t.traceLines();
    auto firstWith = [&lines](const std::string& part) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(part) != std::string::npos) return i;
        return lines.size();
    };
    std::size_t closed = firstWith("\"key\":\"touchState\",\"type\":\"bool\",\"value\":false");
    EXPECT_LT(closed, lines.size());
    EXPECT_LT(closed, firstWith("\"phase\":\"run\""));
    EXPECT_EQ(t.traceWith({"\"op\":\"stopAll\""}).size(), 1u);
    EXPECT_EQ(t.traceWith({"\"file\":\"sounds/selection.mp3\""}).size(), 1u);
    return t.traceWith({"\"phase\":\"run\""});
}
}  // namespace

TEST_F(FaceSpaTest, NextDuringTheDryerLeadsToTheBeardSpa) {
    auto runs = leaveDuringTheDryer(*this, spa->nextBtn);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NE(runs[0].find("GamePlaySceneBeardSpa"), std::string::npos);
}

TEST_F(FaceSpaTest, HomeDuringTheDryerLeadsToTheLevelSelection) {
    auto runs = leaveDuringTheDryer(*this, spa->homeBtn);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NE(runs[0].find("GamePlaySceneSelection"), std::string::npos);
    // The dryer's own sequence on the layer was stopped: no finish sequence follows (the old screen
    // is gone after the fade, so only the trace can tell).
    seconds(8);
    EXPECT_TRUE(traceWith({"\"file\":\"levelUpMenu.csb\""}).empty());
    EXPECT_TRUE(traceWith({"\"anim\":\"working_3\""}).empty());
}
