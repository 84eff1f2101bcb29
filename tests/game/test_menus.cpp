// The front door played in this process: the splash (its keys, its HTTP shut-down, the way to the
// main menu), the main menu (gate, policy note, title, eyes, play) and the level map (late
// buttons, one choice only, each level, back key, home), through real touches on the real layouts.
#include "GameHarness.h"
#include "LocalHttpServer.h"

#include "common/Screens.h"
#include "menus/GamePlaySceneSelection.h"
#include "menus/MainMenu.h"
#include "menus/Splash.h"
#include "promo/PromotionFeeds.h"
#include "promo/exitMenu.h"

#include <engine/events/EventDispatcher.h>
#include <engine/scene/Sprite.h>
#include <engine/ui/Menu.h>

#include <chrono>
#include <thread>

using namespace engine;

namespace {

struct FrontDoorTest : harness::GameWorld {
    std::size_t listeners() { return Director::getInstance()->getEventDispatcher()->listenerCount(); }
    std::vector<std::string> runs() { return traceWith({"\"ev\":\"scene\"", "\"phase\":\"run\""}); }
};

// The menu is watched through its tree (the nodes by the names the layout gives them) and the
// trace, as a player sees it.
struct MenuTest : FrontDoorTest {
    MainMenu* menu = nullptr;
    void open() {
        Scene* s = MainMenu::createScene();
        menu = layerOf<MainMenu>(s);
        ASSERT_NE(menu, nullptr);
        run(s);
    }
    Node* moreFun() { return node("moreFun"); }
    Node* play() { return node("playBtn"); }
    Node* title() { return node("title"); }
    Node* lens(const char* character) { return node(character)->findByPath("center/head/eyesLens/lens"); }
    /// The privacy note shows (it opens at scale 0.8 and closes to 0 at once).
    bool noteShows() { return node("policyBg")->getScale() > 0; }
    int titleTaps() { return int(traceWith({"\"anim\":\"touchingAni\""}).size()); }
};

struct MapTest : FrontDoorTest {
    GamePlaySceneSelection* map = nullptr;
    void open() {
        Scene* s = GamePlaySceneSelection::createScene();
        map = layerOf<GamePlaySceneSelection>(s);
        ASSERT_NE(map, nullptr);
        run(s);
    }
    Node* button(int i) { return node("selection")->findByPath("bg/button_" + std::to_string(i)); }
    /// A level button that no tap on it would also press the open exit popup's yes or no.
    Node* awayFromThePopupsButtons() {
        for (int i = 0; i < GamePlaySceneSelection::kLevelCount; ++i) {
            Vec2 p = at(button(i));
            if (!map->exitPopup->noBtn->getWorldBoundingBox().containsPoint(p) &&
                !map->exitPopup->yesBtn->getWorldBoundingBox().containsPoint(p))
                return button(i);
        }
        return nullptr;
    }
};

}  // namespace

// --- splash ------------------------------------------------------------------------------------------

TEST_F(FrontDoorTest, SplashWritesItsKeysInOrderAndLeavesOnce) {
    Scene* s = Splash::createScene();
    Splash* splash = layerOf<Splash>(s);
    ASSERT_NE(splash, nullptr);
    std::vector<std::string> keys;
    for (const std::string& l : traceWith({"\"ev\":\"setting\""}))
        keys.push_back(l.substr(l.find("\"key\":\"") + 7, l.find("\",\"type\"") - l.find("\"key\":\"") - 7));
    EXPECT_EQ(keys, (std::vector<std::string>{"rulesMetaResponce", "rulesExitMetaResponce", "exitImagePath",
                                              "adImagePath", "newImagePath", "laodingImages", "downloadAdImageComplete",
                                              "downloadExitImageComplete", "downloadThumbImageComplete"}));
    EXPECT_EQ(store()->getString("exitImagePath"), "NULL");
    EXPECT_TRUE(store()->getBool("laodingImages", false));
    // Both particle systems are stopped at once.
    EXPECT_EQ(traceWith({"\"ev\":\"particle\"", "\"op\":\"stop\""}).size(), 2u);
    run(s);
    // A second call of loadNextScene before the timer changes nothing.
    splash->loadNextScene();
    splash->loadNextScene();
    EXPECT_TRUE(splash->isLeaving());
    seconds(3);
    EXPECT_EQ(traceWith({"\"text\":\"load splash scene crash5\""}).size(), 1u);
    // The timer found the splash leaving already: no crash3, and exactly one move to the menu.
    EXPECT_TRUE(traceWith({"\"text\":\"load splash scene crash3\""}).empty());
    auto r = runs();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NE(r[1].find("\"MainMenu\""), std::string::npos);
}

