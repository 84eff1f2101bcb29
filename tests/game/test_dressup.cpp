// The dress-up played in this process through real touches on the real layout, with a real
// offscreen renderer so that the photo is a real capture: the shelf's pages and families, dressing
// the four parts, touches that are not claimed, the next button hidden under the open shelf, the
// photo file (a PNG of the frame drawn, replaced by a second photo) and a capture that fails.
#include "GameHarness.h"

#include "common/SettingsKeys.h"
#include "menus/GamePlaySceneSelection.h"
#include "minigames/GamePlaySceneDressUp.h"

#include <engine/backend/sdl/Renderer.h>
#include <engine/events/InputRouter.h>
#include <engine/fx/ParticleSystem.h>
#include <engine/platform/Capture.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/Texture.h>

#include <set>

#include <sys/stat.h>
#include <unistd.h>

using namespace engine;
namespace fs = std::filesystem;

namespace {

using DressUp = GamePlaySceneDressUp;
constexpr int kDress = 0, kGlasses = 1, kBeard = 2, kCap = 3;

struct DressUpTest : harness::GameWorld {
    Renderer renderer;
    DressUp* game = nullptr;

    void SetUp() override {
        harness::GameWorld::SetUp();
        RendererOptions o;
        o.headless = true;
        std::string err;
        ASSERT_TRUE(renderer.open(o, &err)) << err;
        game = runScreen<DressUp>();
        ASSERT_NE(game, nullptr);
        drawn(72);  // the guest is in, the shelf has slid in and the ad overlay is gone
    }
    void TearDown() override {
        harness::GameWorld::TearDown();
        renderer.close();
    }

    /// n frames, each one rendered (a capture is written by the frame rendered after its request),
    /// finishing the captures before each frame's input as the run loop does.
    void drawn(int n) {
        for (int i = 0; i < n; ++i) {
            renderer.finishCaptures();
            Director::getInstance()->mainLoop();
            renderer.renderFrame(&Director::getInstance()->getDrawList());
        }
    }
    int count(std::initializer_list<std::string> parts) { return int(traceWith(parts).size()); }
    int anims(const std::string& name) { return count({"\"file\":\"dressUp.csb\"", "\"anim\":\"" + name + "\""}); }
    int sparkles() { return count({"\"file\":\"particles/tinyExp.plist\"", "\"op\":\"reset\""}); }
    Node* grid() { return node("grid"); }
    /// The shelf's slot s ("gBtn_0".."gBtn_3").
    Node* slot(int s) { return node("grid/gBtn_" + std::to_string(s)); }
    /// Item n of family f on the shelf: the sprite under "grid" showing "dressup/<family>/btn_<n>.png".
    Sprite* item(int f, int n) {
        static const char* const kFamily[] = {"dress", "glasses", "beard", "cap"};
        return spriteShowing(grid(), std::string("dressup/") + kFamily[f] + "/btn_" + std::to_string(n) + ".png");
    }
    /// The guest's part that family f dresses.
    Sprite* part(int f) {
        static const char* const kPart[] = {"man/center/dress", "man/center/head/glasses", "man/center/head/beard",
                                            "man/center/head/cap"};
        return sprite(kPart[f]);
    }
    /// The photo showing or flying (the sprite of the photo's file); null when none.
    Sprite* photo() { return spriteShowing(game, DressUp::kPhotoFile); }
    /// The items the shelf shows, as family * 12 + item.
    std::vector<int> shown() {
        std::vector<int> out;
        for (int f = 0; f < DressUp::kFamilies; ++f)
            for (int n = 0; n < DressUp::kItems; ++n)
                if (item(f, n)->isVisible()) out.push_back(f * DressUp::kItems + n);
        return out;
    }
    /// The page the shelf shows (its first item's), -1 when it shows none.
    int page() {
        std::vector<int> s = shown();
        return s.empty() ? -1 : s.front() % DressUp::kItems / DressUp::kSlots;
    }
    std::string photoPath() { return FileUtils::getInstance()->getWritablePath() + DressUp::kPhotoFile; }
    /// Taps the camera and draws until the capture has answered; `drawnFrame` (if any) gets the
    /// frame the photo was made of, read back from the renderer.
    void takePhoto(const std::string& drawnFrame = "") {
        Vec2 c = at(game->captureBtn);
        ASSERT_TRUE(down(c.x, c.y));
        EXPECT_FALSE(game->isSceneTouchEnable()) << "the gate is closed until the capture answers";
        EXPECT_TRUE(game->photoFrame->isVisible());
        for (Node* n : {(Node*)game->homeBtn, (Node*)game->nextBtn, (Node*)game->captureBtn, grid(), game->toolBtn[0],
                        (Node*)particles("particles/explosion.plist")})
            EXPECT_FALSE(n->isVisible()) << "not in the picture: " << n->getName();
        drawn(1);  // the frame the photo is made of
        if (!drawnFrame.empty()) {
            ASSERT_TRUE(captureFrameTo(drawnFrame));
        }
        up(c.x, c.y);
        drawn(1);  // the answer comes at the start of the next frame
    }
};

Image load(const std::string& path) {
    Image img;
    EXPECT_TRUE(loadPng(path, img)) << path;
    return img;
}

}  // namespace

