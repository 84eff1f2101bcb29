// Real offscreen rendering (SDL_VIDEODRIVER=offscreen): PNG fixtures written at test time, frames
// drawn by the renderer, read back from captured PNGs or from the window.
#include <engine/backend/sdl/Renderer.h>
#include <engine/base/GameInfo.h>
#include <engine/base/Trace.h>
#include <engine/platform/Capture.h>
#include <engine/platform/FileUtils.h>
#include <engine/scene/Director.h>
#include <engine/scene/GLView.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Scheduler.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/Texture.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Channels are int, not bytes, so that near() can subtract two of them and get a negative
// difference instead of a wrapped one.
struct Rgb {
    int r, g, b;
};
std::ostream& operator<<(std::ostream& o, Rgb c) { return o << "(" << c.r << "," << c.g << "," << c.b << ")"; }

constexpr Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

::testing::AssertionResult near(Image::Pixel p, Rgb want, int tolerance = 2) {
    // Alpha is left out of the comparison: a test that cares about it checks the pixel's `a`
    // itself. The tolerance holds for each channel alone, so with 2 a got of (2,253,0) still
    // passes for green.
    Rgb got{p.r, p.g, p.b};
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << " want " << want;
}

struct RenderTest : ::testing::Test {
    fs::path dir;
    Renderer renderer;

    void SetUp() override {
        // The process id keeps parallel test processes apart, the counter keeps the tests within
        // one process apart; together no two live tests share a directory.
        static int counter = 0;
        dir = fs::temp_directory_path() /
              ("tuftwick_render_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
        fs::create_directories(dir);
        FileUtils::getInstance()->setAssetRoot(dir.string());
        FileUtils::getInstance()->clearSearchPaths();
        FileUtils::getInstance()->setWritablePath((dir / "data").string());
        // A fatal failure in here also fails SetUp, and googletest then skips the test body.
        // Called from within a test body, the same failure leaves only openAt().
        openAt(640, 960);
    }
    void TearDown() override {
        Director::reset();
        renderer.close();
        // The trace file lies in `dir`, so it is closed before the directory goes. This also
        // covers a test that an ASSERT ended before its own Trace::close().
        Trace::close();
        // The error_code overload reports a failed removal here instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    void openAt(int w, int h) {
        // A second open is refused while a renderer is open, so the current one goes first. That
        // lets a test call this helper midway, to change the window size or to drop what the
        // renderer remembers.
        renderer.close();
        RendererOptions o;
        o.headless = true;
        o.windowWidth = w;
        o.windowHeight = h;
        std::string err;
        ASSERT_TRUE(renderer.open(o, &err)) << err;
    }

    /// A w x h image file of one colour (or, with `right`, the right half in another colour; with
    /// `bottom`, the bottom half).
    void writePng(const std::string& name, int w, int h, Image::Pixel fill, const Image::Pixel* right = nullptr,
                  const Image::Pixel* bottom = nullptr) {
        Image img;
        img.width = w;
        img.height = h;
        // Four bytes per texel, rows from the top down: texel (x, y) starts at (y * w + x) * 4.
        img.rgba.resize(std::size_t(w * h * 4));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Image::Pixel p = fill;
                // The halves split at w / 2 and h / 2, rounded down: a width of 5 gives 2 columns
                // of `fill` and 3 of `right`. With both colours given, `bottom` is applied last
                // and wins in the lower right quarter.
                if (right && x >= w / 2) p = *right;
                if (bottom && y >= h / 2) p = *bottom;
                uint8_t* d = &img.rgba[std::size_t((y * w + x) * 4)];
                d[0] = p.r, d[1] = p.g, d[2] = p.b, d[3] = p.a;
            }
        std::string err;
        // ASSERT returns from this helper only; the calling test goes on, already marked as
        // failed.
        ASSERT_TRUE(savePng(img, (dir / name).string(), &err)) << err;
    }

    /// `name` rewritten by the asset build's png32 (8-bit RGBA and the opacity chunk) as `out`.
    void throughAssetBuild(const std::string& name, const std::string& out, const std::string& options = "") {
        std::string cmd =
            std::string(TUFTWICK_PNG32) + " " + (dir / name).string() + " " + (dir / out).string() + " " + options;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    /// A w x h image of pseudo-random texels (every alpha `alpha`): any filtering shows.
    void writeNoise(const std::string& name, int w, int h, uint8_t alpha) {
        Image img;
        img.width = w;
        img.height = h;
        img.rgba.resize(std::size_t(w * h * 4));
        // The start value is fixed, so two calls with the same size give the same colours and a
        // failure can be repeated. It must not be 0: the xor-shift steps below would then yield 0
        // for ever.
        uint32_t x = 2463534242u;
        for (std::size_t i = 0; i < img.rgba.size(); ++i) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            // Every fourth byte is the alpha and gets the fixed value. The generator steps for it
            // too, so the colours do not depend on `alpha`.
            img.rgba[i] = i % 4 == 3 ? alpha : uint8_t(x);
        }
        std::string err;
        ASSERT_TRUE(savePng(img, (dir / name).string(), &err)) << err;
    }

    // `pos` is the sprite's centre in design points. The pointer is handed back so that a test can
    // go on changing the sprite between frames; it is not used after Director::reset().
    Sprite* addSprite(Scene* scene, const std::string& file, Vec2 pos) {
        Sprite* s = Sprite::create(file);
        s->setPosition(pos);
        scene->addChild(s);
        return s;
    }

    /// Runs `scene` for one frame and renders it.
    void renderScene(Scene* scene) {
        Director* d = Director::getInstance();
        // A scene that is already running is kept, so a test can move a sprite and call this again
        // for the next frame.
        if (d->getRunningScene() != scene) d->runWithScene(scene);
        // The loop runs before the draw list is fetched, so that changes made to the nodes since
        // the last frame are in the list that gets rendered.
        d->mainLoop();
        renderer.renderFrame(&d->getDrawList());
    }

