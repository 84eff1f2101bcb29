// The game's shell: the Music mixin (sound button, touch gate, eyes), the ad loading overlay and
// the host bridge calls, the level-up popup and the scene order, the exit popup.
#include "GameHarness.h"

#include "common/Music.h"
#include "common/Screens.h"
#include "common/SettingsKeys.h"
#include "popups/LevelUp.h"
#include "promo/Root.h"
#include "promo/exitMenu.h"
#include "promo/loadAd.h"

#include <engine/actions/Action.h>
#include <engine/platform/AudioEngine.h>
#include <engine/scene/Sprite.h>
#include <engine/ui/Menu.h>

#include <cmath>
#include <limits>

using namespace engine;

namespace {

/// The smallest screen: a layer with the loadAd mixin, as every game screen has.
class TestScreen : public Layer, public loadAd {
public:
    bool init() { return Layer::init(); }
};

Scene* sceneWith(Layer* layer, const char* name = "TestScreen") {
    Scene* s = Scene::create();
    s->setScreenName(name);
    s->addChild(layer);
    return s;
}

struct ShellTest : harness::GameWorld {
    TestScreen* screen = nullptr;
    void start() {
        screen = makeRef<TestScreen>();
        run(sceneWith(screen));
    }
};

}  // namespace

// --- Music -----------------------------------------------------------------------------------------

TEST_F(ShellTest, SoundToggleFollowsTheTouchGate) {
    start();
    screen->addSoundButton(580, 60, screen);
    ASSERT_NE(screen->soundButton, nullptr);
    ASSERT_TRUE(screen->isSoundOn);

    // Gate closed: the press animation plays, nothing else changes.
    screen->disableSceneTouch();
    clearTrace();
    screen->toggleSound();
    EXPECT_GT(screen->soundButton->getNumberOfRunningActions(), 0u);
    EXPECT_TRUE(screen->isSoundOn);
    EXPECT_TRUE(store()->getBool(keys::soundState, true));
    EXPECT_TRUE(traceWith({"\"ev\":\"music\""}).empty());
    EXPECT_EQ(traceWith({"is touch :: 0"}).size(), 1u);

    // Gate open: off (volume 0), then on again (volume 1 and the theme restarts from the top).
    screen->enableSceneTouch();
    clearTrace();
    screen->toggleSound();
    EXPECT_FALSE(screen->isSoundOn);
    EXPECT_FALSE(store()->getBool(keys::soundState, true));
    EXPECT_EQ(traceWith({"\"ev\":\"music\"", "\"op\":\"volume\"", "\"value\":0"}).size(), 1u);
    EXPECT_EQ(traceWith({"sound off call"}).size(), 1u);
    screen->toggleSound();
    EXPECT_TRUE(screen->isSoundOn);
    EXPECT_EQ(traceWith({"\"ev\":\"music\"", "\"op\":\"play\"", "\"file\":\"bg.mp3\"", "\"loop\":true"}).size(), 1u);
    EXPECT_EQ(traceWith({"\"ev\":\"music\"", "\"op\":\"volume\"", "\"value\":1"}).size(), 1u);

    // A tap on the button itself goes through the menu to the same toggle.
    frames(20);
    Vec2 at = screen->soundButton->getParent()->convertToWorldSpace(screen->soundButton->getPosition());
    tap(at.x, at.y);
    EXPECT_FALSE(screen->isSoundOn);
}

TEST_F(ShellTest, StoredSoundOffMutesNewScreens) {
    store()->setBool(keys::soundState, false);
    clearTrace();
    start();
    EXPECT_FALSE(screen->isSoundOn);
    EXPECT_FLOAT_EQ(AudioEngine::getInstance()->getBackgroundMusicVolume(), 0.0f);
    screen->playbackGroundMusic("bg.mp3");
    EXPECT_TRUE(traceWith({"\"ev\":\"music\"", "\"op\":\"play\""}).empty());
    EXPECT_EQ(traceWith({"sound is on?? 0"}).size(), 1u);
    // Effects still play while the button shows "off".
    EXPECT_GT(screen->playEffect("pick.mp3", false), 0u);
    screen->addSoundButton(Vec2(580, 60), screen);
    auto* normal = dynamic_cast<Sprite*>(screen->soundButton->getNormalImage());
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(normal->getFileName(), "soundOff.png");
}