namespace {
/// The splash with its big-banner request sent to a server that holds the answer until released.
struct LateFeedTest : FrontDoorTest {
    testsupport::LocalHttpServer server;
    void SetUp() override {
        FrontDoorTest::SetUp();
        promotionFeeds().bigBanner = server.url("/gate");
    }
    void TearDown() override {
        // The feeds are shared between tests; the defaults come back while the server, a member of
        // this fixture, is still alive.
        promotionFeeds() = PromotionFeeds{};
        FrontDoorTest::TearDown();
    }
    /// Steps `n` frames, giving the network a moment between them.
    void slowFrames(int n) {
        // Sleeping passes real time for the network and frames(1) passes game time, which the
        // splash's timer goes by. So 50 rounds take at least 1 s of real time but 1.67 s of game
        // time at 30 frames a second.
        for (int i = 0; i < n; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            frames(1);
        }
    }
    bool handled() { return !traceWith({"\"key\":\"rulesloadBiggerBannerResponce\""}).empty(); }
};
}  // namespace

TEST_F(LateFeedTest, AnAnswerBeforeTwoSecondsIsHandled) {
    run(Splash::createScene());
    // Waits until the request has reached the server, so that the moment of open() decides when
    // the answer comes.
    ASSERT_TRUE(server.waitForGated(1));
    server.open();
    slowFrames(50);  // still before the splash's timer
    EXPECT_TRUE(handled());
    EXPECT_TRUE(traceWith({"\"ev\":\"http\"", "\"op\":\"shutdown\""}).empty());
}

TEST_F(LateFeedTest, AnAnswerAfterTwoSecondsIsNeverHandled) {
    run(Splash::createScene());
    ASSERT_TRUE(server.waitForGated(1));
    seconds(2.1);
    ASSERT_EQ(traceWith({"\"ev\":\"http\"", "\"op\":\"shutdown\""}).size(), 1u);
    server.open();
    // About 63 frames have passed and 40 more make 103, past the 90 or so at which the menu takes
    // over, so the check covers the end of the splash too.
    slowFrames(40);
    EXPECT_FALSE(handled());
    EXPECT_TRUE(traceWith({"\"ev\":\"http\"", "\"op\":\"response\"", "/gate"}).empty());
    EXPECT_EQ(scene()->getScreenName(), "MainMenu");
}

// --- main menu ---------------------------------------------------------------------------------------

TEST_F(MenuTest, AGateLeftClosedIgnoresTouchesUntilTheEntryOpensIt) {
    store()->setBool("touchState", false);
    Scene* s = MainMenu::createScene();
    menu = layerOf<MainMenu>(s);
    ASSERT_NE(menu, nullptr);
    // Before the entry has finished (its layout is not even in the tree) the handler refuses
    // every touch.
    Vec2 p(320, 480);
    RefPtr<Touch> t(new Touch(0, p, p, p));
    t->release();
    EXPECT_FALSE(menu->onTouchBegan(t.get()));
    run(s);
    EXPECT_FALSE(noteShows());
    EXPECT_TRUE(menu->isSceneTouchEnable());
    EXPECT_TRUE(tapAt(moreFun()));
    EXPECT_TRUE(noteShows());
}

