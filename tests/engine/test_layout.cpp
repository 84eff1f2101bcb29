// Layout files and timelines: the node tree with every property, nested layouts, interpolation,
// animations played once and looped at the game's 30 frames per second, goto-and-pause, tracks
// bound through a nested layout, skipped keyframes, the trace, and the verifier against
// truncated, garbage and corrupted files.
#include "app/SearchPaths.h"

#include "LayoutJson.h"
#include "layout/LayoutFile.h"

#include <engine/base/Trace.h>
#include <engine/fx/ParticleSystem.h>
#include <engine/layout/ActionTimeline.h>
#include <engine/layout/LayoutLoader.h>
#include <engine/platform/FileUtils.h>
#include <engine/scene/Director.h>
#include <engine/scene/DrawList.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/Texture.h>

#include <flatbuffers/idl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

using namespace engine;
namespace fs = std::filesystem;

namespace {

using testfiles::compileLayout;
using testfiles::readAll;
using testfiles::writeAll;

// A file that cannot be opened yields an empty vector, because the first getline already fails, so
// a test has to check how many lines it got. The line ends are dropped.
std::vector<std::string> traceLines(const fs::path& p) {
    std::vector<std::string> lines;
    std::ifstream in(p);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Every test gets an empty scratch directory and newly set search paths. FileUtils, Trace and
// Director are process-wide, so what one test leaves in them would reach the next one in the same
// process.
struct LayoutTest : ::testing::Test {
    fs::path tmp;

    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's files.
        // Tests within one process share the name, which works because TearDown removes the
        // directory after each of them.
        tmp = fs::temp_directory_path() / ("tuftwick-layout-" + std::to_string(::getpid()));
        fs::create_directories(tmp);
        FileUtils* fu = FileUtils::getInstance();
        fu->setAssetRoot(TUFTWICK_ASSETS_DIR);
        // The paths are cleared before they are added, as FileUtils outlives the test; otherwise
        // each SetUp would append the list once more.
        fu->clearSearchPaths();
        for (const char* d : kAssetSearchPaths) fu->addSearchPath(d);
    }
    void TearDown() override {
        // TearDown also runs after an ASSERT has left the test body early, so a trace opened there
        // is closed here before its directory goes away.
        Trace::close();
        Director::reset();
        // The overload taking an error_code does not throw on a failed removal, so a leftover file
        // cannot turn into a test failure; the code is deliberately not looked at.
        std::error_code ec;
        fs::remove_all(tmp, ec);
    }

    // Writes JSON compiled to <tmp>/<name> and returns the absolute path to load.
    std::string layoutFile(const std::string& name, const std::string& json) {
        fs::path p = tmp / name;
        writeAll(p, compileLayout(json));
        return p.string();
    }

    // A running scene at the game's frame interval holding `node`.
    Scene* runScene(Node* node, double interval = 1.0 / 30) {
        Director* d = Director::getInstance();
        // One mainLoop call counts as one interval, whatever the wall clock says. The tests can
        // therefore count calls: at 1/30 s and 60 timeline frames per second, one call moves a
        // timeline by 2 frames.
        d->setAnimationInterval(interval);
        Scene* scene = Scene::create();
        scene->addChild(node);
        d->runWithScene(scene);
        d->mainLoop();  // the scene enters at the first frame boundary
        // This has to be an EXPECT: the ASSERT macros return without a value and so compile only
        // in functions returning void.
        EXPECT_TRUE(node->isRunning());
        return scene;
    }

    // Runs `tl` on `node` and lets one frame pass, so that the action manager steps it from the
    // next frame on whenever it was added.
    static void start(Node* node, ActionTimeline* tl) {
        // Tests that count frames exactly call this first and play() afterwards. The frame spent
        // here passes while the timeline is still paused, so the first mainLoop after play() is
        // the first step of the animation.
        node->runAction(tl);
        Director::getInstance()->mainLoop();
    }
};

Node* child(Node* root, const std::string& path) {
    Node* n = root->findByPath(path);
    // A path that does not resolve is reported together with the path itself, which a later
    // failure in the caller would not show. EXPECT is used because the function returns a value.
    EXPECT_NE(n, nullptr) << "no node " << path;
    return n;
}

}  // namespace

// --- the node tree --------------------------------------------------------------------------------

TEST_F(LayoutTest, SampleRoomTreeWithNestedLayout) {
    // The RefPtr holds its own reference, so the tree lives until the end of the test whatever the
    // autorelease pool gives up in between.
    RefPtr<Node> room(LayoutLoader::createNode("sample/sampleRoom.csb"));
    ASSERT_TRUE(room);
    EXPECT_EQ(room->getName(), "sampleRoom");
    EXPECT_EQ(room->getContentSize(), Size(640, 960));

    // Paths start below the node they are asked of, so the root's own name is not part of them:
    // "wall" is a direct child and "man/head/eyeL" lies three levels down, inside the nested
    // layout.
    auto* wall = dynamic_cast<Sprite*>(child(room.get(), "wall"));
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->getContentSize(), Size(640, 960));  // from the image
    EXPECT_EQ(wall->getAnchorPoint(), Vec2(0, 0));

    // The nested layout's root takes the outer name, position and z; the rest is the nested file's.
    Node* man = child(room.get(), "man");
    EXPECT_EQ(man->getPosition(), Vec2(320, 300));
    EXPECT_EQ(man->getLocalZOrder(), 2);
    EXPECT_EQ(man->getAnchorPoint(), Vec2(0.5f, 0));
    EXPECT_EQ(man->getContentSize(), Size(220, 420));
    auto* eye = dynamic_cast<Sprite*>(child(room.get(), "man/head/eyeL"));
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(eye->getContentSize(), Size(36, 36));
    EXPECT_EQ(child(room.get(), "man/head")->getLocalZOrder(), 1);

    auto* sparkle = dynamic_cast<ParticleSystem*>(child(room.get(), "sparkle"));
    ASSERT_NE(sparkle, nullptr);
    // The particle node starts hidden. ParticleNodeDrawsInTheSceneOnceVisible relies on this, as
    // there the "enter" animation has to switch it on.
    EXPECT_FALSE(sparkle->isVisible());
    EXPECT_EQ(sparkle->getConfig().maxParticles, 40);
    ASSERT_NE(sparkle->getTexture(), nullptr);  // found beside the .plist
    EXPECT_EQ(sparkle->getTexture()->width(), 32);

    Node* go = child(room.get(), "go");
    // The type name is a C string, so its characters are compared; EXPECT_EQ would compare the two
    // pointers.
    EXPECT_STREQ(go->typeName(), "Button");
    EXPECT_TRUE(go->isCascadeOpacityEnabled());
    EXPECT_EQ(go->getContentSize(), Size(120, 120));
    EXPECT_EQ(go->getAnchorPoint(), Vec2(0.5f, 0.5f));
}