TEST_F(ShellTest, FirstRunReadsEveryDefault) {
    start();
    EXPECT_TRUE(screen->isSoundOn);
    EXPECT_TRUE(screen->isEffectOn);
    EXPECT_TRUE(screen->isSceneTouchEnable());
    // Construction only reads: no settings write.
    EXPECT_TRUE(traceWith({"\"ev\":\"setting\""}).empty());
}

TEST_F(ShellTest, EyesFollowThePointByTheFormula) {
    start();
    Node* head = Node::create();
    head->setPosition(200, 500);
    screen->addChild(head);
    Node* eye = Node::create();
    head->addChild(eye);
    const Vec2 rest(10, 20);
    struct Case {
        Vec2 target;
        int quadrant;
    };
    const Case cases[] = {{{400, 800}, 1}, {{100, 800}, 2}, {{100, 100}, 3},
                          {{400, 100}, 4}, {{640, 960}, 1}, {{0, 0}, 3}};
    for (const Case& c : cases) {
        eye->setPosition(rest);
        Vec2 w = eye->convertToWorldSpace(eye->getPosition());
        screen->iMover(2.0f, eye, rest, c.target);
        Vec2 want(rest.x + 2 * (c.target.x - w.x) / (640 - w.x), rest.y + 2 * (c.target.y - w.y) / (960 - w.y));
        EXPECT_NEAR(eye->getPositionX(), want.x, 1e-3) << c.target.x << "," << c.target.y;
        EXPECT_NEAR(eye->getPositionY(), want.y, 1e-3) << c.target.x << "," << c.target.y;
        EXPECT_FALSE(traceWith({"\"text\":\"" + std::to_string(c.quadrant) + "\""}).empty()) << c.quadrant;
    }
    // A point level with the eye (same world x): quadrant 0, no offset on x, the usual one on y.
    eye->setPosition(rest);
    Vec2 w = eye->convertToWorldSpace(eye->getPosition());
    screen->iMover(2.0f, eye, rest, Vec2(w.x, 100));
    EXPECT_NEAR(eye->getPositionX(), rest.x, 1e-3);
    EXPECT_NEAR(eye->getPositionY(), rest.y + 2 * (100 - w.y) / (960 - w.y), 1e-3);
    EXPECT_FALSE(traceWith({"\"text\":\"0\""}).empty());
    // A touch at the top-right corner moves the eye by exactly the reach on both axes.
    eye->setPosition(rest);
    screen->iMover(2.0f, eye, rest, Vec2(640, 960));
    EXPECT_NEAR(eye->getPositionX(), rest.x + 2, 1e-3);
    EXPECT_NEAR(eye->getPositionY(), rest.y + 2, 1e-3);
}

TEST_F(ShellTest, QuadrantsAndFrameListsAndRects) {
    start();
    struct Q {
        Vec2 a, b;
        int want;
    };
    const Q qs[] = {{{1, 1}, {2, 2}, 1}, {{3, 1}, {2, 2}, 2}, {{3, 3}, {2, 2}, 3}, {{1, 3}, {2, 2}, 4},
                    {{2, 1}, {2, 2}, 0}, {{1, 2}, {2, 2}, 0}, {{2, 2}, {2, 2}, 0}};
    for (const Q& q : qs) EXPECT_EQ(screen->getQuardent(q.a, q.b), q.want) << q.a.x << "," << q.a.y;

    using V = std::vector<std::string>;
    EXPECT_EQ(Music::animationFrames(1, "f", false), V{});
    EXPECT_EQ(Music::animationFrames(1, "f", true), V{"f0.png"});
    EXPECT_EQ(Music::animationFrames(3, "f", false), (V{"f1.png", "f2.png"}));
    EXPECT_EQ(Music::animationFrames(3, "f", true), (V{"f2.png", "f1.png", "f0.png"}));
    EXPECT_EQ(Music::animationFrames(0, "f", true), V{});

    // getChildRect: the child's box with its origin carried through the parent's transform; size as is.
    Node* parent = Node::create();
    parent->setPosition(100, 200);
    parent->setScale(2);
    Node* child = Node::create();
    child->setContentSize(Size(10, 20));
    child->setPosition(5, 5);
    parent->addChild(child);
    Rect r = screen->getChildRect(parent, child);
    EXPECT_NEAR(r.origin.x, 110, 1e-3);
    EXPECT_NEAR(r.origin.y, 210, 1e-3);
    EXPECT_NEAR(r.size.width, 10, 1e-3);
    EXPECT_NEAR(r.size.height, 20, 1e-3);
}