TEST_F(MenuTest, PlayWhileThePolicyNoteIsOpenOrJustClosedDoesNothing) {
    for (const char* closer : {"accept", "cross"}) {
        SCOPED_TRACE(closer);
        open();
        tapAt(moreFun());
        ASSERT_TRUE(noteShows());
        EXPECT_FLOAT_EQ(node("policyBg")->getScale(), 0.8f);
        clearTrace();
        tapAt(play());
        seconds(2.6);
        EXPECT_TRUE(runs().empty());
        EXPECT_GT(listeners(), 0u);
        // Close: hidden at once, and play stays quiet for 0.7 s.
        tapAt(node(closer));
        EXPECT_FALSE(noteShows());
        tapAt(play());  // within the 0.7 s: nothing
        seconds(0.7);
        EXPECT_TRUE(traceWith({"\"file\":\"particles/playHeart.plist\"", "\"op\":\"reset\""}).empty());
        tapAt(play());
        EXPECT_EQ(listeners(), 0u);
        EXPECT_FALSE(menu->isSceneTouchEnable());
        EXPECT_EQ(traceWith({"\"file\":\"particles/playHeart.plist\"", "\"op\":\"reset\""}).size(), 1u);
        seconds(1.9);
        EXPECT_TRUE(runs().empty());
        seconds(0.2);
        auto r = runs();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_NE(r[0].find("\"GamePlaySceneIntro\""), std::string::npos);
        seconds(1);
        store()->setBool("touchState", true);
    }
}

TEST_F(MenuTest, MoreFunOverTheTitlePlaysTheTitleToo) {
    open();
    seconds(2.0);  // the title has come in, but may not be tapped yet
    Rect more = moreFun()->getWorldBoundingBox();
    Rect title = this->title()->getWorldBoundingBox();
    // The point in both boxes.
    Vec2 p(std::max(more.getMinX(), title.getMinX()) + 4, std::max(more.getMinY(), title.getMinY()) + 4);
    ASSERT_TRUE(more.containsPoint(p) && title.containsPoint(p));
    // Before the title is ready only the note opens.
    tap(p.x, p.y);
    EXPECT_TRUE(noteShows());
    EXPECT_EQ(titleTaps(), 0);
    tapAt(node("cross"));
    seconds(1.0);  // the title is ready, and the note's 0.7 s are over
    ASSERT_FALSE(noteShows());
    clearTrace();
    tap(p.x, p.y);
    EXPECT_TRUE(noteShows());
    EXPECT_EQ(titleTaps(), 1);
    EXPECT_EQ(effects("sounds/welcome.mp3"), 1);
    // The title rests 2 s after a tap: a tap on it alone in that time plays nothing.
    tapAt(node("cross"));
    seconds(0.8);
    Vec2 titleOnly(title.getMidX(), title.getMaxY() - 4);
    ASSERT_FALSE(more.containsPoint(titleOnly));
    tap(titleOnly.x, titleOnly.y);
    EXPECT_EQ(titleTaps(), 1);
    seconds(1.3);
    EXPECT_EQ(traceWith({"\"file\":\"particles/starsExplosion.plist\"", "\"op\":\"reset\""}).size(), 1u);
    tap(titleOnly.x, titleOnly.y);
    EXPECT_EQ(titleTaps(), 2);
}

TEST_F(MenuTest, EyesFollowTheFingerOnlyWhileItIsDown) {
    open();
    Node *boy = lens("boy"), *girl = lens("girl");
    ASSERT_TRUE(boy && girl);
    const Vec2 boyRest = boy->getPosition(), girlRest = girl->getPosition();
    down(20, 20);
    EXPECT_NE(boy->getPosition(), boyRest);
    EXPECT_NE(girl->getPosition(), girlRest);
    Vec2 low = boy->getPosition();
    move(630, 950);
    EXPECT_GT(boy->getPosition().x, low.x);
    EXPECT_GT(boy->getPosition().y, low.y);
    up(630, 950);
    EXPECT_EQ(boy->getPosition(), boyRest);
    EXPECT_EQ(girl->getPosition(), girlRest);
}