// The child "all" gives each field a value other than the default, so a field the loader forgets
// shows up as a failure. The child "plain" gives only a name, so every value read from it is a
// default.
TEST_F(LayoutTest, EveryNodePropertyAndTheDefaults) {
    std::string file = layoutFile("props.csb", R"({
      root: { name: "root", children: [
        { name: "all", position: {x: 12.5, y: -4}, anchor: {x: 0.25, y: 0.75}, size: {width: 30, height: 40},
          scale_x: 2, scale_y: -0.5, rotation: 33, opacity: 77, color: {r: 10, g: 20, b: 30},
          visible: false, local_z: -3, global_z: 4.5, cascade_opacity: true, cascade_color: true, tag: 9 },
        { name: "plain" },
        { name: "sprite", kind: "Sprite", image: "sample/sampleHead.png" },
        { name: "stretched", kind: "Sprite", image: "sample/sampleHead.png", size: {width: 10, height: 20},
          flip_x: true },
        { name: "empty", kind: "Sprite" }
      ] } })");
    RefPtr<Node> root(LayoutLoader::createNode(file));
    ASSERT_TRUE(root);
    Node* all = child(root.get(), "all");
    // The fractions in this layout (12.5, 0.25, 0.75, -0.5, 4.5) are exact in binary floating
    // point, which is why plain equality works without a tolerance.
    EXPECT_EQ(all->getPosition(), Vec2(12.5f, -4));
    EXPECT_EQ(all->getAnchorPoint(), Vec2(0.25f, 0.75f));
    EXPECT_EQ(all->getContentSize(), Size(30, 40));
    EXPECT_EQ(all->getScaleX(), 2);
    EXPECT_EQ(all->getScaleY(), -0.5f);
    EXPECT_EQ(all->getRotation(), 33);
    EXPECT_EQ(all->getOpacity(), 77);
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas in the colour would split it into several macro arguments.
    EXPECT_EQ(all->getColor(), (Color3B{10, 20, 30}));
    EXPECT_FALSE(all->isVisible());
    EXPECT_EQ(all->getLocalZOrder(), -3);
    EXPECT_EQ(all->getGlobalZOrder(), 4.5f);
    EXPECT_TRUE(all->isCascadeOpacityEnabled());
    EXPECT_TRUE(all->isCascadeColorEnabled());
    EXPECT_EQ(all->getTag(), 9);

    Node* plain = child(root.get(), "plain");
    EXPECT_EQ(plain->getPosition(), Vec2(0, 0));
    EXPECT_EQ(plain->getAnchorPoint(), Vec2(0, 0));
    EXPECT_EQ(plain->getScaleX(), 1);
    EXPECT_EQ(plain->getScaleY(), 1);
    EXPECT_EQ(plain->getOpacity(), 255);
    EXPECT_EQ(plain->getColor(), Color3B::white());
    EXPECT_TRUE(plain->isVisible());
    EXPECT_FALSE(plain->isCascadeOpacityEnabled());
    // A node without a tag reads -1, so 0 remains usable as a real tag.
    EXPECT_EQ(plain->getTag(), -1);

    // The size of a sprite comes from its image (180 by 180) unless the file gives one, as
    // "stretched" does with 10 by 20. With neither image nor size it stays 0 by 0.
    EXPECT_EQ(child(root.get(), "sprite")->getContentSize(), Size(180, 180));
    // Sprites default to a centred anchor, whereas a plain node defaults to (0, 0). A sprite
    // anchored at its corner, such as the sample room's wall, has to say so in its file.
    EXPECT_EQ(child(root.get(), "sprite")->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(child(root.get(), "stretched")->getContentSize(), Size(10, 20));
    EXPECT_EQ(child(root.get(), "empty")->getContentSize(), Size(0, 0));

    // Drawing order follows local z, ties in file order: "all" (z -3) comes first.
    ASSERT_EQ(root->sortedChildren().size(), 5u);
    // The other four children all have z 0 and so keep their file order behind "all": "plain"
    // lands at index 1 and "empty", the last in the file, at index 4.
    EXPECT_EQ(root->sortedChildren()[0]->getName(), "all");
    EXPECT_EQ(root->sortedChildren()[1]->getName(), "plain");
    EXPECT_EQ(root->sortedChildren()[4]->getName(), "empty");
}

// A missing image, particle file or nested layout costs only that node's content. The node still
// exists under its name and at its position, so code that looks it up and tracks that move it go
// on working.
TEST_F(LayoutTest, MissingAssetsLeaveNamedPlaceholders) {
    std::string file = layoutFile("holes.csb", R"({
      root: { name: "root", children: [
        { name: "img", kind: "Sprite", image: "sample/noSuchImage.png", position: {x: 5, y: 6} },
        { name: "fx", kind: "Particle", file: "sample/noSuch.plist", position: {x: 7, y: 8} },
        { name: "inner", kind: "Layout", file: "sample/noSuch.csb", position: {x: 9, y: 10} },
        { name: "after" }
      ] } })");
    testing::internal::CaptureStderr();
    RefPtr<Node> root(LayoutLoader::createNode(file));
    // The capture is ended before the first ASSERT. An ASSERT that fails returns from the test,
    // and a capture left open would make the next CaptureStderr abort, since googletest allows one
    // at a time.
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(root);
    EXPECT_NE(err.find("sample/noSuchImage.png"), std::string::npos) << err;
    EXPECT_NE(err.find("sample/noSuch.plist"), std::string::npos) << err;
    EXPECT_NE(err.find("sample/noSuch.csb"), std::string::npos) << err;
    // Each placeholder has a position of its own, so these checks also show that the three nodes
    // were not mixed up. "after" shows that loading went on past the broken ones.
    EXPECT_EQ(child(root.get(), "img")->getPosition(), Vec2(5, 6));
    EXPECT_EQ(child(root.get(), "fx")->getPosition(), Vec2(7, 8));
    EXPECT_EQ(child(root.get(), "inner")->getPosition(), Vec2(9, 10));
    EXPECT_NE(root->getChildByName("after"), nullptr);
}

TEST_F(LayoutTest, NestedLayoutCycleIsReportedNotFollowed) {
    // Both paths are fixed before either file is written, because each file has to contain the
    // other's path. Each raw literal stops inside the quotes of the JSON string, and the path is
    // spliced in there.
    fs::path a = tmp / "loopA.csb", b = tmp / "loopB.csb";
    writeAll(a, compileLayout(R"({ root: { name: "a", children: [ { name: "toB", kind: "Layout", file: ")" +
                              b.string() + R"(" } ] } })"));
    writeAll(b, compileLayout(R"({ root: { name: "b", children: [ { name: "toA", kind: "Layout", file: ")" +
                              a.string() + R"(" } ] } })"));
    testing::internal::CaptureStderr();
    RefPtr<Node> root(LayoutLoader::createNode(a.string()));
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(root);
    EXPECT_NE(err.find("loop"), std::string::npos) << err;
    // Loading goes a, then "toB" with the content of b, then "toA", which would need a again while
    // a is still being loaded. The node "toA" is made all the same, but it stays without children.
    ASSERT_NE(root->findByPath("toB/toA"), nullptr);
    EXPECT_TRUE(root->findByPath("toB/toA")->getChildren().empty());
}

// --- the verifier ------------------------------------------------------------------------------------

TEST_F(LayoutTest, VerifierRejectsTruncatedAndGarbageFiles) {
    const std::string good = readAll(fs::path(TUFTWICK_ASSETS_DIR) / "sample/sampleRoom.csb");
    // The cases below cut at up to 32 bytes from the front and 8 from the back. A sample this
    // large makes each of them a true cut and keeps the size subtractions from wrapping below
    // zero.
    ASSERT_GT(good.size(), 64u);
    std::string wrongId = good;
    // A FlatBuffers file begins with the 4-byte offset of its root table, and bytes 4 to 7 hold
    // the file identifier. Index 4 is therefore the identifier's first letter, and the rest of the
    // file stays valid.
    wrongId[4] = 'X';
    std::string hugeOffset = good;
    // The root offset is stored with its lowest byte first. Bytes ff, ff, 7f set its low three
    // bytes to 0x7fffff, so it becomes at least 8388607 whatever the fourth byte holds.
    hugeOffset[0] = char(0xff);
    hugeOffset[1] = char(0xff);
    hugeOffset[2] = char(0x7f);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"4 bytes", good.substr(0, 4)},
        {"7 bytes", good.substr(0, 7)},
        {"header only", good.substr(0, 8)},
        {"first 32 bytes", good.substr(0, 32)},
        {"half", good.substr(0, good.size() / 2)},
        {"all but the last 2 bytes", good.substr(0, good.size() - 2)},
        {"all but the last 8 bytes", good.substr(0, good.size() - 8)},
        {"text", "{ \"root\": { \"name\": \"json, not a binary\" } }"},
        {"zeros", std::string(512, '\0')},
        {"PNG", readAll(fs::path(TUFTWICK_ASSETS_DIR) / "sample/sampleStar.png")},
        {"wrong identifier", wrongId},
        {"root offset past the end", hugeOffset},
    };
    for (const Case& c : cases) {
        // The index of the case goes into the file name, giving bad-0.csb to bad-12.csb, so a
        // warning that names the file can only belong to the current case.
        std::string file = (tmp / (std::string("bad-") + std::to_string(&c - cases) + ".csb")).string();
        writeAll(file, c.bytes);
        // One capture spans both loaders. The tree and the timeline live in the same file, so a
        // file that does not verify has to be refused by each of them.
        testing::internal::CaptureStderr();
        Node* n = LayoutLoader::createNode(file);
        ActionTimeline* t = LayoutLoader::createTimeline(file);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(n, nullptr) << c.name;
        EXPECT_EQ(t, nullptr) << c.name;
        EXPECT_NE(err.find(file), std::string::npos) << c.name << ": the warning names the file: " << err;
    }
    // Every shorter prefix: whatever cuts off a byte of content is refused (a cut into the
    // zero padding after the last string may still verify), and nothing crashes.
    testing::internal::CaptureStderr();
    // The length runs from 0, the empty input, up to one byte short of the whole file; the
    // complete file is left out because it is valid.
    for (std::size_t len = 0; len < good.size(); ++len) {
        std::string tail = good.substr(len);
        // The part cut off counts as content as soon as it has one non-zero byte. If a file ended
        // in "b" and two zero bytes, cutting one or two bytes would remove only padding, while
        // cutting three would have to be refused.
        bool cutsContent = tail.find_first_not_of('\0') != std::string::npos;
        // The bytes are passed straight from memory, which spares a file for every prefix;
        // "prefix" is the name the loader is given for them.
        Node* n = LayoutLoader::createNodeFromData(good.substr(0, len), "prefix");
        if (cutsContent) {
            EXPECT_EQ(n, nullptr) << "prefix of " << len << " of " << good.size() << " bytes";
        }
        // A prefix that still verifies hands back a node nobody holds on to. Draining in each
        // round frees it there, so the trees do not pile up and their destruction is exercised
        // too.
        AutoreleasePool::drain();
    }
    // The text is of no interest, but the call is needed to end the capture before the next one
    // starts.
    testing::internal::GetCapturedStderr();

    // And a missing file.
    testing::internal::CaptureStderr();
    EXPECT_EQ(LayoutLoader::createNode("sample/noSuchLayout.csb"), nullptr);
    EXPECT_EQ(LayoutLoader::createTimeline("sample/noSuchLayout.csb"), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("sample/noSuchLayout.csb"), std::string::npos) << err;
}