TEST_F(ShellTest, DelayedEffectKeepsItsOwnCopyOfTheName) {
    start();
    {
        std::string name = "pick.mp3";
        screen->playEffectWithDelay(name.c_str(), 0.5f, screen);
        name.assign("XXXXXXXX");  // the caller's buffer changes before the delay ends
    }
    seconds(0.6);
    EXPECT_EQ(traceWith({"\"ev\":\"effect\"", "\"file\":\"pick.mp3\""}).size(), 1u);
}

// --- ad loading overlay -------------------------------------------------------------------------------

namespace {
double timeOf(const std::string& line) {
    auto p = line.find("\"t\":");
    return std::stod(line.substr(p + 4));
}
}  // namespace

TEST_F(ShellTest, LoadingOverlayWithDefaults) {
    start();
    clearTrace();
    double t0 = Director::getInstance()->getGameTime();
    screen->loadInterAd(screen, nullptr);
    ASSERT_NE(screen->loadingScreen, nullptr);
    EXPECT_TRUE(store()->getBool(keys::isOnLoading, false));
    EXPECT_FALSE(store()->getBool(keys::BigBannerload, true));
    EXPECT_EQ(store()->getInt(keys::load, 0), 1);
    seconds(3);
    auto loads = traceWith({"\"ev\":\"host\"", "\"method\":\"loadAd\"", "\"arg\":2"});
    auto shows = traceWith({"\"ev\":\"host\"", "\"method\":\"showAd\"", "\"arg\":2"});
    ASSERT_EQ(loads.size(), 1u);
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_NEAR(timeOf(loads[0]) - t0, 0.0, 0.05);
    EXPECT_NEAR(timeOf(shows[0]) - t0, 2.0, 0.05);
    auto full = traceWith({"\"key\":\"isOnLoading\"", "\"value\":false"});
    ASSERT_EQ(full.size(), 1u);
    EXPECT_NEAR(timeOf(full[0]) - t0, 2.0, 0.05);
    auto gone = traceWith({"\"key\":\"BigBannerload\"", "\"value\":true"});
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_NEAR(timeOf(gone[0]) - t0, 2.2, 0.05);
    EXPECT_EQ(screen->loadingScreen, nullptr);
    EXPECT_EQ(traceWith({"i am back form hell"}).size(), 1u);
    // Closing early after the overlay has gone does nothing.
    screen->onCloseReturn();
    EXPECT_TRUE(traceWith({"i am called onCloseReturn"}).empty());
}

TEST_F(ShellTest, LoadingOverlayStaysForOtherUseCases) {
    store()->setInt(keys::useCase, 3);
    start();
    clearTrace();
    screen->loadInterAd(screen, nullptr);
    seconds(8);
    EXPECT_EQ(traceWith({"\"method\":\"loadAd\""}).size(), 1u);
    EXPECT_TRUE(traceWith({"\"method\":\"showAd\""}).empty());
    ASSERT_NE(screen->loadingScreen, nullptr);
    EXPECT_TRUE(store()->getBool(keys::isOnLoading, false));
    screen->onCloseReturn();
    EXPECT_EQ(screen->loadingScreen, nullptr);
    EXPECT_FALSE(store()->getBool(keys::isOnLoading, true));
    EXPECT_TRUE(store()->getBool(keys::BigBannerload, false));
    EXPECT_EQ(traceWith({"i am called onCloseReturn 13"}).size(), 1u);
}

