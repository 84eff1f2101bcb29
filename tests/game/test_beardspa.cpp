// The beard spa played in this process, step by step, through real touches on the real layout: the
// two masks and their washes, the drops, the second brush's way home, a second finger on the held
// shower, the shower's spray running unseen until the dryer, and the dryer fading the drops.
#include "GameHarness.h"

#include "minigames/GamePlaySceneBeardSpa.h"
#include "popups/LevelUp.h"

#include <engine/fx/ParticleSystem.h>
#include <engine/layout/ActionTimeline.h>
#include <engine/scene/Sprite.h>

using namespace engine;

namespace {

constexpr int kShower = 1;

struct BeardSpaTest : harness::GameWorld {
    GamePlaySceneBeardSpa* spa = nullptr;

    void SetUp() override {
        harness::GameWorld::SetUp();
        spa = runScreen<GamePlaySceneBeardSpa>();
        ASSERT_NE(spa, nullptr);
        seconds(1.8);  // the first jar is offered 1.66 s after entry
        ASSERT_TRUE(spa->toolReady[0]);
    }
    int mask(int j) { return sprite("head/maskBreard_" + std::to_string(j))->getOpacity(); }
    int drops() { return sprite("head/drops")->getOpacity(); }
    /// Brush j, kept in its jar button ("btn_0", "btn_2").
    Node* brush(int j) { return node(j == 0 ? "btn_0/brush" : "btn_2/brush"); }
    /// The hand's looped hint at brush j, waiting for it to be taken: how many times it began.
    int brushHints(int j) {
        return countLines({"\"node\":\"handPointer\"", j == 0 ? "\"anim\":\"btnReady_1\"" : "\"anim\":\"btnReady_2\"",
                           "\"loop\":true"});
    }
    /// Washes done: each shower that is home again plays the scene's "btnReady_2" once.
    int washesHome() { return countLines({"\"node\":\"beardSpa\"", "\"anim\":\"btnReady_2\"", "\"loop\":false"}); }
    int countLines(std::initializer_list<std::string> parts) { return int(traceWith(parts).size()); }

    /// Taps jar `j` (tool 0 or 2 must be offered) and waits until its brush is armed.
    void workJar(int j) {
        ASSERT_TRUE(spa->toolReady[j * 2]);
        Vec2 jar = at(spa->toolBtn[j * 2]);
        int hints = brushHints(j);
        tap(jar.x, jar.y);
        seconds(3.2);
        ASSERT_EQ(brushHints(j), hints + 1);  // armed: the hand points at the brush
    }
    /// Takes brush `j` and paints `moves` moves over the beard; returns with the brush still held
    /// unless the mask got done.
    void paint(int j, int moves) {
        Vec2 b = at(brush(j));
        ASSERT_TRUE(down(b.x, b.y));
        ASSERT_EQ(spa->heldTool(), brush(j));
        Vec2 z = at(spa->workZone);
        for (int i = 0; i < moves; ++i) move(z.x, z.y);
    }
    /// Takes the shower and washes until the wash is done; returns the number of counted moves.
    /// `watch` runs after every move.
    int wash(const std::function<void()>& watch) {
        EXPECT_TRUE(spa->toolReady[kShower]);
        Vec2 s = at(spa->toolBtn[kShower]);
        EXPECT_TRUE(down(s.x, s.y));
        int moves = 0;
        while (spa->heldTool() == spa->toolBtn[kShower] && moves < 400) {
            move(320, 795);
            ++moves;
            watch();
        }
        up(320, 795);
        return moves;
    }
    /// Mask `j` painted on with its jar and brush, then washed off; waits `after` seconds.
    void maskAndWash(int j, double after) {
        workJar(j);
        paint(j, 241);
        up(320, 480);
        seconds(0.6);
        wash([] {});
        seconds(after);
    }
    /// Both masks painted and washed off (the first wash's drops stay): the dryer is offered.
    void playToTheDryer() {
        maskAndWash(0, 1.6);
        maskAndWash(1, 1.6);
        ASSERT_TRUE(spa->toolReady[3]);
    }
};

}  // namespace