// There is no expectation for a single byte, since a change inside a stored number or name can
// leave a file that is well formed but different. What is tested is that loading, and then freeing
// the result, survives every variant.
TEST_F(LayoutTest, CorruptedBytesNeverCrash) {
    // Every byte flipped in turn: the verifier refuses what is unsafe; what still verifies loads.
    const std::string good = readAll(fs::path(TUFTWICK_ASSETS_DIR) / "sample/sampleMan.csb");
    std::size_t refused = 0;
    testing::internal::CaptureStderr();
    for (std::size_t i = 0; i < good.size(); ++i) {
        std::string bad = good;
        // XOR with a non-zero value always changes the byte: 0x00 becomes 0xa5 and 0xff becomes
        // 0x5a. The result of the XOR is an int, hence the cast back.
        bad[i] = char(bad[i] ^ 0xa5);
        Node* n = LayoutLoader::createNodeFromData(bad, "flipped");
        if (!n) ++refused;
        AutoreleasePool::drain();
    }
    testing::internal::GetCapturedStderr();
    // Without this check the test would also pass if nothing were verified at all. The bytes of
    // the file identifier alone should already lead to refusals.
    EXPECT_GT(refused, 0u);
}

TEST_F(LayoutTest, NonsenseTimelinesAreRejectedNamingTheProblem) {
    struct Case {
        // This is only the inside of the timeline braces; the loop wraps it in a layout with a
        // root named "r". The text has unquoted keys and bare nan and inf, which strict JSON
        // lacks, so compileLayout has to accept that looser form.
        const char* timeline;
        const char* expect;  // in the warning
    } cases[] = {
        {R"(animations: [ { name: "a", first_frame: 10, last_frame: 5 } ])", "animation \"a\""},
        {R"(animations: [ { name: "a", first_frame: 0, last_frame: 5 }, { name: "a", first_frame: 1, last_frame: 2 } ])",
         "defined twice"},
        {R"(tracks: [ { node: "x", property: "Position", keyframes: [ { frame: 0, x: 1 } ] } ])", "\"y\""},
        {R"(tracks: [ { node: "x", property: "Rotation", keyframes: [ { frame: 0 } ] } ])", "\"value\""},
        {R"(tracks: [ { node: "x", property: "Image", keyframes: [ { frame: 0 } ] } ])", "\"image\""},
        {R"(tracks: [ { node: "x", property: "Color", keyframes: [ { frame: 0, value: 3 } ] } ])", "\"color\""},
        {R"(tracks: [ { node: "x", property: "Visible", keyframes: [ { frame: -1, visible: true } ] } ])", "negative"},
        {R"(tracks: [ { node: "x//y", property: "Visible", keyframes: [ { frame: 1, visible: true } ] } ])",
         "empty name"},
        {R"(frame_rate: 0)", "frame_rate"},
        // Out of range: these drove the frame arithmetic of a played animation into overflow.
        {R"(frame_rate: 1e21)", "frame_rate 1e+21 is out of range"},
        {R"(frame_rate: nan)", "frame_rate nan is out of range"},
        {R"(frame_rate: inf)", "frame_rate inf is out of range"},
        {R"(animations: [ { name: "all", first_frame: 0, last_frame: 2147483647 } ])",
         "animation \"all\": last_frame 2147483647 is out of range"},
        {R"(duration: 2147483647)", "duration 2147483647 is out of range"},
        {R"(duration: -1)", "duration -1 is out of range"},
        {R"(tracks: [ { node: "x", property: "Visible", keyframes: [ { frame: 2147483647, visible: true } ] } ])",
         "keyframe 0 (frame 2147483647): frame is out of range"},
        {R"(tracks: [ { node: "x", property: "Rotation", keyframes: [ { frame: 0, value: nan } ] } ])",
         "value nan is out of range"},
        {R"(tracks: [ { node: "x", property: "Position", keyframes: [ { frame: 0, x: 1, y: -inf } ] } ])",
         "y -inf is out of range"},
        {R"(tracks: [ { node: "x", property: "Scale", keyframes: [ { frame: 0, x: 1e30, y: 1 } ] } ])",
         "x 1e+30 is out of range"},
    };
    for (const Case& c : cases) {
        std::string file =
            layoutFile("nonsense.csb", std::string("{ root: { name: \"r\" }, timeline: { ") + c.timeline + " } }");
        testing::internal::CaptureStderr();
        ActionTimeline* t = LayoutLoader::createTimeline(file);
        std::string err = testing::internal::GetCapturedStderr();
        // One bad entry refuses the whole timeline. It is not repaired or loaded in part, so the
        // caller gets null even when the other entries are fine.
        EXPECT_EQ(t, nullptr) << c.timeline;
        EXPECT_NE(err.find(c.expect), std::string::npos) << c.timeline << " -> " << err;
        EXPECT_NE(err.find(file), std::string::npos) << err;
        // The never-null form warns alike and gives a timeline with nothing to play.
        testing::internal::CaptureStderr();
        // Callers that do not want to test for null use this form. It warns again because it loads
        // the file by itself, which is why it gets a capture of its own.
        RefPtr<ActionTimeline> empty(LayoutLoader::createTimelineOrEmpty(file));
        err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(empty) << c.timeline;
        EXPECT_NE(err.find(c.expect), std::string::npos) << c.timeline << " -> " << err;
        // No animation survives, not even a good one: in the "defined twice" case the first "a" is
        // valid by itself, yet it is dropped together with the second.
        EXPECT_TRUE(empty->getAnimationNames().empty());
    }
}

