// UI widgets: menu taps (sender, pressed image, disabled and hidden menus), the ProgressTimer's
// draw command, and Button touch events and images.
#include "TestFiles.h"

#include <engine/actions/Actions.h>
#include <engine/backend/sdl/Renderer.h>
#include <engine/events/EventDispatcher.h>
#include <engine/scene/Director.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/Texture.h>
#include <engine/ui/Button.h>
#include <engine/ui/Menu.h>
#include <engine/ui/ProgressTimer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

using namespace engine;

namespace {

using testfiles::writePng;

// Fixture shared by the widget tests. It keeps one running scene on the Director singleton and a
// folder of generated images, and offers two probes: touch() sends input straight through the
// event dispatcher, and commandsOf() reads back what a node would draw. No window or real finger
// is involved, so results depend on positions, image sizes and the number of mainLoop() calls a
// test makes.
struct UiTest : ::testing::Test {
    // Fetched when the fixture is built, before SetUp() calls reset(), so the tests rely on
    // reset() leaving this same Director object in use.
    Director* d = Director::getInstance();
    Scene* scene = nullptr;
    std::string dir;

    // Gives the full path. The drawing tests compare a texture's requestedName() with this same
    // string, so images must be created through it.
    std::string img(const char* name) const { return dir + "/" + name; }