TEST_F(MenuTest, EntryStartsTheTimelinesAtTheirTimes) {
    open();
    EXPECT_EQ(traceWith({"\"host\"", "\"method\":\"hideAd\"", "\"arg\":1"}).size(), 1u);
    EXPECT_EQ(traceWith({"\"anim\":\"moreAni\"", "\"loop\":true"}).size(), 1u);
    EXPECT_EQ(traceWith({"\"anim\":\"playAni\"", "\"loop\":true"}).size(), 1u);
    EXPECT_EQ(traceWith({"\"node\":\"girl\"", "\"anim\":\"start\"", "\"loop\":true"}).size(), 1u);
    // Two checks around a moment fix it: inComing is absent at 0.9 s and there at 1.1 s. The boy's
    // mainAni must have started by 3.4 s.
    seconds(0.9);
    EXPECT_TRUE(traceWith({"\"anim\":\"inComing\""}).empty());
    seconds(0.2);
    EXPECT_EQ(traceWith({"\"anim\":\"inComing\""}).size(), 1u);
    EXPECT_TRUE(traceWith({"\"anim\":\"mainAni\""}).empty());
    seconds(2.3);
    EXPECT_EQ(traceWith({"\"node\":\"boy\"", "\"anim\":\"mainAni\"", "\"loop\":true"}).size(), 1u);
    // No key listener: back does nothing here.
    InputRouter::keyReleased("back");
    frames(2);
    EXPECT_TRUE(runs().size() == 1u);
    EXPECT_TRUE(menu->isSceneTouchEnable());
}

// --- level map ---------------------------------------------------------------------------------------

TEST_F(MapTest, ButtonsWakeAfter266AndOnlyTheFirstChoiceCounts) {
    store()->setBool("touchState", false);  // left closed by the screen before
    open();
    EXPECT_TRUE(map->isSceneTouchEnable());  // the exit popup opened it
    EXPECT_EQ(traceWith({"\"method\":\"showAd\"", "\"arg\":1"}).size(), 1u);
    // The sound button is drawn over the map, not hidden under it.
    EXPECT_GT(map->soundMenu->getLocalZOrder(), node("selection")->getLocalZOrder());
    seconds(2.5);
    tapAt(button(1));
    EXPECT_FALSE(map->isLeaving());
    EXPECT_EQ(effects("sounds/ex_0.mp3") + effects("sounds/ex_1.mp3"), 0);
    seconds(0.3);
    clearTrace();
    tapAt(button(1));
    EXPECT_TRUE(map->isLeaving());
    EXPECT_EQ(map->selectedLevel, 1);
    EXPECT_EQ(effects("sounds/ex_0.mp3") + effects("sounds/ex_1.mp3"), 1);
    EXPECT_EQ(traceWith({"\"text\":\"touch is working\""}).size(), 1u);
    EXPECT_EQ(traceWith({"\"file\":\"selection.csb\"", "\"anim\":\"level_1\""}).size(), 1u);
    EXPECT_EQ(listeners(), 0u);
    EXPECT_FALSE(map->buttonMenu->isEnabled());
    // Nothing else reacts: another level, the home button.
    tapAt(button(3));
    tapAt(map->homeButton);
    seconds(2.4);
    auto r = runs();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NE(r[0].find("\"GamePlaySceneBeardSpa\""), std::string::npos);
}

TEST_F(MapTest, EachButtonStartsItsMiniGame) {
    for (int i = 0; i < GamePlaySceneSelection::kLevelCount; ++i) {
        SCOPED_TRACE(i);
        if (i > 0) {
            Scene* s = GamePlaySceneSelection::createScene();
            map = layerOf<GamePlaySceneSelection>(s);
            Director::getInstance()->replaceScene(s);
            frames(1);
        } else {
            open();
        }
        seconds(2.8);
        clearTrace();
        tapAt(button(i));
        seconds(2.4);
        auto r = runs();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_NE(r[0].find(std::string("\"") + screenForLevel(i + 1)->name + "\""), std::string::npos) << r[0];
        seconds(0.6);
    }
}