TEST_F(LayoutTest, OutOfRangeNodeNumbersAreRefusedFieldByField) {
    // Each bad number is refused with a warning naming the file, the node and the field; the node
    // keeps its default for it and the rest of the tree loads.
    struct Case {
        const char* node;     // the fields of child "n"
        const char* warning;  // in the warning
        // A predicate per case lets each one ask the getter that belongs to its field. The lambdas
        // capture nothing, so they can sit in the static-looking table and get the node when they
        // are called.
        std::function<bool(Node*)> keptDefault;
    } cases[] = {
        {"position: { x: nan, y: 3 }", "node \"n\": position.x nan is out of range",
         [](Node* n) { return n->getPosition() == Vec2(0, 0); }},
        {"position: { x: 1, y: 1e9 }", "position.y 1e+09 is out of range",
         [](Node* n) { return n->getPosition() == Vec2(0, 0); }},
        {"anchor: { x: inf, y: 0 }", "anchor.x inf is out of range",
         [](Node* n) { return n->getAnchorPoint() == Vec2(0, 0); }},
        {"size: { width: -5, height: 10 }", "size.width -5 is out of range (0 to 1e+06)",
         [](Node* n) { return n->getContentSize() == Size(0, 0); }},
        {"size: { width: 5, height: nan }", "size.height nan is out of range",
         [](Node* n) { return n->getContentSize() == Size(0, 0); }},
        {"scale_x: 1e30", "scale_x 1e+30 is out of range", [](Node* n) { return n->getScaleX() == 1; }},
        {"scale_y: -inf", "scale_y -inf is out of range", [](Node* n) { return n->getScaleY() == 1; }},
        {"rotation: nan", "rotation nan is out of range", [](Node* n) { return n->getRotation() == 0; }},
        {"global_z: inf", "global_z inf is out of range", [](Node* n) { return n->getGlobalZOrder() == 0; }},
    };
    for (const Case& c : cases) {
        std::string file = layoutFile("numbers.csb", std::string("{ root: { name: \"r\", children: [ { name: "
                                                                 "\"n\", ") +
                                                         c.node + " }, { name: \"after\" } ] } }");
        testing::internal::CaptureStderr();
        RefPtr<Node> root(LayoutLoader::createNode(file));
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(root) << c.node;
        Node* n = root->getChildByName("n");
        ASSERT_NE(n, nullptr) << c.node;
        // Fields made of two numbers stand or fall together: with position (1, 1e9) only y is bad,
        // but x does not become 1 either and the node stays at (0, 0). scale_x and scale_y are
        // separate fields and are refused separately.
        EXPECT_TRUE(c.keptDefault(n)) << c.node;
        // "after" follows the bad node in the file, so finding it shows that the loader carried on
        // past the refusal.
        EXPECT_NE(root->getChildByName("after"), nullptr) << c.node;
        EXPECT_NE(err.find(c.warning), std::string::npos) << c.node << " -> " << err;
        EXPECT_NE(err.find(file), std::string::npos) << err;
    }
    // The root is named as such.
    testing::internal::CaptureStderr();
    // The root has no name in this file, so the warning needs another way to point at it than the
    // quoted name used for children.
    RefPtr<Node> root(LayoutLoader::createNode(layoutFile("rootnan.csb", "{ root: { rotation: nan } }")));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("the root node: rotation nan"), std::string::npos) << err;
}

TEST_F(LayoutTest, FuzzerRegressionLayoutsAreRefusedNamingTheField) {
    // The inputs the fuzzers found, kept beside the fuzz targets (their binaries seed the corpus).
    struct Case {
        const char* source;
        const char* timelineWarning;  // createTimeline refuses the timeline
        const char* nodeWarning;      // createNode still builds the tree ("" when it warns of nothing)
    } cases[] = {
        {"timeline-frame-rate-1e21.json", "frame_rate 1e+21 is out of range", ""},
        {"timeline-last-frame-int-max.json", "last_frame 2147483647 is out of range", ""},
        {"node-nan-values.json", "x nan is out of range", "position.x nan is out of range"},
    };
    for (const Case& c : cases) {
        // The binary is written under the name of its source, so a file ending in .json holds
        // compiled data here. Loading has to go by the content, not by the extension.
        std::string file = layoutFile(c.source, readAll(fs::path(TUFTWICK_SOURCE_DIR) / "fuzz/regress" / c.source));
        testing::internal::CaptureStderr();
        RefPtr<Node> root(LayoutLoader::createNode(file));
        std::string nodeErr = testing::internal::GetCapturedStderr();
        // The timeline gets a separate capture. The expected "x nan is out of range" is also part
        // of "position.x nan is out of range", so a warning about the node could otherwise pass
        // for one about the timeline.
        testing::internal::CaptureStderr();
        ActionTimeline* tl = LayoutLoader::createTimeline(file);
        std::string tlErr = testing::internal::GetCapturedStderr();
        // The tree and the timeline are judged apart: a refused timeline does not keep the nodes
        // of the same file from loading.
        EXPECT_TRUE(root) << c.source;
        EXPECT_EQ(tl, nullptr) << c.source;
        EXPECT_NE(tlErr.find(c.timelineWarning), std::string::npos) << c.source << " -> " << tlErr;
        EXPECT_NE(tlErr.find(file), std::string::npos) << tlErr;
        // An empty string has the terminator as its first character, so this skips the check for
        // the two cases in which no node warning is expected.
        if (*c.nodeWarning) {
            EXPECT_NE(nodeErr.find(c.nodeWarning), std::string::npos) << c.source << " -> " << nodeErr;
        }
    }
    // The fuzz corpus's timeline cases (the ones a fuzzer found as they were) are refused too.
    int timelines = 0;
    for (const auto& e : fs::directory_iterator(fs::path(TUFTWICK_SOURCE_DIR) / "fuzz/corpus/fuzz_layout")) {
        // With a start position of 0, rfind can match only at the very beginning, so this is a
        // prefix test. Files of the corpus with other names are passed over.
        if (e.path().filename().string().rfind("timeline-", 0) != 0) continue;
        ++timelines;
        testing::internal::CaptureStderr();
        // These files are binaries already and are loaded where they lie, without going through
        // compileLayout.
        ActionTimeline* tl = LayoutLoader::createTimeline(e.path().string());
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(tl, nullptr) << e.path();
        EXPECT_NE(err.find("is out of range"), std::string::npos) << e.path() << " -> " << err;
    }
    // If the directory were empty or its files renamed, the loop would check nothing and still
    // pass; the count rules that out.
    EXPECT_GE(timelines, 3);
}

// --- timelines -------------------------------------------------------------------------------------

TEST_F(LayoutTest, ExtremeTimelineMadeInCodeStaysInsideItsAnimation) {
    // A timeline made in code is not checked like a file: any frame rate and range must still step
    // without overflow (the asan build's UBSan reports one) and stay on the animation's frames.
    struct Case {
        // A NaN rate makes every comparison with it false, and a negative one would run backwards,
        // so neither is caught by a simple check against the last frame.
        float frameRate;
        // Both ends belong to the animation, so 0 to 2147483647 is 2147483648 frames, one more
        // than an int can hold. In the range that ends at 2147483647, even last + 1 would
        // overflow.
        int first, last;
    } cases[] = {
        {1e21f, 0, 2147483647},
        {1e21f, 5, 9},
        {std::numeric_limits<float>::max(), 0, 0},
        {std::numeric_limits<float>::quiet_NaN(), 3, 30},
        {60, 2147483646, 2147483647},
        {-60, 0, 10},
    };
    for (const Case& c : cases) {
        // Both modes are run because they treat the end differently: played once, the timeline
        // stops on the last frame, while looped it wraps round to the first.
        for (bool loop : {false, true}) {
            auto data = std::make_shared<layout::TimelineData>();
            data->frameRate = c.frameRate;
            data->animations.push_back({"a", c.first, c.last});
            RefPtr<Node> node(Node::create());
            RefPtr<ActionTimeline> tl(ActionTimeline::create(data, "code"));
            // The timeline is started and stepped by hand, so no Director, scene or action manager
            // takes part and each dt reaches step() exactly as listed.
            tl->startWithTarget(node.get());
            tl->play("a", loop);
            // The ordinary 1/30 s comes again after the huge step to show that the timeline's
            // state is still usable. At a rate of 1e21 the step of 1e30 s means 1e51 frames, far
            // beyond the largest float of about 3.4e38.
            for (float dt : {1.0f / 30, 1e30f, 1.0f / 30, 0.0f, 1e6f}) {
                tl->step(dt);
                EXPECT_GE(tl->getCurrentFrame(), c.first) << c.frameRate << " " << c.last << " loop " << loop;
                EXPECT_LE(tl->getCurrentFrame(), c.last) << c.frameRate << " " << c.last << " loop " << loop;
            }
        }
    }
}