TEST_F(ShellTest, ShowRequestFollowsTheShowKey) {
    struct Case {
        int show;
        double showAt;  // seconds after the overlay went up; < 0: not within the run
    };
    // The host writes "show": its largest value is "show" + 1 seconds away, not now.
    // Below 0 the sum is not after now: asked at once.
    const Case cases[] = {
        {4, 5.0}, {0, 1.0}, {std::numeric_limits<int>::max(), -1}, {std::numeric_limits<int>::max() - 1, -1},
        {-1, 0},  {-3, 0},  {std::numeric_limits<int>::min(), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("show " + std::to_string(c.show));
        store()->setInt(keys::show, c.show);
        start();
        clearTrace();
        double t0 = Director::getInstance()->getGameTime();
        screen->loadInterAd(screen, nullptr);
        seconds(6);
        auto shows = traceWith({"\"method\":\"showAd\""});
        if (c.showAt < 0) {
            EXPECT_TRUE(shows.empty());
        } else {
            ASSERT_EQ(shows.size(), 1u);
            EXPECT_NEAR(timeOf(shows[0]) - t0, c.showAt, 0.05);
        }
        EXPECT_EQ(screen->loadingScreen, nullptr);  // the bar does not wait for the show request
    }
}

TEST_F(ShellTest, RootAsksTheHostOnceForItsId) {
    delete Root::RootObject;  // a fresh one for the next check
    Root::RootObject = nullptr;
    host_->uniqueId = "device-42";
    Root* root = Root::getInstance();
    EXPECT_EQ(root->uniqueId, "device-42");
    EXPECT_EQ(Root::getInstance(), root);
    root->hideAds(1);
    root->showAds(1);
    ASSERT_EQ(host_->calls.size(), 3u);
    EXPECT_EQ(host_->calls[0].method, "getUniqueID");
    EXPECT_EQ(host_->calls[0].signature, "()Ljava/lang/String;");
    EXPECT_EQ(host_->calls[1].method, "hideAd");
    EXPECT_EQ(host_->calls[1].signature, "(I)V");
    EXPECT_EQ(host_->calls[1].className, "org/velmora/cpp/AppActivity");
    delete Root::RootObject;  // a fresh one for the next check
    Root::RootObject = nullptr;
    host_->uniqueId.reset();
    EXPECT_EQ(Root::getInstance()->uniqueId, "1234567890");
    delete Root::RootObject;  // a fresh one for the next check
    Root::RootObject = nullptr;
}

// --- level-up popup ----------------------------------------------------------------------------------

namespace {
Vec2 worldCentre(Node* n) { return n->getWorldBoundingBox().center(); }
}  // namespace

struct LevelUpTest : ShellTest {
    LevelUp* popup = nullptr;
    void open(int level) {
        start();
        popup = LevelUp::createLevelUp(nullptr, screen, level);
        ASSERT_NE(popup, nullptr);
        screen->addChild(popup, 20);
        frames(1);
    }
};

TEST_F(LevelUpTest, TapsWaitForShowLevel) {
    open(1);
    auto* levelNo = dynamic_cast<Sprite*>(popup->panel->getChildByName("levelNo"));
    ASSERT_NE(levelNo, nullptr);
    EXPECT_EQ(levelNo->getFileName(), "levelupNumebrs/1.png");
    clearTrace();
    popup->showLevel();
    frames(2);  // the stars play; the panel needs a moment to grow under the finger
    EXPECT_TRUE(popup->isReady);
    EXPECT_EQ(traceWith({"\"file\":\"congratulation.mp3\""}).size(), 1u);
    EXPECT_EQ(traceWith({"\"ev\":\"timeline\"", "\"anim\":\"enter\""}).size(), 1u);
    auto stars = traceWith({"\"ev\":\"timeline\"", "\"anim\":\"star"});
    ASSERT_EQ(stars.size(), 1u);
    bool two = stars[0].find("star2") != std::string::npos;
    EXPECT_EQ(traceWith({"\"ev\":\"particle\"", "\"op\":\"reset\""}).size(), two ? 2u : 1u);
}

TEST_F(LevelUpTest, ButtonsBeforeAndAfterShowLevel) {
    open(1);
    frames(1);
    // Before showLevel: nothing, not even the selection sound.
    Vec2 next = worldCentre(popup->nextButton);
    clearTrace();
    tap(next.x, next.y);
    EXPECT_TRUE(traceWith({"sounds/selection.mp3"}).empty());
    EXPECT_EQ(Director::getInstance()->getRunningScene()->getScreenName(), "TestScreen");

    popup->showLevel();
    seconds(4);
    next = worldCentre(popup->nextButton);
    clearTrace();
    // Outside every button: only the sound.
    tap(320, 900);
    EXPECT_EQ(traceWith({"sounds/selection.mp3"}).size(), 1u);
    EXPECT_TRUE(traceWith({"\"ev\":\"scene\"", "\"phase\":\"run\""}).empty());
    tap(next.x, next.y);
    auto runs = traceWith({"\"ev\":\"scene\"", "\"phase\":\"run\""});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NE(runs[0].find("GamePlaySceneBeardSpa"), std::string::npos);
}

TEST_F(LevelUpTest, HiddenNextIsNeverHit) {
    open(5);
    popup->nextButton->setVisible(false);
    popup->showLevel();
    seconds(4);
    Vec2 next = worldCentre(popup->nextButton);
    clearTrace();
    tap(next.x, next.y);
    EXPECT_EQ(traceWith({"sounds/selection.mp3"}).size(), 1u);
    EXPECT_TRUE(traceWith({"\"phase\":\"run\""}).empty());
    Vec2 refresh = worldCentre(popup->refreshButton);
    tap(refresh.x, refresh.y);
    auto runs = traceWith({"\"phase\":\"run\""});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NE(runs[0].find("GamePlaySceneDressUp"), std::string::npos);
}

// The order of the mini-games is the table's: refresh plays level n again, next plays n + 1, and
// there is nothing before 1 or after 5.
TEST_F(LevelUpTest, SceneOrder) {
    const char* want[] = {"",
                          "GamePlaySceneFaceSpa",
                          "GamePlaySceneBeardSpa",
                          "GamePlaySceneMC",
                          "GamePlaySceneBClean",
                          "GamePlaySceneDressUp",
                          ""};
    for (int n = 0; n <= 6; ++n) {
        const ScreenRow* row = screenForLevel(n);
        if (!*want[n]) {
            EXPECT_EQ(row, nullptr) << n;
        } else {
            ASSERT_NE(row, nullptr) << n;
            EXPECT_STREQ(row->name, want[n]) << n;
        }
    }
}

// Refresh leaves for the same level and nothing else: one scene change, the popup's listeners gone.
TEST_F(LevelUpTest, RefreshPlaysTheLevelAgain) {
    open(3);
    popup->showLevel();
    seconds(4);
    Vec2 refresh = worldCentre(popup->refreshButton);
    clearTrace();
    tap(refresh.x, refresh.y);
    auto runs = traceWith({"\"phase\":\"run\""});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NE(runs[0].find("GamePlaySceneMC"), std::string::npos);
    EXPECT_TRUE(popup->isLeaving());
}

// --- exit popup ------------------------------------------------------------------------------------

struct ExitTest : ShellTest {
    exitMenu* popup = nullptr;
    void open() {
        start();
        screen->disableSceneTouch();
        popup = exitMenu::createExitMenu(nullptr, screen);
        ASSERT_NE(popup, nullptr);
        popup->setGlobalZOrder(10);
        screen->addChild(popup, 30);
        frames(1);
    }
};

TEST_F(ExitTest, BuildingOpensTheGate) {
    open();
    EXPECT_TRUE(screen->isSceneTouchEnable());
    EXPECT_FALSE(popup->isOpen);
    ASSERT_NE(popup->yesBtn, nullptr);
    ASSERT_NE(popup->noBtn, nullptr);
    for (int i = 1; i <= 14; ++i)
        if (i != 7 && i != 12) {
            EXPECT_EQ(traceWith({"\"text\":\"EM " + std::to_string(i) + "\""}).size(), 1u) << i;
        }
    EXPECT_TRUE(traceWith({"\"text\":\"EM 12\""}).empty());
    // Closed, the panel lies where no touch reaches it.
    Rect panel = popup->textNode->getWorldBoundingBox();
    EXPECT_FALSE(panel.intersectsRect(Rect(0, 0, 640, 960)));
}

TEST_F(ExitTest, BackKeyOpensAndClosesAndTheGateReopensLater) {
    open();
    clearTrace();
    InputRouter::keyReleased("a");
    InputRouter::keyReleased("space");
    EXPECT_FALSE(popup->isOpen);
    EXPECT_TRUE(traceWith({"\"ev\":\"setting\""}).empty());

    InputRouter::keyReleased("back");
    EXPECT_TRUE(popup->isOpen);
    EXPECT_FALSE(screen->isSceneTouchEnable());
    EXPECT_TRUE(store()->getBool(keys::exitVisible, false));
    EXPECT_TRUE(popup->dimNode->isVisible());
    seconds(1.5);
    // Open, the panel is on screen with both buttons.
    EXPECT_TRUE(Rect(0, 0, 640, 960).containsPoint(popup->yesBtn->getWorldBoundingBox().center()));

    clearTrace();
    InputRouter::keyReleased("backspace");
    EXPECT_FALSE(popup->isOpen);
    EXPECT_FALSE(store()->getBool(keys::exitVisible, true));
    EXPECT_FALSE(popup->dimNode->isVisible());
    EXPECT_FALSE(screen->isSceneTouchEnable());
    seconds(1.4);
    EXPECT_FALSE(screen->isSceneTouchEnable());
    seconds(0.2);
    EXPECT_TRUE(screen->isSceneTouchEnable());
    EXPECT_EQ(traceWith({"\"key\":\"exitVisible\"", "\"value\":false"}).size(), 2u);
}

TEST_F(ExitTest, NoButtonClosesLikeTheBackKey) {
    open();
    seconds(1.1);  // touches are blocked for the first second
    InputRouter::keyReleased("back");
    seconds(1.5);
    Vec2 no = popup->noBtn->getWorldBoundingBox().center();
    clearTrace();
    down(no.x, no.y);
    EXPECT_FALSE(popup->isOpen);
    // "exitVisible" follows 0.1 s later, not at once.
    EXPECT_TRUE(traceWith({"\"key\":\"exitVisible\""}).empty());
    seconds(0.2);
    EXPECT_EQ(traceWith({"\"key\":\"exitVisible\"", "\"value\":false"}).size(), 1u);
    seconds(1.5);
    EXPECT_TRUE(screen->isSceneTouchEnable());
}

TEST_F(ExitTest, KeyListenerGoesWithThePopup) {
    open();
    popup->removeFromParent(true);
    frames(2);
    InputRouter::keyReleased("back");  // must not reach a destroyed popup
    EXPECT_TRUE(screen->isSceneTouchEnable());
}

namespace {
/// Opens the popup for `level`, shows it, taps `button` and returns the scene runs that followed.
std::vector<std::string> leaveBy(LevelUpTest& t, int level, const char* button) {
    t.open(level);
    t.popup->showLevel();
    t.seconds(4);
    Vec2 at = worldCentre(t.popup->panel->getChildByName(button));
    t.clearTrace();
    t.tap(at.x, at.y);
    // Every listener of the old screen went first; what is registered now is the new screen's own.
    for (EventListener* l : Director::getInstance()->getEventDispatcher()->listeners()) {
        bool underOld = false;
        for (Node* n = l->getNode(); n; n = n->getParent()) underOld = underOld || n == t.screen;
        EXPECT_FALSE(underOld) << button;
    }
    return t.traceWith({"\"phase\":\"run\""});
}
}  // namespace

TEST_F(LevelUpTest, HomeGoesToTheLevelSelection) {
    auto runs = leaveBy(*this, 3, "home");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NE(runs[0].find("GamePlaySceneSelection"), std::string::npos);
}

TEST_F(LevelUpTest, RefreshReplaysTheSameLevel) {
    auto runs = leaveBy(*this, 3, "refresh");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NE(runs[0].find("GamePlaySceneMC"), std::string::npos);
}

TEST_F(LevelUpTest, ATapWhileThePanelIsStillFlatHitsNoButton) {
    open(1);
    popup->showLevel();
    frames(1);  // the stars have just started: the panel stands at scale 0
    ASSERT_EQ(popup->panel->getScale(), 0);
    // The home button's box in the panel's own space, taken as a screen point.
    Vec2 inPanel = popup->homeButton->getBoundingBox().center();
    clearTrace();
    tap(inPanel.x, inPanel.y);
    EXPECT_EQ(traceWith({"sounds/selection.mp3"}).size(), 1u);
    EXPECT_TRUE(traceWith({"\"phase\":\"run\""}).empty());
}