TEST_F(BeardSpaTest, EachMaskTakes241MovesAndEachWash246) {
    workJar(0);
    EXPECT_EQ(effects("spreading_mask.mp3"), 1);  // the jar's own work sound
    paint(0, 240);
    EXPECT_EQ(mask(0), 240);
    EXPECT_EQ(spa->heldTool(), brush(0));
    EXPECT_EQ(effects("mask_0.mp3"), 1);  // the brush's loop starts once
    move(320, 480);                       // the 241st
    EXPECT_EQ(mask(0), 255);
    EXPECT_EQ(countLines({"\"anim\":\"working_1\""}), 1);
    up(320, 480);
    seconds(0.6);
    EXPECT_EQ(spa->currentTool, kShower);
    // The done brush is no longer armed: a finger on it takes nothing.
    Vec2 done = at(brush(0));
    down(done.x, done.y);
    EXPECT_EQ(spa->heldTool(), nullptr);
    up(done.x, done.y);

    // The first wash: the unpainted second mask stays transparent, the drops rise with each move.
    int washes = wash([this] {
        EXPECT_EQ(mask(1), 0);
        if (spa->heldTool() == spa->toolBtn[kShower]) {
            EXPECT_EQ(drops(), 255 - mask(0));
        }
    });
    EXPECT_EQ(washes, 246);  // 255 down to 9
    EXPECT_EQ(mask(0), 0);
    EXPECT_EQ(drops(), 246);
    seconds(1.6);
    EXPECT_EQ(washesHome(), 1);
    EXPECT_EQ(countLines({"\"anim\":\"btnReady_00\"", "\"loop\":true"}), 1);
    EXPECT_EQ(spa->currentTool, 2);

    workJar(1);
    EXPECT_EQ(countLines({"\"anim\":\"working_00\""}), 1);
    paint(1, 241);
    EXPECT_EQ(mask(1), 255);
    EXPECT_EQ(effects("mask_1.mp3"), 1);
    EXPECT_EQ(countLines({"\"anim\":\"working_01\""}), 1);
    up(320, 480);
    seconds(0.6);

    // The second wash: the first mask stays at 0 and the drops stay as they are.
    washes = wash([this] {
        EXPECT_EQ(mask(0), 0);
        EXPECT_EQ(drops(), 246);
    });
    EXPECT_EQ(washes, 246);
    EXPECT_EQ(mask(1), 0);
    seconds(1.6);
    EXPECT_EQ(washesHome(), 2);
    EXPECT_TRUE(spa->toolReady[3]);
    EXPECT_EQ(spa->currentTool, 3);
}

TEST_F(BeardSpaTest, ReleasedSecondBrushFliesToItsOwnHome) {
    spa->toolReady.fill(false);
    spa->offerTool(2);
    workJar(1);
    paint(1, 100);
    up(320, 480);
    EXPECT_TRUE(spa->busy);
    seconds(0.3);
    EXPECT_FALSE(spa->busy);
    EXPECT_EQ(brush(1)->getPosition(), Vec2(320, 296));  // its home, in the space of "btn_2"
    EXPECT_EQ(mask(1), 100);                             // the progress is kept
    // Still armed: it can be taken again.
    Vec2 again = at(brush(1));
    ASSERT_TRUE(down(again.x, again.y));
    EXPECT_EQ(spa->heldTool(), brush(1));
    up(again.x, again.y);
    EXPECT_FALSE(traceWith({"\"anim\":\"btnReady_2\"", "\"node\":\"handPointer\"", "\"loop\":true"}).empty());
}

TEST_F(BeardSpaTest, FirstBrushIsTakenBeforeTheSecond) {
    workJar(0);
    // Both brushes armed (the second jar offered out of turn) and under one finger: only the first
    // is taken (it follows the finger, the second stays).
    spa->offerTool(2);
    workJar(1);
    Vec2 first = at(brush(0));
    brush(1)->setPosition(node("btn_2")->convertToNodeSpace(first));
    Vec2 firstAt = brush(0)->getPosition(), secondAt = brush(1)->getPosition();
    ASSERT_TRUE(down(first.x, first.y));
    EXPECT_EQ(spa->heldTool(), brush(0));
    move(first.x + 10, first.y + 10);
    EXPECT_NE(brush(0)->getPosition(), firstAt);
    EXPECT_EQ(brush(1)->getPosition(), secondAt);
    up(first.x, first.y);
}

