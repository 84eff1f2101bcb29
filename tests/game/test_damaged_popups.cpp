// The level-complete popup built from a damaged "levelUpMenu.csb", over a finished mini-game and at
// the end of the home story: a popup that lacks one of its buttons builds with the others (a warning
// names the missing one), and a popup that cannot be built leaves the screen its own home and next.
// Either way a finished level has a way on. The damaged layout lies in a folder searched first.
#include "GameHarness.h"
#include "LayoutJson.h"

#include "app/SearchPaths.h"
#include "minigames/GamePlaySceneFaceSpa.h"
#include "popups/LevelUp.h"
#include "story/GamePlaySceneHome.h"

#include <engine/scene/Sprite.h>

using namespace engine;
namespace fs = std::filesystem;

namespace {

constexpr const char* kPopupLayout = "levelUpMenu.csb";

struct DamagedPopupTest : harness::GameWorld {
    /// Puts `bytes` in place of the popup's layout, in a folder searched before the game's own.
    void damagePopup(const std::string& bytes) {
        fs::path overlay = dir_ / "damaged";
        fs::create_directories(overlay);
        testfiles::writeAll(overlay / kPopupLayout, bytes);
        auto* files = FileUtils::getInstance();
        files->clearSearchPaths();
        files->addSearchPath(overlay.string());
        for (const char* p : kAssetSearchPaths) files->addSearchPath(p);
    }
    /// The popup's layout with its children "bg/<child>" renamed, so that the popup finds none of them.
    static std::string withoutButtons(std::initializer_list<std::string> children) {
        std::string json =
            testfiles::readAll(fs::path(TUFTWICK_SOURCE_DIR) / "assets-src/layouts/misc/levelUpMenu.json");
        for (const std::string& child : children) {
            std::string name = "\"name\": \"" + child + "\"";
            std::size_t at = json.find(name);
            EXPECT_NE(at, std::string::npos) << child;
            if (at != std::string::npos) json.replace(at, name.size(), "\"name\": \"lost_" + child + "\"");
        }
        return testfiles::compileLayout(json);
    }
    std::vector<std::string> runs() { return traceWith({"\"ev\":\"scene\"", "\"phase\":\"run\""}); }
    int warningsNaming(const std::string& text) { return int(traceWith({"\"ev\":\"log\"", text}).size()); }

    /// A face spa whose finish sequence has run to the popup (when there is one).
    GamePlaySceneFaceSpa* finishedFaceSpa() {
        run(GamePlaySceneFaceSpa::createScene());
        auto* spa = layerOf<GamePlaySceneFaceSpa>(scene());
        if (!spa) return nullptr;
        seconds(2);
        spa->finishSequence();
        seconds(3);
        return spa;
    }
    /// The home story run to its end (popup or not).
    GamePlaySceneHome* endedHomeStory() {
        run(GamePlaySceneHome::createScene());
        auto* story = layerOf<GamePlaySceneHome>(scene());
        if (!story) return nullptr;
        seconds(9.5);
        return story;
    }
    /// Taps `p` and expects exactly one scene change, to `screen`.
    void expectTapLeadsTo(Vec2 p, const std::string& screen) {
        clearTrace();
        tap(p.x, p.y);
        seconds(0.2);
        auto r = runs();
        ASSERT_EQ(r.size(), 1u) << "a tap at " << p.x << "," << p.y << " should lead to " << screen;
        EXPECT_NE(r[0].find("\"" + screen + "\""), std::string::npos) << r[0];
    }
};

}  // namespace

TEST_F(DamagedPopupTest, APopupWithoutOneButtonBuildsWithTheOthersAndNamesTheMissingOne) {
    struct Case {
        const char* missing;
        const char* tapped;  // a button the popup still has
        const char* leadsTo;
    };
    const Case cases[] = {
        {"next", "home", "GamePlaySceneSelection"},
        {"home", "next", "GamePlaySceneBeardSpa"},
        {"refresh", "next", "GamePlaySceneBeardSpa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("without ") + c.missing);
        damagePopup(withoutButtons({c.missing}));
        GamePlaySceneFaceSpa* spa = finishedFaceSpa();
        ASSERT_NE(spa, nullptr);
        LevelUp* popup = spa->levelPopup;
        ASSERT_NE(popup, nullptr) << "the popup is built with the buttons it has";
        EXPECT_TRUE(popup->isReady);
        EXPECT_EQ(warningsNaming(std::string("bg/") + c.missing), 1);
        EXPECT_EQ(spa->homeBtn->getScale(), 0) << "the popup leads on: the screen's own buttons go";
        Node* button = std::string(c.tapped) == "home" ? popup->homeButton : popup->nextButton;
        ASSERT_NE(button, nullptr);
        expectTapLeadsTo(at(button), c.leadsTo);
        Director::reset();
        SetUp();
    }
}

TEST_F(DamagedPopupTest, TheHomeStoryEndsInAPopupWithoutNextAndItsHomeLeadsOn) {
    damagePopup(withoutButtons({"next"}));
    GamePlaySceneHome* story = endedHomeStory();
    ASSERT_NE(story, nullptr);
    ASSERT_NE(story->levelPopup, nullptr);
    ASSERT_TRUE(story->levelPopup->isReady);
    EXPECT_EQ(story->levelPopup->nextButton, nullptr);
    EXPECT_EQ(story->homeBtn->getScale(), 0);
    expectTapLeadsTo(at(story->levelPopup->homeButton), "GamePlaySceneSelection");
}

// A popup whose layout does not load at all, or that has none of its three buttons (it would be a
// dead end, so it is not built): the finished screen keeps its own home (and the mini-game its
// next), and they lead on.
TEST_F(DamagedPopupTest, WithoutAPopupTheScreenKeepsItsOwnWayOn) {
    damagePopup(withoutButtons({"home", "next", "refresh"}));
    {
        GamePlaySceneFaceSpa* spa = finishedFaceSpa();
        ASSERT_NE(spa, nullptr);
        EXPECT_EQ(spa->levelPopup, nullptr);
        EXPECT_EQ(spa->homeBtn->getScale(), 1);
        expectTapLeadsTo(at(spa->homeBtn), "GamePlaySceneSelection");
    }
    Director::reset();
    SetUp();
    damagePopup("this is not a layout");
    {
        GamePlaySceneFaceSpa* spa = finishedFaceSpa();
        ASSERT_NE(spa, nullptr);
        EXPECT_EQ(spa->levelPopup, nullptr);
        EXPECT_GE(warningsNaming(kPopupLayout), 1);
        EXPECT_EQ(spa->homeBtn->getScale(), 1);
        EXPECT_EQ(spa->nextBtn->getScale(), 1);
        expectTapLeadsTo(at(spa->nextBtn), "GamePlaySceneBeardSpa");
    }
    Director::reset();
    SetUp();
    damagePopup("this is not a layout");
    GamePlaySceneHome* story = endedHomeStory();
    ASSERT_NE(story, nullptr);
    EXPECT_EQ(story->levelPopup, nullptr);
    EXPECT_EQ(story->homeBtn->getScale(), 1);
    expectTapLeadsTo(at(story->homeBtn), "MainMenu");
}