// Two quick "no"s (the closing panel still lies under the finger during "exitOut") and back again:
// nothing the closes left for later may land under the open popup, neither the gate's reopening
// nor "exitVisible" = false. Closed again, the map answers 1.5 s later.
TEST_F(MapTest, ADoubleNoThenBackKeepsThePopupsWritesFromLandingUnderIt) {
    open();
    seconds(2.8);
    InputRouter::keyReleased("back");
    seconds(1.2);
    ASSERT_TRUE(map->exitPopup->isOpen);
    Vec2 no = at(map->exitPopup->noBtn);
    for (int i = 0; i < 2; ++i) {  // one frame apart
        down(no.x, no.y);
        up(no.x, no.y);
        frames(1);
    }
    EXPECT_FALSE(map->exitPopup->isOpen);
    EXPECT_EQ(traceWith({"\"file\":\"exitMenu.csb\"", "\"anim\":\"exitOut\""}).size(), 1u)
        << "the closing panel's no does nothing";
    InputRouter::keyReleased("back");
    ASSERT_TRUE(map->exitPopup->isOpen);
    Node* level = awayFromThePopupsButtons();
    ASSERT_NE(level, nullptr);
    clearTrace();
    seconds(1.4);
    EXPECT_TRUE(traceWith({"\"ev\":\"setting\""}).empty()) << "no write lands under the open popup";
    EXPECT_FALSE(map->isSceneTouchEnable());
    EXPECT_TRUE(store()->getBool("exitVisible", false));
    tapAt(level);
    EXPECT_FALSE(map->isLeaving());
    seconds(1);
    EXPECT_TRUE(runs().empty());

    InputRouter::keyReleased("back");
    seconds(1.6);
    EXPECT_TRUE(map->isSceneTouchEnable());
    EXPECT_FALSE(store()->getBool("exitVisible", true));
    tapAt(level);
    EXPECT_TRUE(map->isLeaving());
}

// The open popup's "no" lies over a level button. A finger held on it past the gate's reopening
// 1.5 s later must not choose that level when it lifts: a touch that began under the closed gate
// stays deaf to the end, as everywhere else. A new tap afterwards chooses.
TEST_F(MapTest, TheExitPopupsNoHeldPastTheReopeningChoosesNoLevel) {
    open();
    seconds(2.8);
    InputRouter::keyReleased("back");
    seconds(1.2);
    Vec2 no = at(map->exitPopup->noBtn);
    Node* under = nullptr;
    for (int i = 0; i < GamePlaySceneSelection::kLevelCount; ++i)
        if (button(i)->getWorldBoundingBox().containsPoint(no)) under = button(i);
    ASSERT_NE(under, nullptr) << "the no button lies over a level button";
    clearTrace();
    down(no.x, no.y);
    EXPECT_FALSE(map->exitPopup->isOpen);
    seconds(2);
    ASSERT_TRUE(map->isSceneTouchEnable()) << "the gate reopened while the finger is down";
    move(no.x + 2, no.y);
    up(no.x + 2, no.y);
    seconds(3);
    EXPECT_FALSE(map->isLeaving());
    EXPECT_TRUE(runs().empty());
    EXPECT_TRUE(traceWith({"\"text\":\"touch is working\""}).empty());
    tapAt(under);
    EXPECT_TRUE(map->isLeaving());
}

TEST_F(MapTest, BackOpensTheExitPopupAndTheButtonsWait) {
    open();
    seconds(2.8);
    clearTrace();
    InputRouter::keyReleased("back");
    frames(1);
    EXPECT_TRUE(map->exitPopup->isOpen);
    EXPECT_FALSE(map->isSceneTouchEnable());
    tapAt(button(0));
    EXPECT_FALSE(map->isLeaving());
    EXPECT_EQ(map->selectedLevel, 0);
    tapAt(button(4));
    EXPECT_FALSE(map->isLeaving());
    EXPECT_EQ(map->selectedLevel, 4);  // remembered, not chosen
    // Nor does the home button under the popup's shade.
    tapAt(map->homeButton);
    seconds(0.1);
    EXPECT_TRUE(runs().empty());
    EXPECT_TRUE(map->exitPopup->isOpen);
    // Once the popup is closed the home button works without asking the gate (still closed).
    InputRouter::keyReleased("back");
    frames(1);
    EXPECT_FALSE(map->exitPopup->isOpen);
    EXPECT_FALSE(map->isSceneTouchEnable());
    tapAt(map->homeButton);
    seconds(0.1);
    auto r = runs();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NE(r[0].find("\"MainMenu\""), std::string::npos);
}