TEST_F(DressUpTest, EntryBuildsTheShelfAndTheWaitingLoop) {
    EXPECT_EQ(count({"\"ev\":\"host\"", "\"method\":\"hideAd\"", "\"arg\":1"}), 1);
    EXPECT_EQ(node("handPointer"), nullptr);  // no pointing hand in this layout
    EXPECT_EQ(game->workZone, nullptr);
    EXPECT_EQ(game->captureBtn->getPosition(), Vec2(420, 790));
    EXPECT_EQ(game->captureBtn->getParent(), game);
    const float scale[] = {0.1f, 0.3f, 0.3f, 0.2f};
    for (int f = 0; f < DressUp::kFamilies; ++f)
        for (int n = 0; n < DressUp::kItems; ++n) {
            Sprite* shelved = item(f, n);
            ASSERT_NE(shelved, nullptr) << f << "/" << n;
            EXPECT_EQ(shelved->getParent(), grid()) << f << "/" << n;
            EXPECT_EQ(shelved->getPosition(), slot(n % 4)->getPosition()) << f << "/" << n;
            EXPECT_FLOAT_EQ(shelved->getScaleX(), scale[f]) << f;
            EXPECT_FALSE(shelved->isVisible()) << f << "/" << n;
            EXPECT_NE(shelved->getTexture(), nullptr) << f << "/" << n;
        }
    EXPECT_TRUE(shown().empty());
    EXPECT_TRUE(part(kDress)->isVisible());
    for (int f : {kGlasses, kBeard, kCap}) EXPECT_FALSE(part(f)->isVisible()) << f;
    EXPECT_EQ(effects("sounds/start_7.mp3"), 1);
    EXPECT_EQ(anims("inComing"), 1);
    // "waiting" (on the second timeline) and the guest's looped "excite" every 3.833 s
    EXPECT_EQ(anims("waiting"), 1);
    EXPECT_EQ(count({"\"anim\":\"excite\"", "\"loop\":true"}), 1);
    drawn(115);
    EXPECT_EQ(anims("waiting"), 2);
    EXPECT_EQ(count({"\"anim\":\"excite\"", "\"loop\":true"}), 2);
    // the shelf stays where the shelf animations leave it while "waiting" plays
    EXPECT_EQ(grid()->getPosition(), Vec2(562, 440));
    EXPECT_FLOAT_EQ(grid()->getScaleX(), 1.0f);
}

TEST_F(DressUpTest, PagesGoRoundAndAFamilyOpensOnThePageLastShown) {
    struct Step {
        const char* single;  // an arrow's path, or null for a family button
        int family;          // the family button tapped (when single is null)
        int page;            // the page shown after the tap
        int firstShown;      // family * 12 + the first item shown
    };
    const Step steps[] = {
        {nullptr, kBeard, 0, kBeard * 12 + 0}, {"grid/down", 0, 2, kBeard * 12 + 8},
        {nullptr, kCap, 2, kCap * 12 + 8},     {"grid/up", 0, 0, kCap * 12 + 0},
        {"grid/up", 0, 1, kCap * 12 + 4},      {nullptr, kDress, 1, kDress * 12 + 4},
    };
    for (const Step& s : steps) {
        Node* button = s.single ? node(s.single) : game->toolBtn[s.family];
        std::string log = "\"text\":\"inView = " + std::to_string(s.page) + "\"";
        int logsBefore = count({log});
        EXPECT_FALSE(tapAt(button)) << "a family button or arrow is not claimed";
        EXPECT_EQ(page(), s.page);
        std::vector<int> want = {s.firstShown, s.firstShown + 1, s.firstShown + 2, s.firstShown + 3};
        EXPECT_EQ(shown(), want) << "page " << s.page;
        EXPECT_FLOAT_EQ(game->nextBtn->getScaleX(), 0.0f);
        EXPECT_EQ(count({log}), logsBefore + (s.single ? 1 : 0)) << "page " << s.page;
    }
    EXPECT_EQ(anims("gridIn"), 3);
    EXPECT_EQ(effects("whoosh.mp3"), 3);
    EXPECT_EQ(sparkles(), 0) << "no sparkle on the family buttons and the arrows";
}