    /// The rendered design frame through a captured PNG (the QA `capture` path).
    Image capture() {
        // Each capture overwrites the same file. That is fine because the pixels are loaded into
        // `img` before returning, so images from earlier captures stay valid.
        std::string path = (dir / "frame.png").string();
        // EXPECT, not ASSERT: a fatal assertion needs a void function, and this one returns the
        // image.
        EXPECT_TRUE(captureFrameTo(path));
        Image img;
        std::string err;
        EXPECT_TRUE(loadPng(path, img, &err)) << err;
        return img;
    }

    /// The pixel at a design point (origin bottom-left).
    static Image::Pixel atDesign(const Image& img, float x, float y) { return img.at(int(x), img.height - 1 - int(y)); }

    // A file that cannot be opened gives an empty list, as the first getline fails. Callers must
    // close the trace first, so that its last lines are in the file.
    std::vector<std::string> traceLines(const std::string& path) {
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
};

constexpr Image::Pixel kPxRed{255, 0, 0, 255}, kPxGreen{0, 255, 0, 255}, kPxBlue{0, 0, 255, 255},
    kPxWhite{255, 255, 255, 255};

}  // namespace

TEST_F(RenderTest, SpriteLandsWhereItsBoundingBoxSays) {
    writePng("red.png", 100, 50, kPxRed);
    Scene* scene = Scene::create();
    addSprite(scene, "red.png", {200, 300});  // covers x 150..250, y 275..325
    renderScene(scene);
    Image img = capture();
    ASSERT_EQ(img.width, 640);
    ASSERT_EQ(img.height, 960);
    // The probes lie one or two pixels inside the edges and three outside, so a misplacement of a
    // few pixels shows while the exact treatment of the edge pixels does not matter. The point at
    // (5, 5) shows that the untouched background is black.
    struct Case {
        float x, y;
        Rgb want;
    } cases[] = {
        {200, 300, kRed},   {151, 276, kRed},   {248, 323, kRed},   {151, 323, kRed}, {147, 300, kBlack},
        {253, 300, kBlack}, {200, 272, kBlack}, {200, 328, kBlack}, {5, 5, kBlack},
    };
    // Design y runs up and image rows run down, so atDesign() mirrors y: the point (151, 276) is
    // read from row 960 - 1 - 276 = 683.
    for (const Case& c : cases) EXPECT_TRUE(near(atDesign(img, c.x, c.y), c.want)) << "at " << c.x << "," << c.y;
    // near() ignores alpha, so the opaque result is checked on its own.
    EXPECT_EQ(atDesign(img, 200, 300).a, 255);
}

TEST_F(RenderTest, CapturedPngIsEightBitRgba) {
    writePng("red.png", 10, 10, kPxRed);
    Scene* scene = Scene::create();
    addSprite(scene, "red.png", {20, 20});
    renderScene(scene);
    std::string path = (dir / "shot.png").string();
    ASSERT_TRUE(captureFrameTo(path));
    std::ifstream in(path, std::ios::binary);
    // 26 bytes reach just past the two fields wanted: 8 of signature, 4 of chunk length, 4 of
    // chunk type (offset 12), then width and height at 16 and 20, bit depth at 24 and colour type
    // at 25.
    char h[26] = {};
    in.read(h, sizeof h);
    // Reading exactly 26 bytes leaves the stream good; a shorter file sets the fail bit and stops
    // the test before stale zeros are compared.
    ASSERT_TRUE(in.good());
    EXPECT_EQ(std::string(h + 12, 4), "IHDR");
    // Plain char may be signed, so the byte goes through unsigned char before it is widened to
    // int.
    EXPECT_EQ(int(static_cast<unsigned char>(h[24])), 8) << "bit depth";
    EXPECT_EQ(int(static_cast<unsigned char>(h[25])), 6) << "colour type (RGBA)";
}

TEST_F(RenderTest, GlobalZDecidesWhatIsOnTop) {
    writePng("red.png", 100, 100, kPxRed);
    writePng("blue.png", 100, 100, kPxBlue);
    struct Case {
        float firstZ, secondZ;  // first added is red, second blue
        Rgb wantOverlap;
    } cases[] = {
        {0, 0, kBlue},  // same global z: order of adding
        {1, 0, kRed},   // added first but higher global z
        {0, -1, kRed},
        {-2, -1, kBlue},
    };
    // Red covers 250..350 on both axes and blue 300..400, so they share 300..350. The point 325
    // lies in the shared square, 270 in red only and 390 in blue only; the last two prove that
    // both sprites were drawn at all.
    for (const Case& c : cases) {
        Scene* scene = Scene::create();
        addSprite(scene, "red.png", {300, 300})->setGlobalZOrder(c.firstZ);
        addSprite(scene, "blue.png", {350, 350})->setGlobalZOrder(c.secondZ);
        renderScene(scene);
        Image img = capture();
        std::string label = "z " + std::to_string(c.firstZ) + " / " + std::to_string(c.secondZ);
        EXPECT_TRUE(near(atDesign(img, 325, 325), c.wantOverlap)) << label;
        EXPECT_TRUE(near(atDesign(img, 270, 270), kRed)) << label;
        EXPECT_TRUE(near(atDesign(img, 390, 390), kBlue)) << label;
        // Drops the running scene, so the next case starts from a new one and nothing of this case
        // is drawn again.
        Director::reset();
    }
}