TEST_F(LayoutTest, InterpolationTable) {
    // One rotation track per interpolation kind, 0 at frame 10 to 100 at frame 20.
    const char* kinds[] = {"Constant", "Linear", "CubicIn", "CubicOut", "CubicInOut"};
    std::string nodes, tracks;
    for (const char* k : kinds) {
        nodes += std::string(nodes.empty() ? "" : ",") + "{ name: \"" + k + "\" }";
        // The name of the kind serves as node name, as the track's target and as the interpolation
        // value, and the checks look the node up by it. The interpolation stands on the first
        // keyframe because it governs the stretch from there to the next one.
        tracks += std::string(tracks.empty() ? "" : ",") + "{ node: \"" + k +
                  "\", property: \"Rotation\", keyframes: [ { frame: 10, value: 0, interpolation: \"" + k +
                  "\" }, { frame: 20, value: 100 } ] }";
    }
    std::string file = layoutFile(
        "interp.csb", "{ root: { name: \"r\", children: [" + nodes + "] }, timeline: { tracks: [" + tracks + "] } }");
    RefPtr<Node> root(LayoutLoader::createNode(file));
    ASSERT_TRUE(root);
    RefPtr<ActionTimeline> tl(LayoutLoader::createTimeline(file));
    ASSERT_TRUE(tl);
    runScene(root.get());
    root->runAction(tl.get());

    struct Row {
        int frame;
        // At frame 12 the track is 0.2 of the way. Linear gives 20, CubicIn 0.2³ = 0.008 or 0.8,
        // CubicOut 1 - 0.8³ = 0.488 or 48.8, and CubicInOut 4 · 0.2³ = 0.032 or 3.2. Constant
        // holds 0 up to frame 19 and jumps at 20.
        float want[5];  // Constant, Linear, CubicIn, CubicOut, CubicInOut
    } rows[] = {
        {0, {0, 0, 0, 0, 0}},  // before the first keyframe: its value
        {10, {0, 0, 0, 0, 0}},
        {12, {0, 20, 0.8f, 48.8f, 3.2f}},
        {15, {0, 50, 12.5f, 87.5f, 50}},
        {18, {0, 80, 51.2f, 99.2f, 96.8f}},
        {19, {0, 90, 72.9f, 99.9f, 99.6f}},
        {20, {100, 100, 100, 100, 100}},
        {35, {100, 100, 100, 100, 100}},  // after the last: its value
    };
    for (const Row& r : rows) {
        // Going to a frame poses the nodes at once, so the rotations can be read without a
        // mainLoop in between.
        tl->gotoFrameAndPause(r.frame);
        EXPECT_EQ(tl->getCurrentFrame(), r.frame);
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR(root->getChildByName(kinds[k])->getRotation(), r.want[k], 1e-3)
                << kinds[k] << " at frame " << r.frame;
    }
}

// Two keyframes on one frame: the later one in the file wins, also for the frames that lead up
// to it (the track moves towards the winner, never towards the overridden one).
TEST_F(LayoutTest, OfTwoKeyframesOnOneFrameTheLaterWinsEverywhere) {
    std::string file = layoutFile("twice.csb", R"({
      root: { name: "r", children: [ { name: "a" } ] },
      timeline: { tracks: [ { node: "a", property: "Rotation", keyframes: [
        { frame: 0, value: 0 }, { frame: 10, value: 1000 }, { frame: 10, value: 100 }, { frame: 20, value: 0 } ] } ] } })");
    RefPtr<Node> root(LayoutLoader::createNode(file));
    RefPtr<ActionTimeline> tl(LayoutLoader::createTimeline(file));
    ASSERT_TRUE(root && tl);
    runScene(root.get());
    root->runAction(tl.get());
    // Frame 5 tells the two apart: half way towards 100 is 50, while half way towards the
    // overridden 1000 would be 500. Frame 15 shows that the next stretch also starts from 100.
    const std::pair<int, float> rows[] = {{0, 0}, {5, 50}, {9, 90}, {10, 100}, {15, 50}, {20, 0}};
    for (auto [frame, want] : rows) {
        tl->gotoFrameAndPause(frame);
        EXPECT_NEAR(root->getChildByName("a")->getRotation(), want, 1e-3) << "frame " << frame;
    }
}

TEST_F(LayoutTest, EveryTrackPropertyApplies) {
    std::string file = layoutFile("tracks.csb", R"({
      root: { name: "r", children: [ { name: "s", kind: "Sprite", image: "sample/sampleEyeOpen.png" } ] },
      timeline: { tracks: [
        { node: "s", property: "Position", keyframes: [ { frame: 0, x: 0, y: 0 }, { frame: 10, x: 100, y: -50 } ] },
        { node: "s", property: "Scale", keyframes: [ { frame: 0, x: 1, y: 1 }, { frame: 10, x: 3, y: 0 } ] },
        { node: "s", property: "Opacity", keyframes: [ { frame: 0, value: 0 }, { frame: 10, value: 255 } ] },
        { node: "s", property: "Color", keyframes: [ { frame: 0, color: {r: 0, g: 100, b: 255} },
                                                      { frame: 10, color: {r: 255, g: 100, b: 0} } ] },
        { node: "s", property: "Visible", keyframes: [ { frame: 0, visible: true }, { frame: 5, visible: false } ] },
        { node: "s", property: "LocalZ", keyframes: [ { frame: 0, value: 1 }, { frame: 5, value: 7 } ] },
        { node: "s", property: "Image", keyframes: [ { frame: 0, image: "sample/sampleEyeOpen.png" },
                                                      { frame: 5, image: "sample/sampleStar.png" } ] }
      ] } })");
    RefPtr<Node> root(LayoutLoader::createNode(file));
    RefPtr<ActionTimeline> tl(LayoutLoader::createTimeline(file));
    ASSERT_TRUE(root && tl);
    root->runAction(tl.get());  // not in a running scene: starting still applies frame 0
    auto* s = dynamic_cast<Sprite*>(root->getChildByName("s"));
    ASSERT_NE(s, nullptr);
    // Both values differ from what the sprite was loaded with (opacity 255 and z 0 by default), so
    // they can only come from the keyframes at frame 0.
    EXPECT_EQ(s->getOpacity(), 0);
    EXPECT_EQ(s->getLocalZOrder(), 1);

    // Frame 4 is 0.4 of the way: x is 40 and y -20, the scale 1 + 0.4 · 2 = 1.8 by 1 - 0.4 = 0.6,
    // the opacity 0.4 · 255 = 102, and blue falls to 0.6 · 255 = 153. Visibility, z and image do
    // not blend; they hold their first keyframe until frame 5.
    tl->gotoFrameAndPause(4);
    EXPECT_EQ(s->getPosition(), Vec2(40, -20));
    EXPECT_NEAR(s->getScaleX(), 1.8f, 1e-5);
    EXPECT_NEAR(s->getScaleY(), 0.6f, 1e-5);
    EXPECT_EQ(s->getOpacity(), 102);
    EXPECT_EQ(s->getColor(), (Color3B{102, 100, 153}));
    EXPECT_TRUE(s->isVisible());
    EXPECT_EQ(s->getLocalZOrder(), 1);
    EXPECT_EQ(s->getFileName(), "sample/sampleEyeOpen.png");
    EXPECT_EQ(s->getContentSize(), Size(36, 36));

    tl->gotoFrameAndPause(5);
    // A keyframe takes effect on its own frame, not on the one after it.
    EXPECT_FALSE(s->isVisible());
    EXPECT_EQ(s->getLocalZOrder(), 7);
    EXPECT_EQ(s->getFileName(), "sample/sampleStar.png");
    // The layout gives this sprite no size, so the size follows the image when the track swaps it,
    // from 36 to 32 pixels square.
    EXPECT_EQ(s->getContentSize(), Size(32, 32));

    tl->gotoFrameAndPause(0);  // back again
    // The pose depends on the frame alone, not on what was applied before, so jumping backwards
    // undoes the later keyframes.
    EXPECT_TRUE(s->isVisible());
    EXPECT_EQ(s->getFileName(), "sample/sampleEyeOpen.png");
}