    void SetUp() override {
        Director::reset();
        // Sets the frame length that the action tests count in: 15 mainLoop() calls stand for half
        // a second, 30 for a whole one.
        d->setAnimationInterval(1.0 / 30);
        // The process id keeps test processes running at the same time out of each other's folder.
        // Tests within one process share the name, which is why TearDown() deletes it.
        dir = std::filesystem::temp_directory_path() / ("tuftwick_ui_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // The sizes carry the expected numbers further down. A 100 x 40 image centred on its
        // position reaches 50 to either side and 20 up and down; big.png and bar.png differ so
        // that a size taken from the wrong image shows.
        writePng(img("normal.png"), 100, 40);
        writePng(img("pressed.png"), 100, 40);
        writePng(img("disabled.png"), 100, 40);
        writePng(img("big.png"), 120, 50);
        writePng(img("bar.png"), 200, 20);
        scene = Scene::create();
        d->runWithScene(scene);
        // One frame passes before the test body starts, so frame counts in the tests begin after
        // it.
        d->mainLoop();
    }
    // The Director is reset before the images are deleted, and a test therefore leaves neither a
    // scene nor a listener to the next one.
    void TearDown() override {
        Director::reset();
        std::filesystem::remove_all(dir);
    }
    // Sends one phase of a touch and returns whether a listener claimed it. Every call makes a new
    // Touch, so the id, 0 unless given, is what ties Began, Moved and Ended together. A test must
    // finish a touch it began before starting another with the same id.
    bool touch(TouchPhase phase, Vec2 at, int id = 0) {
        RefPtr<Touch> t(new Touch(id, at, at, at));
        // The RefPtr holds its own reference, so the one from `new` is given up here. Without this
        // line every simulated touch would leak.
        t->release();
        return d->getEventDispatcher()->dispatchTouch(phase, t.get());
    }
    /// The draw commands `n` made in a fresh draw list.
    std::vector<DrawCommand> commandsOf(const Node* n) {
        // The list is rebuilt on each call, so a setter called just before is already reflected
        // and no frame has to run, which would also advance actions.
        d->buildDrawList();
        std::vector<DrawCommand> out;
        // Matching on the node leaves out commands of its children and of the rest of the scene.
        // The commands are copied, so they stay usable after the next rebuild.
        for (const DrawCommand& c : d->getDrawList().commands())
            if (c.node == n) out.push_back(c);
        return out;
    }
};

// --- Menu ---------------------------------------------------------------------------------------

TEST_F(UiTest, MenuTapCallsBackWithTheItemAsSender) {
    // Collects the sender of every call-back. Comparing the whole list later checks the number of
    // calls as well as who made them.
    std::vector<Ref*> senders;
    auto cb = [&](Ref* s) { senders.push_back(s); };
    MenuItemImage* one = MenuItemImage::create(img("normal.png"), img("pressed.png"), cb);
    MenuItemImage* two = MenuItemImage::create(img("normal.png"), img("pressed.png"), cb);
    one->setPosition(100, 100);  // box (50,80)-(150,120)
    two->setPosition(300, 100);  // box (250,80)-(350,120)
    Menu* menu = Menu::create({one, two});
    scene->addChild(menu, 1);
    // With the menu at the origin, item positions equal touch coordinates. The boxes noted above
    // and the points in the table depend on that.
    EXPECT_EQ(menu->getPosition(), Vec2(0, 0));

    // One gesture: a Began at `down`, a Moved for each entry of `moves`, then an end at `up`.
    // `claimed` is the result of the Began alone, since a claim is decided there and holds even if
    // the finger later slides off.
    struct Case {
        const char* name;
        Vec2 down;
        std::vector<Vec2> moves;
        Vec2 up;
        bool cancel;
        bool claimed;
        Ref* sender;  // null: no call-back
    };
    // A tap counts when the finger ends on the item it started on. From (100,100) to (300,100)
    // goes from one to two, so neither is called; sliding to (400,400) and back to (110,100) ends
    // on one again and calls it. The point (50,80) is the exact corner of one's box, so edges
    // belong to the item.
    const Case cases[] = {
        {"tap on one", {100, 100}, {}, {100, 100}, false, true, one},
        {"tap on two", {300, 110}, {}, {300, 110}, false, true, two},
        {"tap on the edge of one", {50, 80}, {}, {50, 80}, false, true, one},
        {"tap between the items", {200, 100}, {}, {200, 100}, false, false, nullptr},
        {"slide off and let go", {100, 100}, {{400, 400}}, {400, 400}, false, true, nullptr},
        {"slide off and back", {100, 100}, {{400, 400}, {110, 100}}, {110, 100}, false, true, one},
        {"let go on the other item", {100, 100}, {{300, 100}}, {300, 100}, false, true, nullptr},
        {"cancelled", {100, 100}, {}, {100, 100}, true, true, nullptr},
    };
    for (const Case& c : cases) {
        // The menu is shared by the cases, so senders of the previous gesture must go before the
        // next is judged.
        senders.clear();
        EXPECT_EQ(touch(TouchPhase::Began, c.down), c.claimed) << c.name;
        for (Vec2 m : c.moves) touch(TouchPhase::Moved, m);
        touch(c.cancel ? TouchPhase::Cancelled : TouchPhase::Ended, c.up);
        // Holds zero or one entry, so a second call-back for a single tap fails just as a lost one
        // does.
        std::vector<Ref*> want;
        if (c.sender) want.push_back(c.sender);
        EXPECT_EQ(senders, want) << c.name;
        EXPECT_FALSE(one->isSelected() || two->isSelected()) << c.name << ": nothing stays pressed";
    }
}

TEST_F(UiTest, MenuItemShowsThePressedImageWhileTheFingerIsOnIt) {
    MenuItemImage* item = MenuItemImage::create(img("normal.png"), img("pressed.png"), [](Ref*) {});
    item->setPosition(100, 100);
    scene->addChild(Menu::create({item}));
    Sprite* normal = item->getNormalImage();
    Sprite* pressed = item->getSelectedImage();
    // Fatal checks, because the lambda below dereferences both sprites.
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(pressed, nullptr);
    EXPECT_EQ(item->getContentSize(), Size(100, 40));
    // Looks at both sprites, so that showing the two at once, or neither, also fails.
    auto shows = [&](bool wantPressed, const char* when) {
        EXPECT_EQ(normal->isVisible(), !wantPressed) << when;
        EXPECT_EQ(pressed->isVisible(), wantPressed) << when;
    };
    shows(false, "at rest");
    touch(TouchPhase::Began, {100, 100});
    shows(true, "finger down");
    touch(TouchPhase::Moved, {500, 500});
    shows(false, "finger off the item");
    touch(TouchPhase::Moved, {100, 100});
    shows(true, "finger back");
    touch(TouchPhase::Ended, {100, 100});
    shows(false, "after the tap");

    // One sprite may serve as both images (the sound button swaps its face this way).
    Sprite* face = Sprite::create(img("big.png"));
    // Setting the normal image and then the selected one to the same sprite must drop both former
    // sprites and hold the new one once. The item's size follows the normal image, from 100 x 40
    // to 120 x 50.
    item->setNormalImage(face);
    item->setSelectedImage(face);
    EXPECT_EQ(item->getContentSize(), Size(120, 50));
    EXPECT_EQ(item->getChildren().size(), 1u);
    // Switching state hides one image and shows the other. When both are the same sprite, hiding
    // must not win, or the item would vanish at rest or while pressed.
    EXPECT_TRUE(face->isVisible());
    touch(TouchPhase::Began, {100, 100});
    EXPECT_TRUE(face->isVisible());
    touch(TouchPhase::Ended, {100, 100});
    EXPECT_TRUE(face->isVisible());
}

TEST_F(UiTest, DisabledOrHiddenMenusAndItemsIgnoreTaps) {
    int calls = 0;
    MenuItemImage* item =
        MenuItemImage::create(img("normal.png"), img("pressed.png"), img("disabled.png"), [&](Ref*) { ++calls; });
    item->setPosition(100, 100);
    // An extra level above the menu, needed for the case that hides a parent while the menu's own
    // visible flag stays true.
    Node* holder = Node::create();
    scene->addChild(holder);
    Menu* menu = Menu::create({item});
    holder->addChild(menu);
    int behind = 0;
    auto* back = EventListenerTouchOneByOne::create();
    // Stands behind the menu and tells who got the touch. `++behind > 0` counts the call and
    // returns true, so this listener claims whatever reaches it. It has to be asked after the
    // menu, or `behind` could not stay 0 for the taps the menu claims.
    back->onTouchBegan = [&](Touch*) { return ++behind > 0; };
    d->getEventDispatcher()->addListener(back, 10);

    // Two opposite steps. `unset` must put back exactly what `set` changed, because the cases run
    // on one and the same menu.
    struct Case {
        const char* name;
        std::function<void()> set, unset;
    };
    const Case cases[] = {
        {"menu disabled", [&] { menu->setEnabled(false); }, [&] { menu->setEnabled(true); }},
        {"menu hidden", [&] { menu->setVisible(false); }, [&] { menu->setVisible(true); }},
        {"menu's parent hidden", [&] { holder->setVisible(false); }, [&] { holder->setVisible(true); }},
        {"item disabled", [&] { item->setEnabled(false); }, [&] { item->setEnabled(true); }},
        {"item hidden", [&] { item->setVisible(false); }, [&] { item->setVisible(true); }},
    };
    for (const Case& c : cases) {
        calls = behind = 0;
        c.set();
        // True here does not mean the menu took the touch: the claim comes from `back`, as the
        // check that `behind` is 1 confirms.
        EXPECT_TRUE(touch(TouchPhase::Began, {100, 100})) << c.name << ": the listener behind claims it";
        touch(TouchPhase::Ended, {100, 100});
        EXPECT_EQ(calls, 0) << c.name;
        EXPECT_EQ(behind, 1) << c.name << ": the touch goes on to the next listener";
        c.unset();
        // `calls` was just seen to be 0 and needs no reset; `behind` stands at 1 and does. The tap
        // that follows must then leave 1 and 0.
        behind = 0;
        touch(TouchPhase::Began, {100, 100});
        touch(TouchPhase::Ended, {100, 100});
        EXPECT_EQ(calls, 1) << c.name << ", undone";
        EXPECT_EQ(behind, 0) << c.name << ": the menu swallows the touch it claims";
    }
    item->setEnabled(false);
    EXPECT_TRUE(item->getDisabledImage()->isVisible());
    EXPECT_FALSE(item->getNormalImage()->isVisible());
    // activate() on a disabled item does nothing either.
    item->activate();
    // The 1 comes from the last case's tap after its undo, so the direct activate() added nothing.
    EXPECT_EQ(calls, 1);
}

// Covers a call-back that takes its own menu out of the scene while that menu is still handling
// the touch.
TEST_F(UiTest, MenuSurvivesBeingRemovedByItsCallbackAndWorksAgainWhenReAdded) {
    int calls = 0;
    RefPtr<Menu> keep;
    MenuItemImage* item = MenuItemImage::create(img("normal.png"), "", [&](Ref* sender) {
        ++calls;
        // The sender is the item and its parent is the menu. The cast is valid because the sender
        // is a MenuItemImage, which is a Node.
        static_cast<Node*>(sender)->getParent()->removeFromParent();  // the menu leaves (cleanup)
    });
    item->setPosition(100, 100);
    Menu* menu = Menu::create({item});
    // Taken before the call-back can run. Once the scene lets the menu go, this reference keeps it
    // and its item alive for the later checks and for adding it again.
    keep.reset(menu);
    scene->addChild(menu);
    EXPECT_EQ(item->getSelectedImage(), nullptr);
    touch(TouchPhase::Began, {100, 100});
    EXPECT_TRUE(item->getNormalImage()->isVisible()) << "no pressed image: the normal one stays";
    touch(TouchPhase::Ended, {100, 100});
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(touch(TouchPhase::Began, {100, 100})) << "a menu out of the tree claims nothing";
    scene->addChild(menu);
    EXPECT_TRUE(touch(TouchPhase::Began, {100, 100})) << "entering again registers the listener again";
    touch(TouchPhase::Ended, {100, 100});
    // The second tap runs the same call-back, so the menu has left the scene again by now.
    EXPECT_EQ(calls, 2);
}

TEST_F(UiTest, MenuPicksTheFrontMostOverlappingItem) {
    std::vector<Ref*> senders;
    auto cb = [&](Ref* s) { senders.push_back(s); };
    // Both images are 100 wide: `under` covers x from 50 to 150 and `over` from 70 to 170. The
    // touch at x = 110 lies in both, the one at 55 in `under` alone.
    MenuItemImage* under = MenuItemImage::create(img("normal.png"), "", cb);
    MenuItemImage* over = MenuItemImage::create(img("normal.png"), "", cb);
    under->setPosition(100, 100);
    over->setPosition(120, 100);
    Menu* menu = Menu::create();
    // The item with the higher z order is added first, so picking the last added child would
    // wrongly give `under`.
    menu->addChild(over, 2);
    menu->addChild(under, 1);
    scene->addChild(menu);
    touch(TouchPhase::Began, {110, 100});
    touch(TouchPhase::Ended, {110, 100});
    touch(TouchPhase::Began, {55, 100});
    touch(TouchPhase::Ended, {55, 100});
    EXPECT_EQ(senders, (std::vector<Ref*>{over, under}));
}

// --- ProgressTimer ------------------------------------------------------------------------------

TEST_F(UiTest, ProgressTimerDrawsTheCroppedPart) {
    // `rect` is measured from the bar's lower left corner with y upwards, while `uv` counts y
    // downwards from the top of the texture. Vertical cases therefore have different y values in
    // the two.
    struct Case {
        const char* name;
        Vec2 midpoint, rate;
        float percent;
        bool draws;
        Rect rect, uv;  // node space; texture pixels (origin top-left)
    };
    // The drawn part shrinks on an axis with rate 1 and stays whole with rate 0. The midpoint
    // shares out what is left over: the right bar at 25 % is 200 * 0.25 = 50 wide and starts at
    // (200 - 50) * 1 = 150; the centred one starts at (200 - 100) * 0.5 = 50. For uv, the bottom
    // bar's y is 20 - 0 - 10 = 10.
    const Case cases[] = {
        {"left bar at 0 %", {0, 0.5f}, {1, 0}, 0, false, {}, {}},
        {"left bar at 50 %", {0, 0.5f}, {1, 0}, 50, true, {0, 0, 100, 20}, {0, 0, 100, 20}},
        {"left bar at 100 %", {0, 0.5f}, {1, 0}, 100, true, {0, 0, 200, 20}, {0, 0, 200, 20}},
        {"right bar at 25 %", {1, 0.5f}, {1, 0}, 25, true, {150, 0, 50, 20}, {150, 0, 50, 20}},
        {"bottom bar at 50 %", {0.5f, 0}, {0, 1}, 50, true, {0, 0, 200, 10}, {0, 10, 200, 10}},
        {"top bar at 50 %", {0.5f, 1}, {0, 1}, 50, true, {0, 10, 200, 10}, {0, 0, 200, 10}},
        {"centre at 50 %", {0.5f, 0.5f}, {1, 1}, 50, true, {50, 5, 100, 10}, {50, 5, 100, 10}},
        {"rate 0 stays full", {0, 0.5f}, {0, 0}, 0, true, {0, 0, 200, 20}, {0, 0, 200, 20}},
    };
    ProgressTimer* bar = ProgressTimer::create(Sprite::create(img("bar.png")));
    bar->setType(ProgressTimer::Type::Bar);
    bar->setPosition(320, 70);  // anchor (0.5, 0.5): the bar's origin is at (220, 60)
    bar->setOpacity(128);
    scene->addChild(bar);
    EXPECT_EQ(bar->getContentSize(), Size(200, 20));
    // One bar serves all cases, so midpoint, rate and percentage are set every time and nothing
    // carries over from the row before.
    for (const Case& c : cases) {
        bar->setMidpoint(c.midpoint);
        bar->setBarChangeRate(c.rate);
        bar->setPercentage(c.percent);
        std::vector<DrawCommand> cmds = commandsOf(bar);
        // Fatal, since the first command is read next. At 0 % no command may be made at all, not
        // one of zero width.
        ASSERT_EQ(cmds.size(), c.draws ? 1u : 0u) << c.name;
        if (!c.draws) continue;
        const DrawCommand& cmd = cmds[0];
        EXPECT_NEAR(cmd.width, c.rect.size.width, 1e-3) << c.name;
        EXPECT_NEAR(cmd.height, c.rect.size.height, 1e-3) << c.name;
        // The command's own corner (0,0), put through its transform, must land where the visible
        // part begins: for the right bar at 25 % that is 220 + 150 = 370.
        Vec2 origin = cmd.transform.apply({0, 0});
        EXPECT_NEAR(origin.x, 220 + c.rect.origin.x, 1e-3) << c.name;
        EXPECT_NEAR(origin.y, 60 + c.rect.origin.y, 1e-3) << c.name;
        EXPECT_NEAR(cmd.uv.origin.x, c.uv.origin.x, 1e-3) << c.name;
        EXPECT_NEAR(cmd.uv.origin.y, c.uv.origin.y, 1e-3) << c.name;
        EXPECT_NEAR(cmd.uv.size.width, c.uv.size.width, 1e-3) << c.name;
        EXPECT_NEAR(cmd.uv.size.height, c.uv.size.height, 1e-3) << c.name;
        EXPECT_EQ(cmd.color.a, 128) << c.name;
        ASSERT_NE(cmd.texture, nullptr);
        EXPECT_EQ(cmd.texture->requestedName(), img("bar.png"));
    }
    // Percentages are held within 0 to 100, so -5 reads back as 0 and 150 as 100.
    bar->setPercentage(-5);
    EXPECT_EQ(bar->getPercentage(), 0);
    bar->setPercentage(150);
    EXPECT_EQ(bar->getPercentage(), 100);
    // A percentage worked out as 0 / 0 in game code is not a number: the bar shows empty, and a
    // progressTo towards it ends empty, instead of handing NaN sizes to the renderer.
    bar->setMidpoint({0, 0.5f});
    bar->setBarChangeRate({1, 0});
    // NaN compares false with both limits, so a clamp made of two plain comparisons would let it
    // through.
    bar->setPercentage(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(bar->getPercentage(), 0);
    EXPECT_TRUE(commandsOf(bar).empty());
    // Starts from full, so that the 0 read at the end can be credited to the action and not to the
    // earlier call.
    bar->setPercentage(100);
    bar->runAction(progressTo(0.1f, std::numeric_limits<float>::quiet_NaN()));
    // Five frames of 1/30 s make about 0.17 s, enough for the 0.1 s action to finish.
    for (int i = 0; i < 5; ++i) d->mainLoop();
    EXPECT_EQ(bar->getPercentage(), 0);
    EXPECT_TRUE(commandsOf(bar).empty());
    // Without an image there is nothing to draw.
    ProgressTimer* empty = ProgressTimer::create(nullptr);
    // Set to full, so that an empty draw list can be put down to the absent image and not to 0 %.
    empty->setPercentage(100);
    scene->addChild(empty);
    EXPECT_TRUE(commandsOf(empty).empty());
}

TEST_F(UiTest, ProgressToFillsTheBarOverItsDuration) {
    ProgressTimer* bar = ProgressTimer::create(Sprite::create(img("bar.png")));
    bar->setMidpoint({0, 0.5f});
    bar->setBarChangeRate({1, 0});
    scene->addChild(bar);
    bar->runAction(progressTo(1, 100));
    for (int i = 0; i < 15; ++i) d->mainLoop();
    // 15 frames are half of the one-second action, hence half of the way from 0 to 100.
    EXPECT_NEAR(bar->getPercentage(), 50, 1e-3);
    for (int i = 0; i < 15; ++i) d->mainLoop();
    // Compared exactly: at the end the bar must hold the target itself and not a sum of steps that
    // comes close to it.
    EXPECT_EQ(bar->getPercentage(), 100);
    // Starts at 100 and lasts 0.5 s, which is the 15 frames run next.
    bar->runAction(progressTo(0.5f, 40));
    for (int i = 0; i < 15; ++i) d->mainLoop();
    EXPECT_FLOAT_EQ(bar->getPercentage(), 40) << "from the current value down";
    // On another kind of node it does nothing (one warning).
    Node* plain = Node::create();
    scene->addChild(plain);
    plain->runAction(progressTo(0.1f, 50));
    for (int i = 0; i < 5; ++i) d->mainLoop();
    // The action still runs out and is removed; doing nothing must not mean staying on the node
    // forever.
    EXPECT_EQ(plain->getNumberOfRunningActions(), 0u);
}

// --- Button -------------------------------------------------------------------------------------

using Events = std::vector<Button::TouchEvent>;
using E = Button::TouchEvent;

TEST_F(UiTest, ButtonReportsTouchEvents) {
    Button* b = Button::create(img("normal.png"), img("pressed.png"), img("disabled.png"));
    b->setPosition(320, 480);  // box (270,460)-(370,500)
    scene->addChild(b);
    Events got;
    std::vector<Ref*> senders;
    // Events and senders are stored apart, so the order of events can be compared as one list and
    // each sender checked on its own.
    b->addTouchEventListener([&](Ref* s, E e) {
        got.push_back(e);
        senders.push_back(s);
    });
    struct Case {
        const char* name;
        Vec2 down;
        std::vector<Vec2> moves;
        Vec2 up;
        bool cancel;
        Events want;
    };
    // Moves outside the box are still reported as Moved once the button owns the touch; where the
    // finger ends decides the last event. (340,490) is within the box and gives Ended, (600,900)
    // is not and gives Canceled. A touch that goes down at (100,100) never becomes the button's,
    // even when it slides onto it.
    const Case cases[] = {
        {"tap", {320, 480}, {}, {320, 480}, false, {E::Began, E::Ended}},
        {"drag inside", {300, 470}, {{330, 490}}, {340, 490}, false, {E::Began, E::Moved, E::Ended}},
        {"drag out and let go",
         {320, 480},
         {{330, 480}, {600, 900}},
         {600, 900},
         false,
         {E::Began, E::Moved, E::Moved, E::Canceled}},
        {"drag out and back",
         {320, 480},
         {{600, 900}, {320, 480}},
         {320, 480},
         false,
         {E::Began, E::Moved, E::Moved, E::Ended}},
        {"cancelled", {320, 480}, {}, {320, 480}, true, {E::Began, E::Canceled}},
        {"down outside", {100, 100}, {{320, 480}}, {320, 480}, false, {}},
    };
    for (const Case& c : cases) {
        got.clear();
        senders.clear();
        touch(TouchPhase::Began, c.down);
        for (Vec2 m : c.moves) touch(TouchPhase::Moved, m);
        touch(c.cancel ? TouchPhase::Cancelled : TouchPhase::Ended, c.up);
        EXPECT_EQ(got, c.want) << c.name;
        for (Ref* s : senders) EXPECT_EQ(s, b) << c.name;
        // Holds for every way a touch can finish, including a cancel and a touch that was never
        // taken.
        EXPECT_FALSE(b->isHighlighted()) << c.name;
    }
}

TEST_F(UiTest, ButtonTakesNoTouchesWhenDisabledOrHidden) {
    Button* b = Button::create(img("normal.png"));
    b->setPosition(320, 480);
    scene->addChild(b);
    Events got;
    b->addTouchEventListener([&](Ref*, E e) { got.push_back(e); });
    struct Case {
        const char* name;
        std::function<void()> set, unset;
        bool claims;
    };
    // setBright() changes the look alone, so that row expects the touch to be claimed while the
    // other three refuse it.
    const Case cases[] = {
        {"disabled", [&] { b->setEnabled(false); }, [&] { b->setEnabled(true); }, false},
        {"touch disabled", [&] { b->setTouchEnabled(false); }, [&] { b->setTouchEnabled(true); }, false},
        {"hidden", [&] { b->setVisible(false); }, [&] { b->setVisible(true); }, false},
        {"not bright", [&] { b->setBright(false); }, [&] { b->setBright(true); }, true},
    };
    for (const Case& c : cases) {
        got.clear();
        c.set();
        EXPECT_EQ(touch(TouchPhase::Began, {320, 480}), c.claims) << c.name;
        touch(TouchPhase::Ended, {320, 480});
        // A claimed tap gives two events, Began and Ended. A refused one must not deliver a stray
        // Ended either.
        EXPECT_EQ(got.size(), c.claims ? 2u : 0u) << c.name;
        c.unset();
        EXPECT_TRUE(touch(TouchPhase::Began, {320, 480})) << c.name << ", undone";
        touch(TouchPhase::Ended, {320, 480});
    }
}

TEST_F(UiTest, ButtonDrawsTheImageOfItsState) {
    // The pressed image is the larger one on purpose, so its drawn size can be told from the
    // button's own 100 x 40.
    Button* b = Button::create(img("normal.png"), img("big.png"), img("disabled.png"));
    b->setPosition(320, 480);
    scene->addChild(b);
    EXPECT_EQ(b->getContentSize(), Size(100, 40));
    // Names the file the button would draw now. "?" stands for anything but one textured command,
    // so a wrong count fails the comparison instead of reading past the list.
    auto drawn = [&]() -> std::string {
        std::vector<DrawCommand> cmds = commandsOf(b);
        if (cmds.size() != 1 || !cmds[0].texture) return "?";
        return std::filesystem::path(cmds[0].texture->requestedName()).filename().string();
    };
    EXPECT_EQ(drawn(), "normal.png");
    touch(TouchPhase::Began, {320, 480});
    EXPECT_EQ(drawn(), "big.png");
    // A pressed image of another size is drawn centred on the button, at its own size.
    DrawCommand pressed = commandsOf(b)[0];
    EXPECT_EQ(pressed.width, 120);
    EXPECT_EQ(pressed.height, 50);
    Vec2 o = pressed.transform.apply({0, 0});
    // The button's centre is (320,480), so a 120 x 50 image starts at 320 - 60 = 260 and 480 - 25
    // = 455.
    EXPECT_NEAR(o.x, 260, 1e-3);
    EXPECT_NEAR(o.y, 455, 1e-3);
    touch(TouchPhase::Moved, {10, 10});
    EXPECT_EQ(drawn(), "normal.png") << "finger off the button";
    touch(TouchPhase::Ended, {10, 10});
    b->setBright(false);
    EXPECT_EQ(drawn(), "disabled.png");
    // Brightness goes back on first, so the disabled image seen next is the effect of
    // setEnabled(false), which clears the bright flag as well.
    b->setBright(true);
    b->setEnabled(false);
    EXPECT_EQ(drawn(), "disabled.png");
    EXPECT_FALSE(b->isBright());
    // Without its own pressed or disabled image the normal one stands in.
    Button* plain = Button::create(img("normal.png"));
    plain->setPosition(100, 100);
    scene->addChild(plain);
    plain->setEnabled(false);
    std::vector<DrawCommand> cmds = commandsOf(plain);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].texture->requestedName(), img("normal.png"));
    // A missing image warns and leaves a button nobody can hit.
    Button* missing = Button::create(img("nope.png"));
    missing->setPosition(500, 500);
    scene->addChild(missing);
    EXPECT_EQ(missing->getContentSize(), Size(0, 0));
    // The touch is exactly at the button's position. A box of size 0 that counts its edges as
    // inside would still be hit there.
    EXPECT_FALSE(touch(TouchPhase::Began, {500, 500}));
}

TEST_F(UiTest, ButtonSwallowsTheTouchItClaims) {
    Button* b = Button::create(img("normal.png"));
    b->setPosition(320, 480);
    scene->addChild(b, 1);
    int behind = 0;
    auto* back = EventListenerTouchOneByOne::create();
    back->onTouchBegan = [&](Touch*) { return ++behind > 0; };
    // Tied to the scene node, while the button is a child with z order 1 and so in front of it.
    d->getEventDispatcher()->addListener(back, scene);
    touch(TouchPhase::Began, {320, 480});
    touch(TouchPhase::Ended, {320, 480});
    EXPECT_EQ(behind, 0);
    // A touch beside the button must reach the listener. This also proves that it was registered
    // and that the 0 above was not empty luck.
    touch(TouchPhase::Began, {10, 10});
    touch(TouchPhase::Ended, {10, 10});
    EXPECT_EQ(behind, 1);
}

// --- touches lost while a widget is out of the tree ---------------------------------------------

// A widget whose touch ends while it is out of the tree never hears that end (the dispatcher drops
// the claim silently); when it comes back it must take new touches and show its normal image.
TEST_F(UiTest, WidgetsTakeTouchesAgainAfterLeavingTheTreeMidTouch) {
    struct Case {
        const char* name;
        bool cleanup;
    };
    const Case cases[] = {{"removed without cleanup", false}, {"removed with cleanup", true}};
    for (const Case& c : cases) {
        Events got;
        Button* b = Button::create(img("normal.png"), img("pressed.png"));
        // The local references keep button and menu alive between being removed and added again
        // within one pass.
        RefPtr<Button> keepButton(b);
        b->setPosition(320, 480);
        b->addTouchEventListener([&](Ref*, E e) { got.push_back(e); });
        scene->addChild(b);

        int taps = 0;
        MenuItemImage* item = MenuItemImage::create(img("normal.png"), img("pressed.png"), [&](Ref*) { ++taps; });
        item->setPosition(100, 100);
        Menu* menu = Menu::create({item});
        RefPtr<Menu> keepMenu(menu);
        scene->addChild(menu);

        // The first round leaves a touch open on the button, the second on the menu item. Both
        // widgets are taken out and put back each time.
        for (Vec2 at : {Vec2(320, 480), Vec2(100, 100)}) {
            EXPECT_TRUE(touch(TouchPhase::Began, at)) << c.name;
            // Removal comes between Began and Ended, while the claim is still open.
            b->removeFromParent(c.cleanup);
            menu->removeFromParent(c.cleanup);
            touch(TouchPhase::Ended, at);  // nobody running hears it
            scene->addChild(b);
            scene->addChild(menu);
            // Checked right after returning and before any new touch, so the pressed state must
            // have been cleared by leaving or entering the tree.
            EXPECT_FALSE(b->isHighlighted()) << c.name;
            EXPECT_FALSE(item->isSelected()) << c.name;
            EXPECT_FALSE(item->getSelectedImage()->isVisible()) << c.name;
        }
        // The interrupted touch has left a Began in the list, which would spoil the comparison
        // below.
        got.clear();
        EXPECT_TRUE(touch(TouchPhase::Began, {320, 480})) << c.name << ": the button takes a new touch";
        touch(TouchPhase::Ended, {320, 480});
        EXPECT_EQ(got, (Events{E::Began, E::Ended})) << c.name;
        EXPECT_TRUE(touch(TouchPhase::Began, {100, 100})) << c.name << ": the menu takes a new touch";
        touch(TouchPhase::Ended, {100, 100});
        // Counts the complete tap just made; the interrupted one at the same point must not have
        // called back.
        EXPECT_EQ(taps, 1) << c.name;
        // Leaves the scene empty for the next pass, which puts new widgets at the same positions.
        b->removeFromParent();
        menu->removeFromParent();
    }
}

// A widget scaled to nothing (a pop-in that starts at scale 0) has no area: it claims no touch,
// however the point lies against its unscaled box.
TEST_F(UiTest, WidgetsScaledToNothingClaimNoTouches) {
    Button* b = Button::create(img("normal.png"));
    b->setPosition(320, 480);
    b->setScale(0);
    scene->addChild(b);
    int taps = 0;
    MenuItemImage* item = MenuItemImage::create(img("normal.png"), "", [&](Ref*) { ++taps; });
    item->setPosition(100, 100);
    Layer* popup = Layer::create();
    Menu* menu = Menu::create({item});
    popup->addChild(menu);
    // Flattens an ancestor on the x axis alone. The item keeps scale 1, so the test has to take
    // the whole chain of parents into account.
    popup->setScale(0, 1);
    scene->addChild(popup);
    MenuItemImage* flat = MenuItemImage::create(img("normal.png"), "", [&](Ref*) { ++taps; });
    flat->setPosition(400, 100);
    flat->setScale(1, 0);
    scene->addChild(Menu::create({flat}));
    // Includes the centres of the three widgets and (60,90), which is inside the unscaled item
    // box. (50,20) and (0,0) would lie in a 100 x 40 box at the origin, so they catch a touch
    // point used as a local one without conversion.
    const Vec2 points[] = {{320, 480}, {50, 20}, {0, 0}, {100, 100}, {60, 90}, {400, 100}};
    for (Vec2 p : points) {
        EXPECT_FALSE(touch(TouchPhase::Began, p)) << "touch at " << p.x << "," << p.y;
        touch(TouchPhase::Ended, p);
    }
    EXPECT_EQ(taps, 0);
    // Grown back to full size, button and popup take touches at the same points, which shows that
    // the scale alone had kept them out.
    b->setScale(1);
    popup->setScale(1);
    EXPECT_TRUE(touch(TouchPhase::Began, {320, 480}));
    touch(TouchPhase::Ended, {320, 480});
    EXPECT_TRUE(touch(TouchPhase::Began, {100, 100}));
    touch(TouchPhase::Ended, {100, 100});
    EXPECT_EQ(taps, 1);
}

}  // namespace