TEST_F(RenderTest, AGlobalZInsideARaisedSubtreeStaysInsideIt) {
    // A popup raised to global z 10 whose panel uses global z 2 (or -1) inside it still draws over
    // a node at global z 5 elsewhere: the panel's z orders it within the popup only.
    writePng("red.png", 100, 100, kPxRed);
    writePng("blue.png", 100, 100, kPxBlue);
    // Both values are below blue's 5. If the panel's z were compared across the whole scene, blue
    // would win the overlap each time; red shows only if the popup's 10 decides.
    for (float inner : {2.0f, -1.0f}) {
        Scene* scene = Scene::create();
        Node* popup = Node::create();
        popup->setGlobalZOrder(10);
        scene->addChild(popup);
        Sprite* panel = Sprite::create("red.png");
        panel->setPosition({300, 300});
        panel->setGlobalZOrder(inner);
        popup->addChild(panel);
        addSprite(scene, "blue.png", {350, 350})->setGlobalZOrder(5);
        renderScene(scene);
        Image img = capture();
        EXPECT_TRUE(near(atDesign(img, 325, 325), kRed)) << "inner global z " << inner;
        Director::reset();
    }
}

TEST_F(RenderTest, OpacityTintAndBlending) {
    writePng("white.png", 64, 64, kPxWhite);
    writePng("green.png", 640, 960, kPxGreen);
    // The wanted colours follow from alpha = opacity / 255. Opacity 64 gives 0.251, so blue over
    // green is 255 * 0.749 = 191 green plus 64 blue. Additive adds the source times its alpha and
    // leaves what is below: half red over green is (128, 255, 0).
    struct Case {
        const char* name;
        Color3B tint;
        uint8_t opacity;
        BlendMode blend;
        bool overGreen;
        Rgb want;
    } cases[] = {
        {"tint red", {255, 0, 0}, 255, BlendMode::Alpha, false, kRed},
        {"half opacity on black", {255, 255, 255}, 128, BlendMode::Alpha, false, {128, 128, 128}},
        {"half opacity on green", {255, 255, 255}, 128, BlendMode::Alpha, true, {128, 255, 128}},
        {"tint blue, quarter opacity on green", {0, 0, 255}, 64, BlendMode::Alpha, true, {0, 191, 64}},
        {"additive red on green", {255, 0, 0}, 255, BlendMode::Additive, true, {255, 255, 0}},
        {"additive half red on green", {255, 0, 0}, 128, BlendMode::Additive, true, {128, 255, 0}},
        {"invisible", {255, 0, 0}, 0, BlendMode::Alpha, true, kGreen},
    };
    for (const Case& c : cases) {
        Scene* scene = Scene::create();
        // Added first, so it lies under the white sprite. At 640x960 and centred it fills the
        // whole frame.
        if (c.overGreen) addSprite(scene, "green.png", {320, 480});
        Sprite* s = addSprite(scene, "white.png", {100, 100});
        // The texture is white, so the tint comes through unchanged as the drawn colour.
        s->setColor(c.tint);
        s->setOpacity(c.opacity);
        s->setBlendMode(c.blend);
        renderScene(scene);
        Image img = capture();
        // The tolerance is 3 as the blended values are rounded, and that may differ by a step or
        // so between drawing back ends.
        EXPECT_TRUE(near(atDesign(img, 100, 100), c.want, 3)) << c.name;
        Director::reset();
    }
}

TEST_F(RenderTest, SolidQuadsFromTheDrawList) {
    // The fade transition draws untextured quads; both blend modes must hold for them as well.
    struct Case {
        const char* name;
        Color4B under, over;
        BlendMode blend;
        Rgb want;
    } cases[] = {
        {"opaque", {0, 255, 0, 255}, {0, 0, 255, 255}, BlendMode::Alpha, kBlue},
        {"half black over green (fade)", {0, 255, 0, 255}, {0, 0, 0, 128}, BlendMode::Alpha, {0, 127, 0}},
        {"additive", {0, 255, 0, 255}, {255, 0, 0, 255}, BlendMode::Additive, {255, 255, 0}},
    };
    for (const Case& c : cases) {
        // The list is filled by hand, without a scene or the Director, so only the renderer's own
        // handling of solid quads is under test. No texture is set on either command.
        DrawList list;
        DrawCommand a;
        a.width = 640;
        a.height = 960;
        a.color = c.under;
        list.add(a);
        // This quad covers x 100..150 and y 200..250: the transform places its lower left corner,
        // not its centre.
        DrawCommand b;
        b.transform.tx = 100;
        b.transform.ty = 200;
        b.width = 50;
        b.height = 50;
        b.color = c.over;
        b.blend = c.blend;
        list.add(b);
        renderer.renderFrame(&list);
        Image img = capture();
        // (125, 225) is the middle of the upper quad, (125, 260) lies 10 above it. The second
        // probe must still show the lower colour, so the blending has not spread past the quad.
        // For the fade, green becomes 255 * (1 - 128 / 255) = 127.
        EXPECT_TRUE(near(atDesign(img, 125, 225), c.want, 3)) << c.name;
        EXPECT_TRUE(near(atDesign(img, 125, 260), {c.under.r, c.under.g, c.under.b})) << c.name;
    }
}