TEST_F(LayoutTest, PlayOnceAt30FramesPerSecond) {
    RefPtr<Node> room(LayoutLoader::createNode("sample/sampleRoom.csb"));
    RefPtr<ActionTimeline> tl(LayoutLoader::createTimeline("sample/sampleRoom.csb"));
    ASSERT_TRUE(room && tl);
    EXPECT_EQ(tl->getFrameRate(), 60);
    EXPECT_EQ(tl->getAnimationNames(), (std::vector<std::string>{"enter", "nod"}));
    runScene(room.get());
    room->runAction(tl.get());
    Node* man = room->getChildByName("man");
    // The file places "man" at (320, 300). Finding it at x -150 shows that merely starting the
    // action applied frame 0, with nothing played yet.
    EXPECT_EQ(man->getPosition(), Vec2(-150, 300));  // frame 0 applied at start
    EXPECT_FALSE(tl->isPlaying());

    // Paused at frame 0 until played.
    Director::getInstance()->mainLoop();
    EXPECT_EQ(tl->getCurrentFrame(), 0);

    int ends = 0;
    tl->setLastFrameCallback([&] { ++ends; });
    tl->play("enter", false);
    EXPECT_TRUE(tl->isPlaying());
    EXPECT_EQ(tl->getCurrentFrame(), 0);
    std::vector<int> frames;
    // At 2 timeline frames per game frame, 30 calls lead from 0 to 60. The four calls after that
    // show that the timeline stays there.
    for (int i = 0; i < 34; ++i) {
        Director::getInstance()->mainLoop();
        frames.push_back(tl->getCurrentFrame());
    }
    for (int i = 0; i < 30; ++i) EXPECT_EQ(frames[std::size_t(i)], 2 * (i + 1)) << "game frame " << i + 1;
    for (int i = 30; i < 34; ++i) EXPECT_EQ(frames[std::size_t(i)], 60) << "stands on the last frame";
    EXPECT_FALSE(tl->isPlaying());
    // The callback fires on arrival only, not again in the game frames the timeline spends
    // standing on its last frame.
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(man->getPosition(), Vec2(320, 300));
    EXPECT_EQ(room->getChildByName("go")->getOpacity(), 255);
}

TEST_F(LayoutTest, PlayLoopedAt30FramesPerSecond) {
    RefPtr<Node> room(LayoutLoader::createNode("sample/sampleRoom.csb"));
    RefPtr<ActionTimeline> tl(LayoutLoader::createTimeline("sample/sampleRoom.csb"));
    ASSERT_TRUE(room && tl);
    runScene(room.get());
    start(room.get(), tl.get());
    int ends = 0;
    tl->setLastFrameCallback([&] { ++ends; });
    tl->play("nod", true);
    // play() moves to the animation's first frame immediately; the first mainLoop then steps on
    // from 60 to 62.
    EXPECT_EQ(tl->getCurrentFrame(), 60);
    Node* head = room->findByPath("man/head");
    ASSERT_NE(head, nullptr);
    // Frames 60..120 are 61 frames; after 120 comes 60 again, keeping the step of 2.
    struct Row {
        // gameFrames is a running total, so the rows must be in ascending order. The frame is 60 +
        // (2 · gameFrames mod 61): after 31 that is 62 mod 61 = 1, hence 61, and after 61 it is
        // 122 mod 61 = 0, hence 60.
        int gameFrames, frame;
        // A rotation of -1 means that it is not checked in this row.
        float rotation;
    } rows[] = {{15, 90, 12}, {30, 120, 0}, {31, 61, -1}, {45, 89, -1}, {61, 60, 0}, {76, 90, 12}};
    int done = 0;
    for (const Row& r : rows) {
        for (; done < r.gameFrames; ++done) Director::getInstance()->mainLoop();
        EXPECT_EQ(tl->getCurrentFrame(), r.frame) << "after " << r.gameFrames << " game frames";
        if (r.rotation >= 0) {
            EXPECT_NEAR(head->getRotation(), r.rotation, 1e-4) << "after " << r.gameFrames;
        }
        EXPECT_TRUE(tl->isPlaying());
    }
    // The timeline has gone round twice by now and has stood exactly on frame 120, yet a loop does
    // not report its end.
    EXPECT_EQ(ends, 0);
}

TEST_F(LayoutTest, GotoAndPauseAndTakingOver) {
    RefPtr<Node> room(LayoutLoader::createNode("sample/sampleRoom.csb"));
    RefPtr<ActionTimeline> tl(LayoutLoader::createTimeline("sample/sampleRoom.csb"));
    ASSERT_TRUE(room && tl);
    runScene(room.get());
    room->runAction(tl.get());
    Node* head = room->findByPath("man/head");

    tl->gotoFrameAndPause(90);
    EXPECT_EQ(head->getRotation(), 12);  // a track bound through the nested layout
    // The timeline still runs as an action on the room; these frames show that a paused one is
    // stepped without moving.
    for (int i = 0; i < 5; ++i) Director::getInstance()->mainLoop();
    EXPECT_EQ(tl->getCurrentFrame(), 90);
    EXPECT_FALSE(tl->isPlaying());

    // play() also ends a pause and starts from the animation's first frame rather than from 90, so
    // 5 game frames later it stands on 10.
    tl->play("enter", false);
    for (int i = 0; i < 5; ++i) Director::getInstance()->mainLoop();
    EXPECT_EQ(tl->getCurrentFrame(), 10);
    tl->pause();
    for (int i = 0; i < 5; ++i) Director::getInstance()->mainLoop();
    EXPECT_EQ(tl->getCurrentFrame(), 10);

    // Playing another animation takes over from the first one.
    tl->play("enter", false);
    for (int i = 0; i < 3; ++i) Director::getInstance()->mainLoop();
    // "enter" has reached frame 6 here. The switch jumps straight to frame 60 without first
    // running "enter" to its end.
    tl->play("nod", false);
    EXPECT_EQ(tl->getCurrentAnimation(), "nod");
    EXPECT_EQ(tl->getCurrentFrame(), 60);
    // "nod" needs 30 game frames for 60 to 120; the ten extra ones show that it stops there.
    for (int i = 0; i < 40; ++i) Director::getInstance()->mainLoop();
    EXPECT_EQ(tl->getCurrentFrame(), 120);
    EXPECT_FALSE(tl->isPlaying());
}

// play() may come before runAction(). The choice of animation is kept, and starting the action
// then poses the animation's first frame instead of frame 0.
TEST_F(LayoutTest, PlayedBeforeItRunsStartsOnTheFirstFrame) {
    RefPtr<Node> room(LayoutLoader::createNode("sample/sampleRoom.csb"));
    RefPtr<ActionTimeline> tl(LayoutLoader::createTimeline("sample/sampleRoom.csb"));
    runScene(room.get());
    tl->play("nod", true);
    // Frame 0 would have moved "man" to x -150, so the position from the file shows that play()
    // leaves the nodes alone as long as there is no target.
    EXPECT_EQ(room->getChildByName("man")->getPosition(), Vec2(320, 300));  // nothing applied yet
    // The 45 is a marker: the rotation of 0 expected below can only come from the track.
    room->findByPath("man/head")->setRotation(45);
    room->runAction(tl.get());
    EXPECT_EQ(tl->getCurrentFrame(), 60);
    EXPECT_EQ(room->findByPath("man/head")->getRotation(), 0);  // frame 60 applied on start
    for (int i = 0; i < 3; ++i) Director::getInstance()->mainLoop();
    // start() is not used here, so whether the first mainLoop already steps the action is left
    // open. The checks therefore ask for progress in steps of 2 and not for an exact frame.
    EXPECT_GT(tl->getCurrentFrame(), 60);
    EXPECT_EQ(tl->getCurrentFrame() % 2, 0);
}

