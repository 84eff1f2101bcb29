// The two story scenes played in this process: their timelines without a touch, home and next at
// odd moments, and the popup that ends the home story.
#include "GameHarness.h"

#include "popups/LevelUp.h"
#include "story/GamePlaySceneHome.h"
#include "story/GamePlaySceneIntro.h"

#include <engine/events/InputRouter.h>
#include <engine/fx/ParticleSystem.h>
#include <engine/scene/Sprite.h>

using namespace engine;

namespace {

// Fixture for both story scenes. The tests drive the scene with taps and elapsed game time, then
// judge it mostly by the trace lines it left.
struct StoryTest : harness::GameWorld {
    template <class T>
    T* start() {
        run(T::createScene());
        Scene* s = scene();
        // The story layer must be the scene's only child and of type T. Otherwise the result is
        // null, so each test asserts on it before use.
        return s && s->getChildren().size() == 1 ? dynamic_cast<T*>(s->getChildren()[0]) : nullptr;
    }
    /// The game time of the first trace line holding every part, or -1.
    double timeOf(std::initializer_list<std::string> parts) {
        // With no matching line the result is -1, which fails the callers' time checks instead of
        // crashing them.
        auto lines = traceWith(parts);
        if (lines.empty()) return -1;
        auto t = lines[0].find("\"t\":");
        // Skips the four characters of the "t" key and its colon; stod then stops at the first
        // character that is not part of the number.
        return std::stod(lines[0].substr(t + 4));
    }
    // Counts the scene's own run from start() too, unless the trace was cleared after it.
    std::vector<std::string> runs() { return traceWith({"\"ev\":\"scene\"", "\"phase\":\"run\""}); }
};

constexpr double kFrame = 1.0 / 30;

}  // namespace

TEST_F(StoryTest, TheIntroMovesOnToTheMapByItself) {
    auto* intro = start<GamePlaySceneIntro>();
    ASSERT_NE(intro, nullptr);
    // Taken as the zero point: the expected times below are seconds since the scene was entered,
    // not absolute game time.
    double entered = timeOf({"\"name\":\"GamePlaySceneIntro\"", "\"phase\":\"entered\""});
    // Runs past the move at 15.63 s, so a second move soon after it would also show in the run
    // count.
    seconds(17);
    EXPECT_NEAR(timeOf({"\"anim\":\"speaking\"", "\"loop\":true"}) - entered, 3.0, kFrame);
    EXPECT_NEAR(timeOf({"\"file\":\"boy-popup.mp3\""}) - entered, 3.0, kFrame);
    EXPECT_NEAR(timeOf({"\"anim\":\"outGoing\""}) - entered, 14.3, kFrame);
    EXPECT_NEAR(timeOf({"\"name\":\"GamePlaySceneSelection\"", "\"phase\":\"run\""}) - entered, 15.63, kFrame);
    EXPECT_EQ(runs().size(), 2u) << "the intro's own run and the one move on";
}

TEST_F(StoryTest, HomeCancelsTheIntroAndNextSkipsAtOnce) {
    struct Case {
        const char* button;
        double after;      // seconds into the intro
        const char* goes;  // the one scene run that follows
    } cases[] = {
        {"home", 5, "MainMenu"},
        {"next", 5, "GamePlaySceneSelection"},
        {"next", 15.3, "GamePlaySceneSelection"},  // during the fade the automatic move does not follow
        {"home", 15.3, "MainMenu"},
    };
    // The 15.3 s cases fall between the outgoing animation at 14.3 s and the automatic move at
    // 15.63 s.
    for (const Case& c : cases) {
        auto* intro = start<GamePlaySceneIntro>();
        ASSERT_NE(intro, nullptr);
        seconds(c.after);
        // Drops the intro's own run, so that runs() holds only what the tap led to.
        clearTrace();
        Vec2 b = at(std::string(c.button) == "home" ? intro->homeBtn : intro->nextBtn);
        EXPECT_TRUE(tap(b.x, b.y));
        // Even a tap at 5 s is followed until 21 s, well past 15.63 s, so an automatic move still
        // pending would appear as a second run.
        seconds(16);
        auto r = runs();
        ASSERT_EQ(r.size(), 1u) << c.button << " at " << c.after;
        EXPECT_NE(r[0].find(c.goes), std::string::npos) << c.button << " at " << c.after;
        // Each case needs a fresh world, since the last one ended in another scene.
        Director::reset();
        SetUp();
    }
}