TEST_F(RenderTest, FlippedAndRotatedSprites) {
    writePng("leftRightRedBlue.png", 100, 40, kPxRed, &kPxBlue);
    // The first rows of an image are its top, so red is the upper half on screen and a probe at
    // +30 in design y reads red.
    writePng("topBottomRedGreen.png", 40, 100, kPxRed, nullptr, &kPxGreen);
    struct Case {
        const char* name;
        const char* file;
        bool flipX, flipY;
        float rotation;
        Vec2 probeA, probeB;  // offsets from the sprite's centre
        Rgb wantA, wantB;
    } cases[] = {
        {"plain left/right", "leftRightRedBlue.png", false, false, 0, {-30, 0}, {30, 0}, kRed, kBlue},
        {"flip x", "leftRightRedBlue.png", true, false, 0, {-30, 0}, {30, 0}, kBlue, kRed},
        {"flip y keeps left/right", "leftRightRedBlue.png", false, true, 0, {-30, 0}, {30, 0}, kRed, kBlue},
        {"plain top/bottom", "topBottomRedGreen.png", false, false, 0, {0, 30}, {0, -30}, kRed, kGreen},
        {"flip y", "topBottomRedGreen.png", false, true, 0, {0, 30}, {0, -30}, kGreen, kRed},
        // Clockwise by 90: the left (red) half ends on top.
        {"rotated 90", "leftRightRedBlue.png", false, false, 90, {0, 30}, {0, -30}, kRed, kBlue},
    };
    // The probes sit 30 from the centre, well inside halves that are 50 long, and still inside the
    // sprite once it is turned by 90 and stands 40 wide and 100 high.
    for (const Case& c : cases) {
        Scene* scene = Scene::create();
        Sprite* s = addSprite(scene, c.file, {320, 480});
        s->setFlippedX(c.flipX);
        s->setFlippedY(c.flipY);
        s->setRotation(c.rotation);
        renderScene(scene);
        Image img = capture();
        EXPECT_TRUE(near(atDesign(img, 320 + c.probeA.x, 480 + c.probeA.y), c.wantA)) << c.name << " probe A";
        EXPECT_TRUE(near(atDesign(img, 320 + c.probeB.x, 480 + c.probeB.y), c.wantB)) << c.name << " probe B";
        Director::reset();
    }
}

TEST_F(RenderTest, ExactFitStretchesEachAxisOnItsOwn) {
    writePng("white.png", 100, 100, kPxWhite);
    // The sizes cover an even shrink, a stretch that differs per axis, the 1:1 size, and a window
    // far wider than the design.
    struct Case {
        int w, h;
    } cases[] = {{320, 480}, {800, 600}, {640, 960}, {1000, 500}};
    for (const Case& c : cases) {
        openAt(c.w, c.h);
        Size ws = renderer.windowSize();
        ASSERT_EQ(int(ws.width), c.w);
        ASSERT_EQ(int(ws.height), c.h);
        Scene* scene = Scene::create();
        addSprite(scene, "white.png", {320, 480});
        renderScene(scene);
        Image win;
        // The window is read after renderFrame and before present, while the frame just drawn is
        // still the one to be shown.
        ASSERT_TRUE(renderer.readWindow(win));
        renderer.present();
        ASSERT_EQ(win.width, c.w);
        ASSERT_EQ(win.height, c.h);
        // Each axis has its own factor. For 800x600 they are 1.25 and 0.625, so the 100x100 sprite
        // becomes 125x62.5 pixels and the half sizes are 62.5 and 31.25.
        float sx = c.w / 640.0f, sy = c.h / 960.0f;
        float halfW = 50 * sx, halfH = 50 * sy;  // the sprite's half size in window pixels
        int cx = c.w / 2, cy = c.h / 2;
        std::string label = std::to_string(c.w) + "x" + std::to_string(c.h);
        EXPECT_TRUE(near(win.at(cx, cy), kWhite, 3)) << label << " centre";
        // Window rows run down, unlike design y. The probes stay 2 pixels inside and 3 outside the
        // computed edge, which leaves room for rounding and for pixels softened by the scaling.
        EXPECT_TRUE(near(win.at(int(cx + halfW - 2), int(cy + halfH - 2)), kWhite, 3)) << label << " inner corner";
        EXPECT_TRUE(near(win.at(int(cx - halfW + 2), int(cy - halfH + 2)), kWhite, 3)) << label << " inner corner";
        EXPECT_TRUE(near(win.at(int(cx + halfW + 3), cy), kBlack, 3)) << label << " right of it";
        EXPECT_TRUE(near(win.at(cx, int(cy - halfH - 3)), kBlack, 3)) << label << " above it";
        EXPECT_TRUE(near(win.at(0, 0), kBlack)) << label << " no border colour";
        // The capture is still the design frame.
        Image design = capture();
        EXPECT_EQ(design.width, 640) << label;
        EXPECT_EQ(design.height, 960) << label;
        EXPECT_TRUE(near(atDesign(design, 320, 480), kWhite)) << label;
        Director::reset();
    }
}