TEST_F(DressUpTest, ASlotPutsOnTheItemItShowsAndClosesTheShelf) {
    struct Case {
        int family, page, slot;
    };
    const Case cases[] = {{kDress, 0, 3}, {kGlasses, 2, 1}, {kBeard, 1, 0}, {kCap, 2, 3}};
    for (const Case& c : cases) {
        tapAt(game->toolBtn[c.family]);
        while (page() != c.page) tapAt(node("grid/up"));
        clearTrace();
        EXPECT_TRUE(tapAt(slot(c.slot))) << "a slot is claimed";
        Sprite* chosen = item(c.family, c.page * 4 + c.slot);
        Sprite* dressed = part(c.family);
        EXPECT_EQ(dressed->getTexture(), chosen->getTexture()) << c.family;
        EXPECT_TRUE(dressed->isVisible()) << c.family;
        EXPECT_TRUE(shown().empty());
        EXPECT_FLOAT_EQ(game->nextBtn->getScaleX(), 1.0f);
        for (const char* sound : {"itemS.mp3", "whooshOut.mp3"}) EXPECT_EQ(effects(sound), 1) << sound;
        EXPECT_EQ(count({"\"file\":\"sounds/sparkle_"}), 1);
        EXPECT_EQ(count({"\"file\":\"sounds/mu_"}), 1);
        EXPECT_EQ(anims("gridOut"), 1);
        EXPECT_EQ(sparkles(), 1);
    }
}

// Before any family is chosen the shelf's slots are empty; a second finger on a slot just after
// the first dressed the guest finds it empty too.
TEST_F(DressUpTest, ASlotWhoseItemIsHiddenChangesNothingButStillClosesTheShelf) {
    std::array<Texture2D*, 4> before{};
    for (int f = 0; f < 4; ++f) before[f] = part(f)->getTexture();
    EXPECT_TRUE(tapAt(slot(2)));
    for (int f = 0; f < 4; ++f) EXPECT_EQ(part(f)->getTexture(), before[f]) << f;
    EXPECT_FALSE(part(kGlasses)->isVisible());
    EXPECT_EQ(effects("itemS.mp3"), 1);
    EXPECT_EQ(count({"\"file\":\"sounds/sparkle_"}), 1);
    EXPECT_EQ(effects("whooshOut.mp3"), 1);
    EXPECT_EQ(anims("gridOut"), 1);
    EXPECT_EQ(sparkles(), 1);

    tapAt(game->toolBtn[kGlasses]);
    Vec2 a = at(slot(0)), b = at(slot(1));
    EXPECT_TRUE(InputRouter::touchAtDesign(TouchPhase::Began, 0, a));
    EXPECT_TRUE(InputRouter::touchAtDesign(TouchPhase::Began, 1, b));
    EXPECT_EQ(part(kGlasses)->getTexture(), item(kGlasses, 0)->getTexture());
    EXPECT_EQ(effects("itemS.mp3"), 3);
    EXPECT_EQ(anims("gridOut"), 3);
}

TEST_F(DressUpTest, TheNextButtonCannotBeHitWhileTheShelfIsOpen) {
    tapAt(game->toolBtn[kCap]);
    Vec2 next = game->nextBtn->getPosition();
    tap(next.x, next.y);
    drawn(20);
    EXPECT_EQ(scene()->getScreenName(), "GamePlaySceneDressUp");
    EXPECT_EQ(effects("sounds/selection.mp3"), 0);
    tapAt(slot(0));
    tap(next.x, next.y);
    drawn(20);
    EXPECT_EQ(count({"\"ev\":\"scene\"", "\"name\":\"GamePlaySceneHome\"", "\"phase\":\"enter\""}), 1);
}