TEST_F(LayoutTest, SkippedFramesStillApplyConstantKeyframes) {
    // Keyframes on odd frames; at 60 timeline fps a 30 fps game only lands on even ones, and a
    // 5 fps game jumps 12 frames at a time.
    std::string file = layoutFile("skips.csb", R"({
      root: { name: "r", children: [ { name: "s", kind: "Sprite", image: "sample/sampleEyeOpen.png" } ] },
      timeline: {
        tracks: [
          { node: "s", property: "Visible", keyframes: [ { frame: 0, visible: true }, { frame: 3, visible: false },
                                                         { frame: 7, visible: true }, { frame: 13, visible: false } ] },
          { node: "s", property: "Image", keyframes: [ { frame: 0, image: "sample/sampleEyeOpen.png" },
                                                       { frame: 5, image: "sample/sampleEyeClosed.png" },
                                                       { frame: 11, image: "sample/sampleStar.png" } ] } ],
        animations: [ { name: "all", first_frame: 0, last_frame: 30 } ] } })");
    struct Case {
        // At 60 timeline frames per second, 1/30 s is a step of 2 frames and 1/5 s one of 12.
        double interval;
        // With steps of 2, the keyframe at 3 shows from frame 4, the one at 7 from 8 and the one
        // at 13 from 14. With steps of 12, the first step passes both 3 and 7, and the later one
        // decides, so the sprite is visible. The third step would reach 36 and stops at 30.
        std::vector<std::pair<int, bool>> frameVisible;  // timeline frame after each game frame
        std::vector<std::string> images;
    } cases[] = {
        {1.0 / 30,
         {{2, true}, {4, false}, {6, false}, {8, true}, {10, true}, {12, true}, {14, false}},
         {"sampleEyeOpen.png", "sampleEyeOpen.png", "sampleEyeClosed.png", "sampleEyeClosed.png", "sampleEyeClosed.png",
          "sampleStar.png", "sampleStar.png"}},
        {1.0 / 5, {{12, true}, {24, false}, {30, false}}, {"sampleStar.png", "sampleStar.png", "sampleStar.png"}},
    };
    for (const Case& c : cases) {
        // Tree and timeline are loaded anew for each interval, so the second case does not begin
        // with the sprite as the first one left it.
        RefPtr<Node> root(LayoutLoader::createNode(file));
        RefPtr<ActionTimeline> tl(LayoutLoader::createTimeline(file));
        ASSERT_TRUE(root && tl);
        runScene(root.get(), c.interval);
        start(root.get(), tl.get());
        tl->play("all", false);
        auto* s = dynamic_cast<Sprite*>(root->getChildByName("s"));
        for (std::size_t i = 0; i < c.frameVisible.size(); ++i) {
            Director::getInstance()->mainLoop();
            EXPECT_EQ(tl->getCurrentFrame(), c.frameVisible[i].first) << "interval " << c.interval << " step " << i;
            EXPECT_EQ(s->isVisible(), c.frameVisible[i].second) << "interval " << c.interval << " step " << i;
            EXPECT_EQ(s->getFileName(), "sample/" + c.images[i]) << "interval " << c.interval << " step " << i;
        }
        // The Director is reset while root is still held, so that the next case starts its own
        // scene on a fresh one. runScene sets the interval again.
        Director::reset();
    }
}

TEST_F(LayoutTest, NestedLayoutRunsItsOwnTimeline) {
    RefPtr<Node> room(LayoutLoader::createNode("sample/sampleRoom.csb"));
    RefPtr<ActionTimeline> roomTl(LayoutLoader::createTimeline("sample/sampleRoom.csb"));
    RefPtr<ActionTimeline> manTl(LayoutLoader::createTimeline("sample/sampleMan.csb"));
    ASSERT_TRUE(room && roomTl && manTl);
    runScene(room.get());
    Node* man = room->getChildByName("man");
    // Two timelines run at once on different nodes of one tree. This one reaches into the nested
    // layout from the outside, with paths that begin at the room, and manTl works from "man".
    room->runAction(roomTl.get());
    start(man, manTl.get());  // tracks "head/eyeL" resolve from the nested root
    roomTl->play("nod", true);
    manTl->play("blink", false);
    auto* eye = dynamic_cast<Sprite*>(room->findByPath("man/head/eyeL"));
    ASSERT_NE(eye, nullptr);
    for (int i = 0; i < 12; ++i) Director::getInstance()->mainLoop();  // frame 24
    EXPECT_EQ(manTl->getCurrentFrame(), 24);
    EXPECT_EQ(eye->getFileName(), "sample/sampleEyeClosed.png");
    // Both moved 24 frames in the same 12 calls, but "nod" begins at 60 and "blink" at 0, so
    // neither disturbs the other's position.
    EXPECT_EQ(roomTl->getCurrentFrame(), 84);
    for (int i = 0; i < 3; ++i) Director::getInstance()->mainLoop();  // frame 30
    EXPECT_EQ(eye->getFileName(), "sample/sampleEyeOpen.png");
}

TEST_F(LayoutTest, SeveralInstancesOfOneFileOnOneNode) {
    std::string file = layoutFile("two.csb", R"({
      root: { name: "r", children: [ { name: "a" }, { name: "b" } ] },
      timeline: {
        tracks: [ { node: "a", property: "Rotation", keyframes: [ { frame: 0, value: 0 }, { frame: 100, value: 100 } ] } ],
        animations: [ { name: "go", first_frame: 0, last_frame: 100 } ] } })");
    RefPtr<Node> root(LayoutLoader::createNode(file));
    RefPtr<ActionTimeline> one(LayoutLoader::createTimeline(file));
    RefPtr<ActionTimeline> two(LayoutLoader::createTimeline(file));
    ASSERT_TRUE(root && one && two);
    // Each load gives an instance with its own current frame and play state, even for the same
    // file.
    EXPECT_NE(one.get(), two.get());
    runScene(root.get());
    root->runAction(one.get());
    start(root.get(), two.get());
    one->play("go", false);
    // Both timelines key the same node. Playing "one" sets the rotation to 0, and this later call
    // overwrites it with 50.
    two->gotoFrameAndPause(50);
    EXPECT_EQ(root->getChildByName("a")->getRotation(), 50);  // the last one applied wins
    for (int i = 0; i < 5; ++i) Director::getInstance()->mainLoop();
    EXPECT_EQ(one->getCurrentFrame(), 10);
    EXPECT_EQ(two->getCurrentFrame(), 50);
    // The paused instance does not apply its pose again in each game frame. It keeps its frame 50,
    // while the node follows the one that is playing.
    EXPECT_EQ(root->getChildByName("a")->getRotation(), 10);
    EXPECT_EQ(root->getNumberOfRunningActions(), 2u);

    // A clone is a third, fresh instance.
    RefPtr<ActionTimeline> three(one->clone());
    // The original stands on frame 10 and is playing; the clone takes over neither.
    EXPECT_EQ(three->getCurrentFrame(), 0);
    EXPECT_FALSE(three->isPlaying());
}

// Two instances of one file on one node: a played animation sets only the tracks it keys (a
// keyframe inside its frames, or keyframes on both sides of them), so an idle loop on one instance
// never pulls back what an animation on the other moved. Standing at frame 0 and
// gotoFrameAndPause still pose every track.
TEST_F(LayoutTest, AnAnimationAppliesOnlyTheTracksItKeys) {
    std::string file = layoutFile("parts.csb", R"({
      root: { name: "r", children: [ { name: "shelf" }, { name: "arm" }, { name: "eye" } ] },
      timeline: {
        tracks: [
          { node: "shelf", property: "Position", keyframes: [ { frame: 0, x: 0, y: 0 }, { frame: 10, x: 100, y: 0 },
                                                              { frame: 15, x: 0, y: 0 } ] },
          { node: "arm", property: "Rotation", keyframes: [ { frame: 20, value: 0 }, { frame: 30, value: 30 },
                                                            { frame: 40, value: 0 } ] },
          { node: "eye", property: "Opacity", keyframes: [ { frame: 0, value: 255 }, { frame: 60, value: 55 } ] } ],
        animations: [ { name: "open", first_frame: 0, last_frame: 10 }, { name: "close", first_frame: 10, last_frame: 15 },
                      { name: "wave", first_frame: 20, last_frame: 40 },
                      { name: "look", first_frame: 25, last_frame: 35 } ] } })");
    RefPtr<Node> root(LayoutLoader::createNode(file));
    RefPtr<ActionTimeline> scene(LayoutLoader::createTimeline(file));
    RefPtr<ActionTimeline> idle(LayoutLoader::createTimeline(file));
    ASSERT_TRUE(root && scene && idle);
    runScene(root.get());
    root->runAction(scene.get());
    start(root.get(), idle.get());
    Node* shelf = root->getChildByName("shelf");
    Node* arm = root->getChildByName("arm");
    Node* eye = root->getChildByName("eye");

    scene->play("open", false);
    idle->play("wave", true);
    // Eight game frames are 16 timeline frames. "open" has been done at frame 10 since the fifth,
    // and "wave" stands on 36, where the arm is on its way back down from 30 to 0.
    for (int i = 0; i < 8; ++i) Director::getInstance()->mainLoop();
    EXPECT_EQ(scene->getCurrentFrame(), 10);
    // All shelf keyframes lie before frame 20, the last of them (0, 0) at 15. If "wave" applied
    // every track, it would hold that value and pull the shelf back from (100, 0).
    EXPECT_EQ(shelf->getPosition(), Vec2(100, 0)) << "the loop on the other instance keys no shelf";
    EXPECT_GT(arm->getRotation(), 0);
    // "wave" lies inside the eye track's keyframes (0 and 60), so it moves the eye as well.
    EXPECT_LT(eye->getOpacity(), 255);

    // "look" has no arm keyframe inside it but lies between two: the arm is still its track.
    idle->play("look", false);
    // Playing poses the first frame at once: 25 is half way between the arm's keyframes at 20
    // (value 0) and 30 (value 30), which gives 15.
    EXPECT_EQ(arm->getRotation(), 15);
    EXPECT_EQ(shelf->getPosition(), Vec2(100, 0));

    idle->gotoFrameAndPause(0);  // a pose of every track
    EXPECT_EQ(shelf->getPosition(), Vec2(0, 0));
    // Frame 0 lies before the arm's first keyframe at 20, so the track gives that keyframe's
    // value, 0.
    EXPECT_EQ(arm->getRotation(), 0);
    EXPECT_EQ(eye->getOpacity(), 255);
}