TEST_F(RenderTest, MissingAndBrokenImagesWarnOnceAndDrawNothing) {
    std::string tracePath = (dir / "trace.jsonl").string();
    // The trace is opened before any sprite is made, so a warning given while creating one is
    // recorded too.
    ASSERT_TRUE(Trace::open(tracePath));
    writePng("good.png", 40, 40, kPxRed);
    // A PNG whose header is fine (the texture cache accepts it) but whose pixels are cut off.
    {
        std::ifstream in(dir / "good.png", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream out(dir / "broken.png", std::ios::binary);
        // 40 bytes hold the 8 byte signature, the whole 25 byte header chunk and 7 bytes of what
        // follows, so the size can be read but no pixel data is there.
        out.write(bytes.data(), 40);
    }
    Scene* scene = Scene::create();
    addSprite(scene, "missing.png", {100, 100});
    addSprite(scene, "broken.png", {200, 200});
    addSprite(scene, "broken.png", {300, 300});
    addSprite(scene, "good.png", {400, 400});
    renderScene(scene);
    // Two frames with two sprites each give four chances to try broken.png; one warning in total
    // proves that the failure is remembered.
    renderScene(scene);
    Image img = capture();
    EXPECT_TRUE(near(atDesign(img, 200, 200), kBlack));
    EXPECT_TRUE(near(atDesign(img, 300, 300), kBlack));
    EXPECT_TRUE(near(atDesign(img, 400, 400), kRed)) << "the good image after the broken ones still draws";
    // Only broken.png counts here. The missing file is warned about in the trace as well, but does
    // not add to the renderer's count.
    EXPECT_EQ(renderer.failedImageCount(), 1u);
    Trace::close();
    int missing = 0, broken = 0;
    for (const std::string& l : traceLines(tracePath)) {
        // Other kinds of trace events may name the same files, so only log lines are counted.
        if (l.find("\"ev\":\"log\"") == std::string::npos) continue;
        if (l.find("missing.png") != std::string::npos) ++missing;
        if (l.find("broken.png") != std::string::npos) ++broken;
    }
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(broken, 1);
}

TEST_F(RenderTest, CaptureScreenWritesAfterTheFrameAndCallsBackNextFrame) {
    std::string tracePath = (dir / "trace.jsonl").string();
    ASSERT_TRUE(Trace::open(tracePath));
    writePng("red.png", 50, 50, kPxRed);
    Scene* scene = Scene::create();
    Sprite* s = addSprite(scene, "red.png", {100, 100});
    renderScene(scene);

    int calls = 0;
    bool gotOk = false;
    std::string gotPath;
    // The callback runs during a later mainLoop and writes to these locals by reference, so they
    // have to live until then. The relative name ends up under the writable path.
    captureScreen([&](bool ok, const std::string& path) { ++calls, gotOk = ok, gotPath = path; }, "photo.png");
    s->setPosition(500, 500);  // the capture shows the frame rendered after the request
    Director* d = Director::getInstance();
    d->mainLoop();
    renderer.renderFrame(&d->getDrawList());
    renderer.present();
    renderer.finishCaptures();  // as the run loop does before the next frame's input
    EXPECT_EQ(calls, 0) << "the callback waits for the frame loop";
    d->mainLoop();
    // finishCaptures() completes the file, but the callback is run by the next mainLoop, exactly
    // once.
    ASSERT_EQ(calls, 1);
    EXPECT_TRUE(gotOk);
    std::string want = FileUtils::getInstance()->getWritablePath() + "photo.png";
    EXPECT_EQ(gotPath, want);
    Image img;
    ASSERT_TRUE(loadPng(want, img));
    EXPECT_EQ(img.width, 640);
    EXPECT_EQ(img.height, 960);
    EXPECT_TRUE(near(atDesign(img, 500, 500), kRed));
    // Black at the old position proves that the frame drawn before the request was not the one
    // saved.
    EXPECT_TRUE(near(atDesign(img, 100, 100), kBlack));

    // A file that cannot be written: a failure callback and no file event.
    calls = 0;
    // gotOk is still true from the capture before, so a false below can only come from this
    // callback.
    captureScreen([&](bool ok, const std::string&) { ++calls, gotOk = ok; }, "no/such/dir/photo.png");
    renderer.renderFrame(&d->getDrawList());
    renderer.finishCaptures();
    d->mainLoop();
    ASSERT_EQ(calls, 1);
    EXPECT_FALSE(gotOk);

    // No renderer at all.
    renderer.close();
    calls = 0;
    // Set back to true, as the failed write has left it false. Without a renderer the request
    // still gets its answer from the next mainLoop, while captureFrameTo() returns false directly.
    gotOk = true;
    captureScreen([&](bool ok, const std::string&) { ++calls, gotOk = ok; }, "late.png");
    d->mainLoop();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(gotOk);
    EXPECT_FALSE(captureFrameTo((dir / "late.png").string()));

    Trace::close();
    int fileEvents = 0;
    for (const std::string& l : traceLines(tracePath)) {
        if (l.find("\"ev\":\"file\"") == std::string::npos) continue;
        ++fileEvents;
        EXPECT_NE(l.find("\"op\":\"write\",\"path\":\"photo.png\""), std::string::npos) << l;
    }
    // Four writes were asked for and only the first one succeeded; its event carries the relative
    // name, not the full path.
    EXPECT_EQ(fileEvents, 1);
}

TEST_F(RenderTest, TexturesSurviveAReopenedRenderer) {
    writePng("blue.png", 60, 60, kPxBlue);
    Scene* scene = Scene::create();
    addSprite(scene, "blue.png", {320, 480});
    renderScene(scene);
    EXPECT_TRUE(near(atDesign(capture(), 320, 480), kBlue));
    openAt(640, 960);  // the old renderer's textures are gone; the sprite keeps its Texture2D
    // The scene is still the running one, so it is not started again: the same sprite and texture
    // object are drawn, and the renderer has to load the image anew.
    renderScene(scene);
    EXPECT_TRUE(near(atDesign(capture(), 320, 480), kBlue));
}

TEST_F(RenderTest, NullListKeepsTheLastFrame) {
    writePng("green.png", 60, 60, kPxGreen);
    Scene* scene = Scene::create();
    addSprite(scene, "green.png", {320, 480});
    renderScene(scene);
    renderer.present();
    // A null list means there is nothing new to draw. The frame presented before has to be in the
    // window again, not a cleared one.
    renderer.renderFrame(nullptr);
    Image win;
    ASSERT_TRUE(renderer.readWindow(win));
    EXPECT_TRUE(near(win.at(320, 480), kGreen));
}

TEST_F(RenderTest, OnlyOneRendererAtATime) {
    Renderer second;
    RendererOptions o;
    o.headless = true;
    std::string err;
    EXPECT_FALSE(second.open(o, &err));
    EXPECT_NE(err.find("already open"), std::string::npos) << err;
    // The refused open must not replace the fixture's renderer as the current one.
    EXPECT_EQ(Renderer::current(), &renderer);
}

// A PNG write that fails part-way (here: the file size limit, as on a full disk) must leave the
// file that was there before, whole, and no part-written file beside it: a saved photo survives
// a failed capture.
TEST_F(RenderTest, AFailedPngWriteKeepsTheOldFile) {
    fs::path photo = dir / "photo.png";
    writePng("photo.png", 16, 16, kPxGreen);
    Image noise;
    // 256 * 256 * 4 is 262144 bytes of noise against a limit of 4096, so the write is bound to
    // stop part-way.
    noise.width = noise.height = 256;
    noise.rgba.resize(256 * 256 * 4);
    uint32_t x = 12345;
    for (uint8_t& b : noise.rgba) {
        // The top byte is used because the low bits of such a generator repeat after short periods
        // and would compress.
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 24);  // does not compress: far above the limit below
    }
    // The default action of SIGXFSZ ends the process. When it is ignored, the write past the limit
    // fails with an error that savePng() can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Only the soft limit is lowered; the hard limit stays, so the old value can be set again
    // without special rights.
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string err;
    // The limit holds for the whole process, so nothing is asserted until it and the signal
    // handler are restored: an ASSERT leaving here would pass the limit on to the tests that
    // follow.
    bool ok = savePng(noise, photo.string(), &err);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_NE(err.find(photo.string()), std::string::npos) << err;
    Image back;
    ASSERT_TRUE(loadPng(photo.string(), back, &err)) << err;
    EXPECT_EQ(back.width, 16);
    EXPECT_TRUE(near(back.at(3, 3), kGreen));
    std::vector<std::string> names;
    // Only regular files are listed, so a directory such as `data` does not matter. A leftover
    // part-written file would appear as a second name.
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"photo.png"});
}