TEST_F(DressUpTest, ThePhotoIsAPngOfTheFrameDrawnAndASecondPhotoReplacesIt) {
    std::string drawnPath = (dir_ / "drawn.png").string();
    takePhoto(drawnPath);
    ASSERT_TRUE(fs::exists(photoPath()));
    EXPECT_EQ(count({"\"ev\":\"file\"", "\"op\":\"write\"", "\"path\":\"GalleryImageName.png\""}), 1);
    EXPECT_EQ(effects("sounds/camera.mp3"), 1);
    EXPECT_EQ(effects("sounds/completion.mp3"), 1);
    Image first = load(photoPath()), frame = load(drawnPath);
    ASSERT_EQ(first.width, 640);
    ASSERT_EQ(first.height, 960);
    EXPECT_TRUE(first.rgba == frame.rgba) << "the photo is the frame drawn";
    auto pixel = [](const Image& img, int x, int y) { return img.at(x, 959 - y); };  // design y up
    auto same = [](Image::Pixel a, Image::Pixel b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    Image::Pixel border = pixel(first, 20, 300);
    EXPECT_TRUE(border.r > 200 && border.g < 200) << "the pink photo frame";
    std::set<uint32_t> colours;
    for (int y = 0; y < 960; y += 16)
        for (int x = 0; x < 640; x += 16) {
            Image::Pixel q = first.at(x, y);
            colours.insert(uint32_t(q.r) << 16 | uint32_t(q.g) << 8 | q.b);
        }
    EXPECT_GT(colours.size(), 50u) << "not a blank picture";
    for (const auto& e : fs::directory_iterator(FileUtils::getInstance()->getWritablePath()))
        EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();

    // After the capture: the controls are back and the photo shows at half the screen.
    EXPECT_TRUE(game->isSceneTouchEnable());
    EXPECT_FALSE(game->photoFrame->isVisible());
    for (Node* n : {(Node*)game->homeBtn, (Node*)game->nextBtn, (Node*)game->captureBtn, grid(), game->toolBtn[0],
                    game->toolBtn[3]})
        EXPECT_TRUE(n->isVisible());
    ASSERT_NE(photo(), nullptr);
    Sprite* firstPhoto = photo();
    EXPECT_FLOAT_EQ(firstPhoto->getScaleX(), 0.5f);
    EXPECT_FLOAT_EQ(firstPhoto->getScaleY(), 0.5f);
    EXPECT_EQ(firstPhoto->getPosition(), Vec2(320, 480));
    drawn(60);  // a second later, then half a second of flight: off to (480, -130)
    EXPECT_EQ(firstPhoto->getPosition(), Vec2(480, -130));
    drawn(3);
    EXPECT_NEAR(firstPhoto->getScaleX(), 0.15f, 1e-4);
    // A fifth of a second later it has gone, and its texture with it (the cache reads the file again).
    std::size_t uploaded = Renderer::textureBytes();
    drawn(4);
    EXPECT_EQ(photo(), nullptr);
    for (Node* child : game->getChildren()) EXPECT_NE(child, firstPhoto);
    EXPECT_EQ(Renderer::textureBytes(), uploaded - 640u * 960u * 4u) << "the photo's pixels are freed";

    // A second photo of a new dress: the file is replaced and the new picture shows it.
    tapAt(game->toolBtn[kDress]);
    tapAt(slot(0));
    drawn(20);
    takePhoto();
    Image second = load(photoPath());
    EXPECT_FALSE(same(pixel(first, 305, 200), pixel(second, 305, 200))) << "the new dress is in the new photo";
    // (The first photo and its texture are gone: the new sprite reads the new file.)
    ASSERT_NE(photo(), nullptr);
    EXPECT_FLOAT_EQ(photo()->getScaleX(), 0.5f);
    EXPECT_EQ(count({"\"ev\":\"file\"", "\"op\":\"write\""}), 2);
}

TEST_F(DressUpTest, AFailedCaptureBringsBackEveryControlButNoPhoto) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> spoil;
    };
    std::vector<Case> cases = {
        {"the data directory is gone", [](const fs::path& d) { fs::remove_all(d); }},
        {"a file stands in its place",
         [](const fs::path& d) {
             fs::remove_all(d);
             std::ofstream(d) << "not a directory";
         }},
    };
    // Permission bits do not stop root, so the read-only case only means something for others.
    if (::geteuid() != 0) cases.push_back({"it is read-only", [](const fs::path& d) { ::chmod(d.c_str(), 0500); }});
    int n = 0;
    for (const Case& c : cases) {
        fs::path data = dir_ / ("photos-" + std::to_string(n++));
        fs::create_directories(data);
        FileUtils::getInstance()->setWritablePath(data.string());
        c.spoil(data);
        clearTrace();
        takePhoto();
        ::chmod(data.c_str(), 0700);
        EXPECT_FALSE(fs::exists(data / DressUp::kPhotoFile)) << c.what;
        EXPECT_EQ(count({"\"ev\":\"file\""}), 0) << c.what;
        EXPECT_TRUE(game->isSceneTouchEnable()) << c.what;
        EXPECT_FALSE(game->photoFrame->isVisible()) << c.what;
        EXPECT_TRUE(grid()->isVisible()) << c.what;
        for (Node* b : game->toolBtn) EXPECT_TRUE(b->isVisible()) << c.what;
        // A way on: home, next and the camera are back, and the failure is named.
        EXPECT_TRUE(game->homeBtn->isVisible()) << c.what;
        EXPECT_TRUE(game->nextBtn->isVisible()) << c.what;
        EXPECT_TRUE(game->captureBtn->isVisible()) << c.what;
        EXPECT_EQ(count({"\"ev\":\"log\"", "no photo was taken"}), 1) << c.what;
        EXPECT_EQ(photo(), nullptr) << c.what;
    }
    // The back key still opens the exit popup, and closes it again.
    InputRouter::keyReleased("back");
    drawn(2);
    EXPECT_TRUE(store()->getBool(keys::exitVisible, false));
    EXPECT_FALSE(game->isSceneTouchEnable()) << "the exit popup holds the gate while it is open";
    InputRouter::keyReleased("back");
    drawn(50);
    // With a folder that takes it, the child tries again and gets the photo; then home leads on.
    fs::path data = dir_ / "photos-ok";
    fs::create_directories(data);
    FileUtils::getInstance()->setWritablePath(data.string());
    takePhoto();
    EXPECT_TRUE(fs::exists(data / DressUp::kPhotoFile));
    EXPECT_NE(photo(), nullptr);
    clearTrace();
    tapAt(game->homeBtn);
    EXPECT_EQ(count({"\"ev\":\"scene\"", "\"name\":\"GamePlaySceneSelection\"", "\"phase\":\"run\""}), 1);
}