TEST_F(LayoutTest, UnresolvedTrackPathWarnsOnce) {
    std::string file = layoutFile("lost.csb", R"({
      root: { name: "r" },
      timeline: { tracks: [ { node: "ghost/arm", property: "Rotation", keyframes: [ { frame: 0, value: 5 } ] } ],
                  animations: [ { name: "a", first_frame: 0, last_frame: 10 } ] } })");
    RefPtr<Node> root(LayoutLoader::createNode(file));
    RefPtr<ActionTimeline> tl(LayoutLoader::createTimeline(file));
    runScene(root.get());
    testing::internal::CaptureStderr();
    start(root.get(), tl.get());
    tl->play("a", true);
    // The looping animation would apply the lost track in every one of these game frames, which is
    // where a repeated warning would show.
    for (int i = 0; i < 10; ++i) Director::getInstance()->mainLoop();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ghost/arm"), std::string::npos) << err;
    // The first and the last match are at the same place only if there is a single one. The check
    // above is needed as well, since two failed searches would also compare equal.
    EXPECT_EQ(err.find("ghost/arm"), err.rfind("ghost/arm")) << "warned more than once: " << err;
}

TEST_F(LayoutTest, TimelineCallsAreTraced) {
    fs::path tracePath = tmp / "trace.jsonl";
    ASSERT_TRUE(Trace::open(tracePath.string()));
    RefPtr<Node> room(LayoutLoader::createNode("sample/sampleRoom.csb"));
    RefPtr<ActionTimeline> tl(LayoutLoader::createTimeline("sample/sampleRoom.csb"));
    runScene(room.get());
    start(room.get(), tl.get());
    tl->play("nod", true);
    // One game frame takes the timeline from 60 to 62, the frame that the pause event has to
    // report.
    Director::getInstance()->mainLoop();
    tl->pause();
    tl->gotoFrameAndPause(7);
    testing::internal::CaptureStderr();
    tl->play("dance", false);  // unknown: one warning, nothing else
    std::string err = testing::internal::GetCapturedStderr();
    // The trace is closed before it is read back, so that everything written so far is in the
    // file.
    Trace::close();

    // The rejected play() leaves the state as it was: still paused on frame 7. The current
    // animation is still "nod", as neither pause() nor gotoFrameAndPause() clears it.
    EXPECT_EQ(tl->getCurrentFrame(), 7);
    EXPECT_FALSE(tl->isPlaying());
    EXPECT_EQ(tl->getCurrentAnimation(), "nod");
    EXPECT_NE(err.find("dance"), std::string::npos);
    EXPECT_NE(err.find("sample/sampleRoom.csb"), std::string::npos);

    std::vector<std::string> timeline, warnings;
    for (const std::string& l : traceLines(tracePath)) {
        // The warning goes to the trace as a log event besides stderr, so the two kinds of line
        // are picked out separately.
        if (l.find("\"ev\":\"timeline\"") != std::string::npos) timeline.push_back(l);
        if (l.find("dance") != std::string::npos && l.find("\"ev\":\"log\"") != std::string::npos)
            warnings.push_back(l);
    }
    // Only play, pause and goto count. Starting the action writes no timeline event, and neither
    // does the play() that was refused.
    ASSERT_EQ(timeline.size(), 3u);
    // Rows with fewer than five parts are filled up with "", which find() locates in any line, so
    // the filler always passes.
    const char* want[][5] = {
        {"\"file\":\"sample/sampleRoom.csb\"", "\"node\":\"sampleRoom\"", "\"op\":\"play\"", "\"anim\":\"nod\"",
         "\"loop\":true"},
        {"\"file\":\"sample/sampleRoom.csb\"", "\"node\":\"sampleRoom\"", "\"op\":\"pause\"", "\"frame\":62", ""},
        {"\"file\":\"sample/sampleRoom.csb\"", "\"node\":\"sampleRoom\"", "\"op\":\"goto\"", "\"frame\":7", ""},
    };
    for (std::size_t i = 0; i < 3; ++i)
        for (const char* part : want[i])
            EXPECT_NE(timeline[i].find(part), std::string::npos) << timeline[i] << " lacks " << part;
    EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(LayoutTest, EmptyTimelineAndFrameRateFromTheFile) {
    std::string plain = layoutFile("plain.csb", R"({ root: { name: "r" } })");
    // A layout without a timeline is a valid file: the caller gets an empty timeline at the
    // default rate, whereas a refused file gives null.
    RefPtr<ActionTimeline> tl(LayoutLoader::createTimeline(plain));
    ASSERT_TRUE(tl);
    EXPECT_TRUE(tl->getAnimationNames().empty());
    EXPECT_EQ(tl->getFrameRate(), 60);

    // At 30 timeline frames per second a 30 fps game advances one frame per game frame.
    std::string slow = layoutFile("slow.csb", R"({ root: { name: "r" },
      timeline: { frame_rate: 30, animations: [ { name: "a", first_frame: 0, last_frame: 100 } ] } })");
    RefPtr<Node> root(LayoutLoader::createNode(slow));
    RefPtr<ActionTimeline> t2(LayoutLoader::createTimeline(slow));
    runScene(root.get());
    start(root.get(), t2.get());
    t2->play("a", false);
    for (int i = 0; i < 7; ++i) Director::getInstance()->mainLoop();
    EXPECT_EQ(t2->getCurrentFrame(), 7);
    // The file states no duration and has no tracks, so the 100 comes from the last frame of the
    // animation.
    EXPECT_EQ(t2->getDuration(), 100);
}

TEST_F(LayoutTest, ParticleNodeDrawsInTheSceneOnceVisible) {
    RefPtr<Node> room(LayoutLoader::createNode("sample/sampleRoom.csb"));
    RefPtr<ActionTimeline> tl(LayoutLoader::createTimeline("sample/sampleRoom.csb"));
    runScene(room.get());
    start(room.get(), tl.get());
    tl->play("enter", false);
    auto* sparkle = dynamic_cast<ParticleSystem*>(room->getChildByName("sparkle"));
    ASSERT_NE(sparkle, nullptr);
    // The first 30 calls bring "enter" to frame 60; one more gives the particle system a game
    // frame after it has become visible.
    for (int i = 0; i < 31; ++i) Director::getInstance()->mainLoop();
    EXPECT_TRUE(sparkle->isVisible());  // keyframe 59, reached at frame 60
    EXPECT_GT(sparkle->getParticleCount(), 0u);
    std::size_t drawn = 0;
    for (const DrawCommand& c : Director::getInstance()->getDrawList().commands())
        if (c.node == sparkle) ++drawn;
    // Each live particle appears as one draw command that carries its system's node, so the counts
    // have to agree for the frame drawn last.
    EXPECT_EQ(drawn, sparkle->getParticleCount());
}