// The asset build records each image's opacity; the texture cache reads it back with the size. A
// chunk that does not check out, or an image from elsewhere, is "unknown".
TEST_F(RenderTest, TheAssetBuildRecordsOpacity) {
    writeNoise("opaque-src.png", 8, 8, 255);
    writeNoise("clear-src.png", 8, 8, 0);
    writeNoise("mixed-src.png", 8, 8, 128);
    throughAssetBuild("opaque-src.png", "opaque.png");
    throughAssetBuild("clear-src.png", "clear.png");
    throughAssetBuild("mixed-src.png", "mixed.png");
    {
        std::ifstream in(dir / "opaque.png", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Finds the recorded word in the opacity chunk. Swapping one letter keeps every length in
        // the file right, so the checksum is the only thing that fails.
        auto at = bytes.find("opaque");
        ASSERT_NE(at, std::string::npos);
        bytes[at] = 'O';  // the checksum no longer matches
        std::ofstream(dir / "tampered.png", std::ios::binary) << bytes;
    }
    // opaque-src.png has alpha 255 throughout but no chunk, and is still Unknown: the answer comes
    // from the record, not from looking at the pixels. mixed.png went through the asset build, yet
    // alpha 128 is neither of the two recorded extremes.
    struct Case {
        const char* file;
        TextureOpacity want;
    } cases[] = {{"opaque.png", TextureOpacity::Opaque},
                 {"clear.png", TextureOpacity::Transparent},
                 {"mixed.png", TextureOpacity::Unknown},
                 {"opaque-src.png", TextureOpacity::Unknown},
                 {"tampered.png", TextureOpacity::Unknown}};
    for (const Case& c : cases) {
        int w = 0, h = 0;
        // Starts as Opaque, so in the other cases a call that leaves it unset fails the
        // comparison.
        TextureOpacity got = TextureOpacity::Opaque;
        ASSERT_TRUE(TextureCache::readPngInfo((dir / c.file).string(), w, h, got)) << c.file;
        EXPECT_EQ(w, 8) << c.file;
        EXPECT_EQ(int(got), int(c.want)) << c.file;
        Image back;
        ASSERT_TRUE(loadPng((dir / c.file).string(), back)) << c.file;  // still an ordinary PNG
    }
}

// The chunks carry the game's name (GameInfo): another game on the engine reads none of them, so
// it draws the plain way at the image's own size.
TEST_F(RenderTest, TheAssetChunksAreTheGamesOwn) {
    writeNoise("opaque-src.png", 8, 8, 255);
    throughAssetBuild("opaque-src.png", "opaque.png", "--shrink 2");
    GameInfo ours = gameInfo();
    struct Case {
        std::string game;
        int w;
        TextureOpacity want;
    } cases[] = {{ours.name, 8, TextureOpacity::Opaque}, {"puddlejump", 4, TextureOpacity::Unknown}};
    for (const Case& c : cases) {
        setGameInfo({c.game, ours.designSize});
        int w = 0, h = 0;
        TextureOpacity got = TextureOpacity::Transparent;
        ASSERT_TRUE(TextureCache::readPngInfo((dir / "opaque.png").string(), w, h, got)) << c.game;
        EXPECT_EQ(w, c.w) << c.game;
        EXPECT_EQ(int(got), int(c.want)) << c.game;
    }
    setGameInfo(ours);
}

// Art the asset build makes smaller than it is placed (png32 --shrink) keeps its placed size: the
// sprite is as large as before and the fewer texels are stretched over it, each an average of the
// block it stands for. A size chunk that does not check out leaves the image at its own size.
TEST_F(RenderTest, ArtMadeSmallerKeepsItsPlacedSize) {
    const Image::Pixel red{255, 0, 0, 255}, blue{0, 0, 255, 255}, clear{0, 0, 0, 0};
    writePng("split.png", 40, 30, red, &blue);
    throughAssetBuild("split.png", "split-full.png");
    throughAssetBuild("split.png", "split-half.png", "--shrink 2");
    writePng("edge.png", 6, 3, red, &clear);  // a row of blocks cut by the edge; alpha-weighted colour
    throughAssetBuild("edge.png", "edge-half.png", "--shrink 2");
    {
        std::ifstream in(dir / "split-half.png", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto at = bytes.find("40x30");
        ASSERT_NE(at, std::string::npos);
        bytes[at] = '9';  // the checksum no longer matches
        std::ofstream(dir / "split-tampered.png", std::ios::binary) << bytes;
    }
    struct Case {
        const char* file;
        int w, h, pixelsW, pixelsH;
        TextureOpacity opacity;
    } cases[] = {{"split-full.png", 40, 30, 40, 30, TextureOpacity::Opaque},
                 {"split-half.png", 40, 30, 20, 15, TextureOpacity::Opaque},
                 {"split-tampered.png", 20, 15, 20, 15, TextureOpacity::Opaque},
                 {"edge-half.png", 6, 3, 3, 2, TextureOpacity::Unknown}};
    for (const Case& c : cases) {
        int w = 0, h = 0;
        TextureOpacity got = TextureOpacity::Unknown;
        ASSERT_TRUE(TextureCache::readPngInfo((dir / c.file).string(), w, h, got)) << c.file;
        EXPECT_EQ(w, c.w) << c.file;
        EXPECT_EQ(h, c.h) << c.file;
        EXPECT_EQ(int(got), int(c.opacity)) << c.file;
        Image back;
        ASSERT_TRUE(loadPng((dir / c.file).string(), back)) << c.file;
        EXPECT_EQ(back.width, c.pixelsW) << c.file;
        EXPECT_EQ(back.height, c.pixelsH) << c.file;
    }
    Image edge;
    ASSERT_TRUE(loadPng((dir / "edge-half.png").string(), edge));
    // Columns 0-2 red, 3-5 clear: the middle blocks are half covered and stay pure red, also in
    // the last row (one source row).
    EXPECT_EQ(edge.at(0, 0).a, 255);
    for (int y : {0, 1}) {
        EXPECT_TRUE(near(edge.at(1, y), kRed)) << y;
        EXPECT_EQ(edge.at(1, y).a, 128) << y;
        EXPECT_EQ(edge.at(2, y).a, 0) << y;
    }

    for (const char* file : {"split-full.png", "split-half.png"}) {
        Director::reset();
        Scene* scene = Scene::create();
        Sprite* s = addSprite(scene, file, {200, 300});  // covers x 180..220, y 285..315
        EXPECT_EQ(s->getContentSize().width, 40) << file;
        EXPECT_EQ(s->getContentSize().height, 30) << file;
        renderScene(scene);
        Image img;
        ASSERT_TRUE(renderer.readDesignFrame(img));
        EXPECT_TRUE(near(atDesign(img, 185, 300), kRed)) << file;
        EXPECT_TRUE(near(atDesign(img, 215, 300), kBlue)) << file;
        for (Vec2 outside : {Vec2(177, 300), Vec2(223, 300), Vec2(200, 282), Vec2(200, 318)})
            EXPECT_TRUE(near(atDesign(img, outside.x, outside.y), kBlack))
                << file << " " << outside.x << "," << outside.y;
    }
}

// A screen may add more images than the decoders keep ahead of their first draw (8 MiB): those
// past it are decoded by the frame that first shows them, and every one comes out right.
TEST_F(RenderTest, ImagesPastThePrefetchBudgetAreDecodedWhenShown) {
    const Image::Pixel colours[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    const Rgb want[] = {kRed, kGreen, kBlue};
    Director::reset();
    Scene* scene = Scene::create();
    for (int i = 0; i < 3; ++i) {
        std::string name = "big-" + std::to_string(i) + ".png";
        writePng(name, 1600, 1200, colours[i]);  // 7.3 MiB decoded: the second and third are past the budget
        Sprite* s = addSprite(scene, name, {100.0f + 200.0f * float(i), 300});
        s->setScale(0.1f);
    }
    renderScene(scene);
    Image img;
    ASSERT_TRUE(renderer.readDesignFrame(img));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(near(atDesign(img, 100.0f + 200.0f * float(i), 300), want[i])) << i;
    EXPECT_EQ(renderer.failedImageCount(), 0u);
}

// What the renderer leaves out (no blending for opaque textures, nearest sampling for texels on
// whole pixels) must not change a pixel: the same frames with and without the recorded opacity,
// and a texture drawn both 1:1 and scaled in one frame, come out as when each is drawn alone.
TEST_F(RenderTest, DrawingShortcutsKeepEveryPixel) {
    writeNoise("noise.png", 64, 48, 255);
    throughAssetBuild("noise.png", "noise-tagged.png");
    struct Placement {
        const char* what;
        Vec2 pos;
        float scale, rotation;
        uint8_t opacity;
    };
    // The first entry covers x 68..132 and y 76..124, so its texels fall on whole pixels; the
    // second is shifted by half a pixel and has to be filtered. The indexes are used below, where
    // 0 is the exact one and 2 the scaled one.
    const Placement placements[] = {{"1:1 on whole pixels", {100, 100}, 1, 0, 255},
                                    {"1:1 on half pixels", {300.5f, 200.5f}, 1, 0, 255},
                                    {"scaled", {200, 500}, 1.7f, 0, 255},
                                    {"rotated", {450, 700}, 1, 30, 255},
                                    {"half opacity", {500, 300}, 1, 0, 128}};
    auto frame = [&](const std::string& file, std::initializer_list<int> which) {
        // Starts from an empty Director, so a frame holds just the placements asked for.
        Director::reset();
        Scene* scene = Scene::create();
        for (int i : which) {
            const Placement& p = placements[i];
            Sprite* s = addSprite(scene, file, p.pos);
            s->setScale(p.scale);
            s->setRotation(p.rotation);
            s->setOpacity(p.opacity);
        }
        renderScene(scene);
        Image img;
        // Reads the pixels straight from the renderer, without a PNG in between.
        EXPECT_TRUE(renderer.readDesignFrame(img));
        return img;
    };
    // The frames are compared byte for byte, with no tolerance. The comparison sits inside
    // EXPECT_TRUE so that a failure does not print two whole frames.
    for (int i = 0; i < int(std::size(placements)); ++i)
        EXPECT_TRUE(frame("noise.png", {i}).rgba == frame("noise-tagged.png", {i}).rgba) << placements[i].what;

    // Whole pixels show the image itself.
    Image source, drawn = frame("noise-tagged.png", {0});
    ASSERT_TRUE(loadPng((dir / "noise.png").string(), source));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            // The sprite's left edge is 100 - 32 = 68 and its top edge 100 + 24 = 124, which is
            // image row 960 - 124 = 836. Texel (0, 0) is thus read at (68, 836).
            Image::Pixel a = source.at(x, y), b = drawn.at(68 + x, 960 - 124 + y);
            ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << "texel " << x << "," << y;
        }

    // One texture drawn 1:1 and scaled in one frame: each part as when drawn alone.
    for (const char* file : {"noise.png", "noise-tagged.png"}) {
        Image both = frame(file, {0, 2}), exact = frame(file, {0}), scaled = frame(file, {2});
        for (std::size_t i = 0; i < both.rgba.size(); ++i) {
            // Placements 0 and 2 do not overlap (y 76..124 against about 459..541), so at most one
            // of the two frames has something at a given spot. A zero byte in the first falls back
            // to the second, which is right for a black texel as well.
            uint8_t alone = exact.rgba[i] != 0 ? exact.rgba[i] : scaled.rgba[i];
            if (both.rgba[i] != alone) {
                ADD_FAILURE() << file << ": byte " << i << " is " << int(both.rgba[i]) << ", alone " << int(alone);
                // One report per file is enough: a frame has 640 * 960 * 4 = 2457600 bytes.
                break;
            }
        }
    }
}

// Quads that cannot show are dropped before their texture is loaded: a broken image drawn only
// where nothing shows is never read (no warning), while the same image on screen is.
TEST_F(RenderTest, QuadsThatShowNothingLoadNoTexture) {
    writeNoise("clear-src.png", 32, 32, 0);
    writeNoise("solid-src.png", 32, 32, 255);
    throughAssetBuild("clear-src.png", "clear-full.png");
    throughAssetBuild("solid-src.png", "solid-full.png");
    // Header and opacity chunk kept, pixel data cut off: the image cannot be decoded.
    for (const char* name : {"clear", "solid"}) {
        std::ifstream in(dir / (std::string(name) + "-full.png"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(dir / (std::string(name) + ".png"), std::ios::binary) << bytes.substr(0, 90);
    }
    // The sprite is 32 wide, so its half is 16. At x 656 the left edge is at 640, just past the
    // last column; at 655 it is at 639 and one column shows. At y -16 the top edge is at 0, just
    // below the frame.
    struct Case {
        const char* what;
        const char* file;
        Vec2 pos;
        float scaleX;
        uint8_t opacity;
        bool loads;
    } cases[] = {
        {"on screen", "solid.png", {320, 480}, 1, 255, true},
        {"recorded as fully transparent", "clear.png", {320, 480}, 1, 255, false},
        {"right of the frame", "solid.png", {656, 480}, 1, 255, false},
        {"below the frame", "solid.png", {320, -16}, 1, 255, false},
        {"x scale 0", "solid.png", {320, 480}, 0, 255, false},
        {"opacity 0", "solid.png", {320, 480}, 1, 0, false},
        {"one pixel on screen", "solid.png", {655, 480}, 1, 255, true},
    };
    for (const Case& c : cases) {
        openAt(640, 960);  // forgets the images that failed before
        Director::reset();
        Scene* scene = Scene::create();
        Sprite* s = addSprite(scene, c.file, c.pos);
        s->setScaleX(c.scaleX);
        s->setOpacity(c.opacity);
        renderScene(scene);
        EXPECT_EQ(renderer.failedImageCount(), c.loads ? 1u : 0u) << c.what;
        // A quad whose image fails to load does not count as skipped; only one dropped beforehand
        // does. So each case gives either one failure or one skip.
        EXPECT_EQ(renderer.lastFrameStats().skipped, c.loads ? 0 : 1) << c.what;
    }
}

// Deferred drawing (headless runs nobody watches) draws a frame only when it is read, and reads
// the same pixels as drawing at once; a capture asked for still comes from its own frame.
TEST_F(RenderTest, DeferredFramesDrawWhenRead) {
    writePng("red.png", 50, 50, kPxRed);
    Scene* scene = Scene::create();
    Sprite* s = addSprite(scene, "red.png", {100, 100});
    renderScene(scene);
    Image now;
    ASSERT_TRUE(renderer.readDesignFrame(now));

    // From here renderFrame() only keeps the frame for later, and present() does not force it to
    // be drawn either.
    renderer.setDeferDrawing(true);
    s->setPosition(400, 400);
    renderScene(scene);
    renderer.present();
    EXPECT_FALSE(renderer.lastFrameStats().drawn);
    s->setPosition(300, 300);
    renderScene(scene);
    renderer.present();
    // Two frames were deferred and never read in between. The capture shows the latest, at 300;
    // the one at 400 left no trace.
    Image img = capture();
    EXPECT_TRUE(near(atDesign(img, 300, 300), kRed));
    EXPECT_TRUE(near(atDesign(img, 400, 400), kBlack));

    s->setPosition(100, 100);
    renderScene(scene);
    Image later;
    ASSERT_TRUE(renderer.readDesignFrame(later));
    // Same position as in the first frame, which was drawn at once, so both must agree in every
    // byte.
    EXPECT_TRUE(later.rgba == now.rgba);

    bool written = false;
    s->setPosition(500, 500);
    Director* d = Director::getInstance();
    d->mainLoop();
    // Asked for before renderFrame(), so this frame is drawn in spite of the deferral. Unlike
    // captureScreen(), the callback needs no further mainLoop: it has run by the time
    // finishCaptures() returns.
    renderer.requestCapture((dir / "asked.png").string(), [&](bool ok) { written = ok; });
    renderer.renderFrame(&d->getDrawList());
    EXPECT_TRUE(renderer.lastFrameStats().drawn);
    renderer.finishCaptures();
    EXPECT_TRUE(written);
    Image asked;
    ASSERT_TRUE(loadPng((dir / "asked.png").string(), asked));
    EXPECT_TRUE(near(atDesign(asked, 500, 500), kRed));
}