// The camera and the home button overlap by a few units: a touch on both leaves by home and does
// nothing else (no photo), and the level map that follows answers its buttons.
TEST_F(DressUpTest, ATouchOnTheCameraAndHomeLeavesAndTheMapThatFollowsAnswers) {
    Rect home = game->homeBtn->getBoundingBox(), camera = game->captureBtn->getBoundingBox();
    float x = (home.getMinX() + camera.getMaxX()) / 2;
    ASSERT_LT(home.getMinX(), camera.getMaxX());
    ASSERT_TRUE(camera.containsPoint({x, 790}));
    down(x, 790);
    EXPECT_FALSE(game->photoFrame->isVisible());
    drawn(1);
    up(x, 790);
    drawn(1);
    EXPECT_EQ(effects("sounds/camera.mp3"), 0);
    EXPECT_EQ(count({"\"ev\":\"file\""}), 0) << "no photo";
    drawn(20);
    EXPECT_EQ(count({"\"ev\":\"scene\"", "\"name\":\"GamePlaySceneSelection\"", "\"phase\":\"enter\""}), 1);
    drawn(95);  // the fade, then the map's buttons wake 2.66 s after it
    EXPECT_TRUE(store()->getBool(keys::touchState, false)) << "the map is not left deaf";
    auto* map = dynamic_cast<GamePlaySceneSelection*>(scene()->getChildren()[0]);
    ASSERT_NE(map, nullptr);
    tapAt(node("selection")->findByPath("bg/button_0"));
    EXPECT_TRUE(map->isLeaving());
}

// The back key between the camera and the capture's answer: the exit popup is open when the photo
// comes, and the gate stays closed under it until the popup is closed.
TEST_F(DressUpTest, TheBackKeyDuringThePhotoKeepsTheGameUnderThePopupStill) {
    Vec2 c = at(game->captureBtn);
    ASSERT_TRUE(down(c.x, c.y));
    InputRouter::keyReleased("back");
    up(c.x, c.y);
    drawn(2);
    ASSERT_NE(photo(), nullptr) << "the photo is taken all the same";
    EXPECT_TRUE(store()->getBool(keys::exitVisible, false));
    EXPECT_FALSE(game->isSceneTouchEnable());
    Vec2 b = at(game->toolBtn[kCap]);
    EXPECT_FALSE(down(b.x, b.y));
    up(b.x, b.y);
    EXPECT_EQ(anims("gridIn"), 0) << "the shelf does not open under the popup";
    InputRouter::keyReleased("back");  // closes the popup; it opens the gate again later
    drawn(60);
    EXPECT_TRUE(game->isSceneTouchEnable());
    tapAt(game->toolBtn[kCap]);
    EXPECT_EQ(anims("gridIn"), 1);
}