TEST_F(BeardSpaTest, SecondFingerOnTheHeldShowerLeavesItAvailable) {
    workJar(0);
    paint(0, 241);
    up(320, 480);
    seconds(0.6);
    Vec2 s = at(spa->toolBtn[kShower]);
    ASSERT_TRUE(down(s.x, s.y));
    for (int i = 0; i < 20; ++i) move(320, 795);
    clearTrace();
    Vec2 held = at(spa->toolBtn[kShower]);
    InputRouter::touchAtDesign(TouchPhase::Began, 1, held);
    EXPECT_EQ(effects("pick.mp3"), 1);
    EXPECT_EQ(spa->heldTool(), spa->toolBtn[kShower]);
    EXPECT_TRUE(spa->toolReady[kShower]);
    // The second finger neither washes nor drops the shower.
    InputRouter::touchAtDesign(TouchPhase::Moved, 1, held);
    EXPECT_EQ(mask(0), 235);
    InputRouter::touchAtDesign(TouchPhase::Ended, 1, held);
    EXPECT_EQ(spa->heldTool(), spa->toolBtn[kShower]);
    // The first finger lets go; the shower flies home and can be taken again.
    up(320, 795);
    seconds(0.6);
    ASSERT_TRUE(down(s.x, s.y));
    EXPECT_EQ(spa->heldTool(), spa->toolBtn[kShower]);
    move(320, 795);
    EXPECT_EQ(mask(0), 234);
}

TEST_F(BeardSpaTest, SprayRunsUnseenUntilTheDryerIsOffered) {
    const std::initializer_list<std::string> sprayStop = {"\"ev\":\"particle\"", "spaShower", "\"op\":\"stop\""};
    maskAndWash(0, 1.6);
    EXPECT_EQ(countLines(sprayStop), 0);  // after the first wash it keeps emitting
    EXPECT_EQ(particles("particles/spaShower.plist")->getScaleX(), 0);
    maskAndWash(1, 1.4);
    EXPECT_EQ(countLines(sprayStop), 0);
    seconds(0.2);  // 1.5 s after the second wash: the dryer is offered and the spray stops
    EXPECT_EQ(countLines(sprayStop), 1);
    EXPECT_TRUE(spa->toolReady[3]);
}

TEST_F(BeardSpaTest, DryerFadesTheDropsAndLeadsToThePopupForLevel2) {
    playToTheDryer();
    ASSERT_EQ(drops(), 246);
    Vec2 dryer = at(spa->toolBtn[3]);
    tap(dryer.x, dryer.y);
    seconds(0.4);
    EXPECT_EQ(drops(), 246);  // "dryer.mp3" starts 0.5 s after the touch, the fading with it
    seconds(2.9);
    EXPECT_GT(drops(), 60);
    EXPECT_LT(drops(), 190);
    seconds(3.0);
    EXPECT_EQ(drops(), 0);
    EXPECT_EQ(effects("dryer.mp3"), 1);
    seconds(1.0);
    ASSERT_NE(spa->levelPopup, nullptr);
    EXPECT_EQ(spa->homeBtn->getScale(), 0);
    EXPECT_EQ(spa->levelPopup->levelNumber, 2);
    seconds(2.5);
    EXPECT_TRUE(spa->levelPopup->isReady);
}

TEST_F(BeardSpaTest, EntryLeavesTheTouchGateAlone) {
    // The exit popup built on entry opens the gate; the beard spa itself writes nothing to it when
    // its entry has finished (unlike the face spa).
    auto lines = traceLines();
    std::size_t entered = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find("\"phase\":\"entered\"") != std::string::npos) entered = i;
    ASSERT_LT(entered, lines.size());
    for (std::size_t i = entered; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].find("\"key\":\"touchState\""), std::string::npos) << lines[i];
}