TEST_F(StoryTest, TouchesAwayFromTheButtonsOnlySparkle) {
    auto* intro = start<GamePlaySceneIntro>();
    ASSERT_NE(intro, nullptr);
    seconds(4);
    clearTrace();
    EXPECT_TRUE(tap(120, 200));
    EXPECT_TRUE(tap(600, 400));
    EXPECT_EQ(traceWith({"\"file\":\"particles/tinyExp.plist\"", "\"op\":\"reset\""}).size(), 2u);
    EXPECT_TRUE(runs().empty());
    // A closed gate: not even a sparkle.
    intro->disableSceneTouch();
    EXPECT_FALSE(tap(120, 200));
}

TEST_F(StoryTest, TheHomeStoryEndsInTheLastPopupWithoutNext) {
    auto* home = start<GamePlaySceneHome>();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->nextBtn->getScale(), 0) << "no next button in the last story";
    double entered = timeOf({"\"name\":\"GamePlaySceneHome\"", "\"phase\":\"entered\""});
    // Stops mid-story because opacity can only be read live; the trace checks further down carry
    // their own times and can wait until 10 s.
    seconds(7);
    EXPECT_EQ(particles("particles/textSpark.plist")->getOpacity(), 255)
        << "the sparkle shows again for the second panel";
    seconds(3);
    EXPECT_NEAR(timeOf({"\"anim\":\"speakingG\""}) - entered, 3.0, kFrame);
    EXPECT_NEAR(timeOf({"\"file\":\"girl-popup.mp3\""}) - entered, 3.0, kFrame);
    EXPECT_NEAR(timeOf({"\"anim\":\"outGoingG\""}) - entered, 5.2, kFrame);
    EXPECT_NEAR(timeOf({"\"file\":\"thankyou.mp3\""}) - entered, 6.033, kFrame);
    EXPECT_NEAR(timeOf({"\"anim\":\"outGoingB\""}) - entered, 8.233, kFrame);
    // Matched by the start of the file name only, so whatever follows the underscore is accepted.
    EXPECT_NEAR(timeOf({"\"file\":\"sounds/success_"}) - entered, 8.233, kFrame);  // with the popup made
    EXPECT_NEAR(timeOf({"\"file\":\"congratulation.mp3\""}) - entered, 8.433, 2 * kFrame);
    ASSERT_NE(home->levelPopup, nullptr);
    EXPECT_TRUE(home->levelPopup->isReady);
    EXPECT_EQ(home->levelPopup->levelNumber, 5);
    EXPECT_FALSE(home->levelPopup->nextButton->isVisible());
    EXPECT_EQ(home->homeBtn->getScale(), 0);
    EXPECT_EQ(home->nextBtn->getScale(), 0);
    EXPECT_TRUE(runs().size() == 1u) << "only its own run";

    // Where the hidden next lies: the sound of a tap, nothing else; refresh replays the dress-up.
    clearTrace();
    Vec2 next = at(home->levelPopup->nextButton);
    tap(next.x, next.y);
    // Gives a delayed scene change time to show before the run list is checked.
    seconds(1);
    EXPECT_TRUE(runs().empty());
    Vec2 refresh = at(home->levelPopup->refreshButton);
    tap(refresh.x, refresh.y);
    auto r = runs();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NE(r[0].find("GamePlaySceneDressUp"), std::string::npos);
}

TEST_F(StoryTest, HomeDuringTheHomeStoryGoesToTheMainMenuAndNoPopupFollows) {
    auto* home = start<GamePlaySceneHome>();
    ASSERT_NE(home, nullptr);
    // Home is tapped before the popup's moment at 8.233 s, and the 4 s after it run to about 10 s,
    // so a popup that was not cancelled would have loaded its layout.
    seconds(6);
    clearTrace();
    Vec2 b = at(home->homeBtn);
    tap(b.x, b.y);
    seconds(4);
    auto r = runs();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NE(r[0].find("MainMenu"), std::string::npos);
    EXPECT_TRUE(traceWith({"\"file\":\"levelUpMenu.csb\""}).empty());
}
