// The asset build: every source under assets-src/ has its built file (PNG size and format, layout
// binaries, copies, sounds of each recipe kind), the layout reference check (in process and as
// the build's tool) and the sound recipe script's refusal of unsafe or broken lines.
#include "LayoutJson.h"
#include "Process.h"

#include "app/SearchPaths.h"

#include <engine/layout/LayoutCheck.h>
#include <engine/layout/LayoutLoader.h>
#include <engine/platform/FileUtils.h>
#include <engine/scene/Director.h>
#include <engine/scene/Node.h>
#include <engine/scene/Texture.h>

#include <flatbuffers/idl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

using namespace engine;

namespace {
// The paths come from the app's own table, so the layout checks below resolve a bare name such as
// "there.png" by the same list as the app.
std::vector<std::string> searchPaths() { return {std::begin(kAssetSearchPaths), std::end(kAssetSearchPaths)}; }
}  // namespace
namespace fs = std::filesystem;

namespace {

// Both roots are compile definitions set by the build. A source's path relative to its group
// folder under kSrc is also the path of its built file under kOut, sometimes with a new extension.
const fs::path kSrc = fs::path(TUFTWICK_SOURCE_DIR) / "assets-src";
const fs::path kOut = TUFTWICK_ASSETS_DIR;

using testfiles::compileLayout;
using testfiles::ProcessResult;
using testfiles::readAll;
using testfiles::runProcess;
using testfiles::writeAll;

// Walks the tree recursively and sorts the result, because directory iteration has no fixed order.
// The extension includes its dot (".svg"), and an empty one takes every regular file. A missing
// directory gives an empty list, so a caller that must not pass on nothing has to assert that the
// list is not empty.
std::vector<fs::path> filesUnder(const fs::path& dir, const std::string& ext = "") {
    std::vector<fs::path> out;
    if (!fs::is_directory(dir)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && (ext.empty() || e.path().extension() == ext)) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// The path is taken by value because replace_extension changes it in place; the caller's path
// stays as it was.
std::string withExtension(fs::path rel, const char* ext) { return rel.replace_extension(ext).string(); }

// Reads a big-endian number, the byte order of PNG: 00 00 01 2C gives 300. The cast to unsigned
// char comes before the widening, since a signed char of 0xFF would otherwise fill the upper bits
// with ones. Nothing checks the range, so the caller must first make sure that at + 3 is inside
// the string.
uint32_t be32(const std::string& s, std::size_t at) {
    auto b = [&](std::size_t i) { return uint32_t(static_cast<unsigned char>(s[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}
// The little-endian twin, for WAV headers: 44 AC 00 00 gives 44100. It has the same precondition
// on the string's length.
uint32_t le32(const std::string& s, std::size_t at) {
    auto b = [&](std::size_t i) { return uint32_t(static_cast<unsigned char>(s[at + i])); };
    return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}
// The two bytes are promoted to int for the shift and the OR, so the result is cast back to 16
// bits.
uint16_t le16(const std::string& s, std::size_t at) {
    return uint16_t(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}

// Gives each test an empty scratch folder. The process id in its name keeps test processes running
// side by side apart; tests in one process get the same name, so TearDown has to remove the folder
// between them.
struct AssetTest : ::testing::Test {
    fs::path tmp;
    void SetUp() override {
        tmp = fs::temp_directory_path() / ("tuftwick-assets-" + std::to_string(::getpid()));
        fs::create_directories(tmp);
    }
    void TearDown() override {
        Director::reset();
        // With an error_code, a failed removal does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(tmp, ec);
    }
};

}  // namespace

// --- what the build made ----------------------------------------------------------------------------

TEST_F(AssetTest, EverySvgBecomesAn8BitRgbaPngOfItsOwnSize) {
    // [^>]* keeps the match inside the opening svg tag, and the \s before the name keeps
    // "stroke-width" from counting as width. The closing quote must follow the number or "px", so
    // a size such as "100%" does not match.
    std::regex widthRe(R"re(<svg[^>]*\swidth="([0-9.]+)(px)?")re"),
        heightRe(R"re(<svg[^>]*\sheight="([0-9.]+)(px)?")re");
    std::vector<fs::path> svgs = filesUnder(kSrc / "art", ".svg");
    ASSERT_FALSE(svgs.empty());
    for (const fs::path& svg : svgs) {
        fs::path rel = fs::relative(svg, kSrc / "art");
        fs::path png = kOut / withExtension(rel, ".png");
        std::string bytes = readAll(png);
        // 33 bytes are the 8-byte PNG signature and the whole IHDR chunk (4 length, 4 type, 13
        // data, 4 CRC). This has to be an ASSERT, because the reads at fixed offsets below rely on
        // it.
        ASSERT_GE(bytes.size(), 33u) << png << " is missing or empty";
        // The signature's first byte is 0x89, so the letters start at index 1.
        EXPECT_EQ(bytes.substr(1, 3), "PNG") << png;
        // IHDR's data starts at offset 16: width at 16, height at 20, bit depth at 24, colour type
        // at 25.
        EXPECT_EQ(int(bytes[24]), 8) << png << ": bit depth";
        EXPECT_EQ(int(bytes[25]), 6) << png << ": colour type (6 = RGBA)";
        std::string text = readAll(svg);
        std::smatch w, h;
        // An SVG without a readable width and height skips the size checks; only its format has
        // been checked.
        if (std::regex_search(text, w, widthRe) && std::regex_search(text, h, heightRe)) {
            // Placed at the SVG's size; made at it, or (art always drawn small) at half of it.
            uint32_t svgW = uint32_t(std::lround(std::stod(w[1]))), svgH = uint32_t(std::lround(std::stod(h[1])));
            int placedW = 0, placedH = 0;
            TextureOpacity opacity;
            // The placed size reported here can differ from the pixel size in IHDR: art made at
            // half size must still report the SVG's full size, or it would be drawn too small.
            ASSERT_TRUE(TextureCache::readPngInfo(png.string(), placedW, placedH, opacity)) << png;
            EXPECT_EQ(uint32_t(placedW), svgW) << png << ": width";
            EXPECT_EQ(uint32_t(placedH), svgH) << png << ": height";
            // Half sizes round up, so an SVG 101 wide may have a PNG 51 wide. Both sides must be
            // halved together.
            bool half = be32(bytes, 16) == (svgW + 1) / 2 && be32(bytes, 20) == (svgH + 1) / 2;
            EXPECT_TRUE((be32(bytes, 16) == svgW && be32(bytes, 20) == svgH) || half)
                << png << ": " << be32(bytes, 16) << "x" << be32(bytes, 20);
            // The dress-up's shirts (drawn at 0.41x at most) are the art made at half size.
            std::string r = rel.generic_string();
            // This works both ways: the listed shirt art must be at half size, and no other art
            // may be. rfind with position 0 is a prefix test.
            EXPECT_EQ(half, r.rfind("dressup/dress/", 0) == 0 || r == "dressup/dress_base.svg") << png;
        }
    }
}

TEST_F(AssetTest, EveryLayoutParticleAndCopiedFileIsBuilt) {
    for (const fs::path& json : filesUnder(kSrc / "layouts", ".json")) {
        fs::path rel = fs::relative(json, kSrc / "layouts");
        std::string csb = withExtension(rel, ".csb");
        std::vector<LayoutReference> refs;
        std::string error;
        // Only that the binary exists and can be read as a layout matters here; refs is thrown
        // away. Whether the references resolve is tested by EveryBuiltLayoutPassesTheCheck.
        EXPECT_TRUE(listLayoutReferences(readAll(kOut / csb), refs, error)) << csb << ": " << error;
    }
    // Files in these two groups keep their name and extension and must match their source byte for
    // byte.
    for (const char* group : {"particles", "copy"}) {
        for (const fs::path& src : filesUnder(kSrc / group)) {
            fs::path rel = fs::relative(src, kSrc / group);
            EXPECT_EQ(readAll(kOut / rel), readAll(src)) << group << "/" << rel.string() << " is not copied as is";
        }
    }
}

// The sounds the recipes make: each line's dest and kind (a line ending in "\\" goes on on the next).
struct Recipe {
    // file is the bare name of the recipe list, such as "sample.txt", dest is a path relative to
    // kOut, and kind is the word that says how the sound is made, such as "speak" or "tone".
    std::string file, dest, kind;
    double level = 0;  // level=DB, 0 when the line has none
};
// Reads just enough of the recipe format for the tests and leaves a kind's arguments alone. For
// example, "sounds/x.mp3 level=-20 speak hello" gives dest "sounds/x.mp3", level -20 and kind
// "speak".
std::vector<Recipe> readRecipes() {
    std::vector<Recipe> out;
    for (const fs::path& recipes : filesUnder(kSrc / "sounds", ".txt")) {
        std::ifstream in(recipes);
        std::string text;
        for (std::string line; std::getline(in, line);) {
            // Without a '#', find returns npos and substr keeps the whole line. Comments and
            // trailing blanks go first, so a backslash followed by either still counts as the
            // line's end.
            line = line.substr(0, line.find('#'));
            while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
            if (!line.empty() && line.back() == '\\') {
                // A space takes the backslash's place, so the last word here and the first word of
                // the next line stay apart.
                text += line.substr(0, line.size() - 1) + " ";
                continue;
            }
            text += line;
            std::istringstream words(text);
            // The stream holds its own copy, so text can be emptied now. It must happen before the
            // continue below, or a skipped line would run into the next one.
            text.clear();
            Recipe r;
            r.file = recipes.filename().string();
            // Blank and comment-only lines have no words and end here.
            if (!(words >> r.dest >> r.kind)) continue;
            // level= is optional and stands before the kind, so it is first read into kind; the
            // real kind is then the next word.
            if (r.kind.rfind("level=", 0) == 0) {
                r.level = std::stod(r.kind.substr(6));
                words >> r.kind;
            }
            out.push_back(r);
        }
    }
    return out;
}

// Both are in dBFS, where 0 is full scale and quieter is more negative. A figure that is not found
// in sox's output stays 0, which as a peak fails the limit of -1 dB.
struct Levels {
    double rms = 0, peak = 0;
};
// RMS and peak level (dBFS) of a sound file, from sox's stats.
Levels soundLevels(const fs::path& file, const fs::path& tmp) {
    // -n gives sox a null output, so the file is only measured and no sound is written.
    ProcessResult r = runProcess({"sox", file.string(), "-n", "stats"}, tmp / "stats.txt");
    EXPECT_EQ(r.status, 0) << file << "\n" << r.output;
    Levels l;
    std::smatch m;
    // For a stereo file sox prints the overall figure first and then one for each channel; the
    // pattern takes the first number after the label.
    if (std::regex_search(r.output, m, std::regex(R"(RMS lev dB\s+(-?[0-9.]+))"))) l.rms = std::stod(m[1]);
    if (std::regex_search(r.output, m, std::regex(R"(Pk lev dB\s+(-?[0-9.]+))"))) l.peak = std::stod(m[1]);
    return l;
}

TEST_F(AssetTest, EverySoundRecipeIsBuilt) {
    std::size_t sounds = 0;
    for (const Recipe& recipe : readRecipes()) {
        {
            const std::string& dest = recipe.dest;
            const std::string recipes = recipe.file;
            std::string bytes = readAll(kOut / dest);
            // The size check also guards the fixed offsets read below, so it must stop the test
            // when it fails.
            ASSERT_GT(bytes.size(), 100u) << dest << " (" << recipes << ") is missing or tiny";
            if (fs::path(dest).extension() == ".mp3") {
                // An MP3 starts either with an ID3 tag or directly with a frame, whose sync is
                // eleven set bits: 0xFF, then a byte with its top three bits set. FF FB passes,
                // for example.
                bool id3 = bytes.compare(0, 3, "ID3") == 0;
                bool sync = static_cast<unsigned char>(bytes[0]) == 0xff &&
                            (static_cast<unsigned char>(bytes[1]) & 0xe0) == 0xe0;
                EXPECT_TRUE(id3 || sync) << dest << " is not an mp3";
            } else {
                // A WAV starts with "RIFF", a 4-byte size, then "WAVE" at offset 8.
                EXPECT_EQ(bytes.substr(0, 4), "RIFF") << dest;
                EXPECT_EQ(bytes.substr(8, 4), "WAVE") << dest;
            }
            ++sounds;
        }
    }
    // Keeps the test from passing when the recipe lists are not found or readRecipes returns
    // almost nothing.
    EXPECT_GE(sounds, 4u);

    // The sample noise is a 1 s mono 44.1 kHz wav.
    std::string wav = readAll(kOut / "sounds/sampleNoise.wav");
    // 44 is the size of the plain WAV header; the channel count sits at 22, the sample rate at 24
    // and the bytes per second at 28.
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(le16(wav, 22), 1) << "channels";
    EXPECT_EQ(le32(wav, 24), 44100u) << "sample rate";
    uint32_t bytesPerSecond = le32(wav, 28);
    ASSERT_GT(bytesPerSecond, 0u);
    // What follows the header is taken as sound data. At 16 bits, mono and 44100 Hz that is 88200
    // bytes a second, so 88200 data bytes make 1.0 s.
    EXPECT_NEAR(double(wav.size() - 44) / bytesPerSecond, 1.0, 0.01) << "length in seconds";
}

// The mix as a child hears it: every spoken line at least 8 dB (RMS) above the music bed, the
// effects between the two, and no file peaking above -1 dBFS.
TEST_F(AssetTest, EveryVoiceIsClearlyAboveTheMusicAndNothingClips) {
    Levels music = soundLevels(kOut / "sounds/bg.mp3", tmp);
    // 0 dB is the top of the scale, so the first voice measured replaces it. If it is still 0
    // after the loop, no voice was seen, and the ASSERT below reports that.
    double quietestVoice = 0;
    // Effects are kept for a second pass, because the quietest voice is known only when all
    // recipes have been measured.
    std::vector<std::pair<std::string, Levels>> effects;
    for (const Recipe& r : readRecipes()) {
        if (r.file == "sample.txt") continue;
        Levels l = soundLevels(kOut / r.dest, tmp);
        EXPECT_LE(l.peak, -1.0) << r.dest << " peaks above -1 dBFS";
        if (r.kind == "speak") {
            // With the music at -30 dB, for example, a voice must reach at least -22 dB.
            EXPECT_GE(l.rms, music.rms + 8) << r.dest << ": " << l.rms << " dB against the music's " << music.rms;
            quietestVoice = std::min(quietestVoice, l.rms);
        } else if (r.dest != "sounds/bg.mp3") {
            // The music itself is left out, since it could never be strictly louder than itself.
            effects.emplace_back(r.dest, l);
        }
    }
    ASSERT_LT(quietestVoice, 0) << "no voice found";
    for (const auto& [dest, l] : effects) {
        EXPECT_GT(l.rms, music.rms) << dest << " is under the music";
        EXPECT_LT(l.rms, quietestVoice) << dest << " is louder than the quietest voice (" << quietestVoice << ")";
    }
}

// A work loop played looped must not dip where it starts again: a loop recipe folds its extra end
// over its start. Measured on a WAV (exact length, as the game's decoder gives an mp3 too): the
// 45 ms across the loop point is as loud as the loop's other 45 ms stretches.
TEST_F(AssetTest, ALoopRunsIntoItsStartWithoutADip) {
    // The script works in two steps: "split" checks the recipe lists and writes one .recipe file
    // per sound into a work folder, then "make" turns one such file into its sound.
    const std::string script = std::string(TUFTWICK_SOURCE_DIR) + "/tools/sounds.py";
    fs::path recipes = tmp / "loops.txt";
    writeAll(recipes,
             "sounds/rub.wav noise loop 2 pink highpass 250 lowpass 1800 tremolo 4 60 vol 0.5\n"
             "sounds/hum.wav tone loop 2 sawtooth 120 synth 2 sine mix 240 lowpass 2000 vol 0.3\n");
    fs::path work = tmp / "work";
    ProcessResult split = runProcess({"python3", script, "split", work.string(), recipes.string()}, tmp / "out.txt");
    ASSERT_EQ(split.status, 0) << split.output;
    for (const char* name : {"rub.wav", "hum.wav"}) {
        fs::path out = tmp / "assets/sounds" / name;
        ProcessResult make = runProcess(
            {"python3", script, "make", (work / "sounds" / (std::string(name) + ".recipe")).string(), out.string()},
            tmp / "out.txt");
        ASSERT_EQ(make.status, 0) << make.output;
        fs::path raw = tmp / "loop.raw";
        // Converted to headerless 16-bit mono, so that the file's bytes are the samples and
        // nothing else.
        ASSERT_EQ(
            runProcess({"sox", out.string(), "-b", "16", "-e", "signed-integer", "-c", "1", "-t", "raw", raw.string()},
                       tmp / "out.txt")
                .status,
            0);
        std::string bytes = readAll(raw);
        std::vector<int16_t> x(bytes.size() / 2);
        // Copied rather than read through a cast pointer, which the aliasing and alignment rules
        // do not allow for a char buffer.
        std::memcpy(x.data(), bytes.data(), x.size() * 2);
        // 2 s at 44100 Hz is 88200 samples. The extra end that is folded over the start must not
        // make the loop longer or shorter.
        ASSERT_EQ(x.size(), 88200u) << name << ": the loop is its asked length";
        const std::size_t w = 1984;           // 45 ms
        auto rmsDb = [&](std::size_t from) {  // a window that may run over the end into the start
            double sum = 0;
            for (std::size_t i = 0; i < w; ++i) {
                // The modulo carries a window past the last sample on to the first, as looped
                // playback does. Dividing by 32768 scales the samples to -1 to 1.
                double v = x[(from + i) % x.size()] / 32768.0;
                sum += v * v;
            }
            // Ten times the log of the mean square equals twenty times the log of the RMS. The
            // tiny term keeps the log finite: pure silence gives -120 dB.
            return 10 * std::log10(sum / double(w) + 1e-12);
        };
        std::vector<double> windows;
        // Only whole windows count: 44 of them fit, and the last 904 samples are left out here.
        // The seam window covers the very end.
        for (std::size_t at = 0; at + w <= x.size(); at += w) windows.push_back(rmsDb(at));
        std::sort(windows.begin(), windows.end());
        double quietest = windows.front();
        // Starts 992 samples before the end, so half of the window is the loop's end and half is
        // its start.
        double seam = rmsDb(x.size() - w / 2);
        // The quietest window is the measure because the tremolo makes the loop swell and fade
        // anyway; the seam may be at most 1 dB under that.
        EXPECT_GT(seam, quietest - 1.0) << name << ": " << seam << " dB across the loop point, the quietest stretch "
                                        << quietest << " dB";
    }
}

// --- the layout check ---------------------------------------------------------------------------------

TEST_F(AssetTest, EveryBuiltLayoutPassesTheCheck) {
    std::vector<std::string> layouts;
    // The check takes names relative to the asset root, so the root is cut off each path.
    for (const fs::path& p : filesUnder(kOut, ".csb")) layouts.push_back(fs::relative(p, kOut).string());
    // With no layouts the check would have nothing to report and the test would pass on an empty
    // build.
    ASSERT_FALSE(layouts.empty());
    std::vector<std::string> problems = checkLayoutAssets(kOut.string(), searchPaths(), layouts);
    std::string all;
    for (const std::string& p : problems) all += p + "\n";
    EXPECT_TRUE(problems.empty()) << all;
}

TEST_F(AssetTest, MissingReferencedAssetsAreReported) {
    // A small asset tree: what is there is found through the root or a search path.
    fs::path root = tmp / "assets";
    std::string png = readAll(kOut / "sample/sampleStar.png");
    writeAll(root / "misc/there.png", png);
    std::string sparkle = readAll(kOut / "sample/sampleSparkle.plist");
    writeAll(root / "fx/there.plist", sparkle);
    writeAll(root / "fx/sampleStar.png", png);  // beside the .plist, as it names it
    std::string noTexture = sparkle;
    // 14 is the length of "sampleStar.png". The rest of the file stays valid, so the texture is
    // the only thing missing.
    noTexture.replace(noTexture.find("sampleStar.png"), 14, "goneStar.png");
    writeAll(root / "fx/noTexture.plist", noTexture);
    // Well-formed XML whose number is not a number, so the file is found but its content is
    // refused.
    writeAll(root / "fx/junk.plist",
             "<plist><dict><key>maxParticles</key><real>many</real>"
             "<key>particleLifespan</key><real>1</real></dict></plist>");
    // Stored under Armatures/ but named as plain "inner.csb" in the room, so it is found only
    // through a search path.
    writeAll(root / "Armatures/inner.csb", compileLayout(R"({ root: { name: "inner" } })"));
    // Mixes nine broken references with ones that resolve. The breaks cover a nested node, a
    // button's second image, a particle node without a file, a texture named inside a .plist and
    // an image used only by a timeline keyframe.
    writeAll(root / "scenes/room.csb", compileLayout(R"({
      root: { name: "room", children: [
        { name: "ok", kind: "Sprite", image: "there.png" },
        { name: "okToo", kind: "Sprite", image: "misc/there.png" },
        { name: "gone", kind: "Sprite", image: "gone.png", children: [
          { name: "deep", kind: "Sprite", image: "misc/deepGone.png" } ] },
        { name: "btn", kind: "Button", image: "there.png", pressed_image: "pressedGone.png" },
        { name: "fx", kind: "Particle", file: "fx/there.plist" },
        { name: "fxGone", kind: "Particle", file: "fx/gone.plist" },
        { name: "fxNone", kind: "Particle" },
        { name: "fxBare", kind: "Particle", file: "fx/noTexture.plist" },
        { name: "fxJunk", kind: "Particle", file: "fx/junk.plist" },
        { name: "man", kind: "Layout", file: "inner.csb" },
        { name: "manGone", kind: "Layout", file: "Armatures/goneMan.csb" }
      ] },
      timeline: { tracks: [ { node: "ok", property: "Image", keyframes: [
        { frame: 0, image: "there.png" }, { frame: 12, image: "frameGone.png" } ] } ] } })"));
    writeAll(root / "scenes/clean.csb", compileLayout(R"({ root: { name: "clean", children: [
        { name: "ok", kind: "Sprite", image: "there.png" } ] } })"));
    writeAll(root / "scenes/broken.csb", "not a layout at all");

    FileUtils* fu = FileUtils::getInstance();
    // FileUtils is shared by the whole process. These odd values show afterwards that the check
    // put back the caller's root and search paths after using its own.
    fu->setAssetRoot("/somewhere/else");
    fu->clearSearchPaths();
    fu->addSearchPath("kept");
    std::vector<std::string> problems = checkLayoutAssets(
        root.string(), searchPaths(), {"scenes/room.csb", "scenes/clean.csb", "scenes/broken.csb", "scenes/nope.csb"});
    // The root reads back with a slash at its end, although it was set without one.
    EXPECT_EQ(fu->getAssetRoot(), "/somewhere/else/");
    EXPECT_EQ(fu->getSearchPaths(), std::vector<std::string>{"kept"});

    // A node is named by its path below the root node, so the nested sprite is "gone/deep". A
    // keyframe has no node of its own and is named by track and frame.
    const std::vector<std::string> want = {
        "layout scenes/room.csb: missing image \"gone.png\" (node \"gone\")",
        "layout scenes/room.csb: missing image \"misc/deepGone.png\" (node \"gone/deep\")",
        "layout scenes/room.csb: missing image \"pressedGone.png\" (node \"btn\")",
        "layout scenes/room.csb: missing particle \"fx/gone.plist\" (node \"fxGone\")",
        "layout scenes/room.csb: node \"fxNone\" names no particle file",
        "layout scenes/room.csb: missing texture \"goneStar.png\" of particle file \"fx/noTexture.plist\" (node "
        "\"fxBare\")",
        "layout scenes/room.csb: particle file \"fx/junk.plist\" (node \"fxJunk\"): key \"maxParticles\": \"many\" is "
        "not a number",
        "layout scenes/room.csb: missing layout \"Armatures/goneMan.csb\" (node \"manGone\")",
        "layout scenes/room.csb: missing image \"frameGone.png\" (timeline track \"ok\" frame 12)",
    };
    std::string all;
    for (const std::string& p : problems) all += p + "\n";
    for (const std::string& w : want)
        EXPECT_NE(std::find(problems.begin(), problems.end(), w), problems.end()) << "not reported: " << w << "\ngot:\n"
                                                                                  << all;
    // Counts the problems that start with this layout's name; the colon ends the name, so one that
    // merely begins the same way does not match.
    auto about = [&](const std::string& layout) {
        return std::count_if(problems.begin(), problems.end(),
                             [&](const std::string& p) { return p.rfind("layout " + layout + ":", 0) == 0; });
    };
    // The exact count shows that the references that do resolve are not reported.
    EXPECT_EQ(about("scenes/room.csb"), long(want.size())) << all;
    EXPECT_EQ(about("scenes/clean.csb"), 0) << all;
    // An unreadable file and an absent one ("nope.csb" is never written) each give a single
    // problem, and neither stops the other layouts from being checked.
    EXPECT_EQ(about("scenes/broken.csb"), 1) << all;
    EXPECT_EQ(about("scenes/nope.csb"), 1) << all;

    // Numbers the loader would refuse fail the build too, naming the node and the field.
    writeAll(root / "scenes/numbers.csb", compileLayout(R"({ root: { name: "n", size: { width: -1, height: 5 },
        children: [ { name: "a", rotation: nan, position: { x: 1e9, y: 0 } } ] } })"));
    std::vector<std::string> numbers = checkLayoutAssets(root.string(), searchPaths(), {"scenes/numbers.csb"});
    // The whole list is compared, order included: the root node comes first, then position before
    // rotation, though the JSON has them the other way round. The valid height 5 is not mentioned.
    const std::vector<std::string> wantNumbers = {
        "layout scenes/numbers.csb: the root node: size.width -1 is out of range (0 to 1e+06)",
        "layout scenes/numbers.csb: node \"a\": position.x 1e+09 is out of range (-1e+06 to 1e+06)",
        "layout scenes/numbers.csb: node \"a\": rotation nan is out of range (-1e+06 to 1e+06)",
    };
    EXPECT_EQ(numbers, wantNumbers);

    // The build's tool reports the same and fails; a clean layout passes.
    std::string tool = std::string(TUFTWICK_BINARY_DIR) + "/tools/layoutcheck";
    ProcessResult bad = runProcess({tool, "--root", root.string(), "scenes/room.csb"}, tmp / "out.txt");
    // The tool's exit status is 1 for problems found, 0 for none and 2 for wrong usage, here a
    // missing --root.
    EXPECT_EQ(bad.status, 1) << bad.output;
    for (const std::string& w : want) EXPECT_NE(bad.output.find(w), std::string::npos) << w << "\n" << bad.output;
    ProcessResult good = runProcess({tool, "--root", root.string(), "scenes/clean.csb"}, tmp / "out.txt");
    EXPECT_EQ(good.status, 0) << good.output;
    ProcessResult usage = runProcess({tool, "scenes/clean.csb"}, tmp / "out.txt");
    EXPECT_EQ(usage.status, 2) << usage.output;
    // With its own search paths: "misc" alone still finds the bare "there.png".
    ProcessResult search =
        runProcess({tool, "--root", root.string(), "--search", "misc", "scenes/clean.csb"}, tmp / "out.txt");
    EXPECT_EQ(search.status, 0) << search.output;
}

// --- sound recipes ---------------------------------------------------------------------------------

TEST_F(AssetTest, SoundRecipesRefuseUnsafeAndBrokenLines) {
    const std::string script = std::string(TUFTWICK_SOURCE_DIR) + "/tools/sounds.py";
    // expect is only a piece of the message, enough to show that the line was refused for the
    // intended reason and not for some other one.
    struct Case {
        const char* line;
        const char* expect;
    } cases[] = {
        {"../evil.mp3 tone 0.1 sine 440", "\"..\""},
        {"sounds/../../evil.mp3 tone 0.1 sine 440", "\"..\""},
        {"/tmp/evil.mp3 tone 0.1 sine 440", "relative path"},
        {"sounds/$(touch_x).mp3 tone 0.1 sine 440", "may hold only"},
        {"sounds/a;b.mp3 tone 0.1 sine 440", "may hold only"},
        {"sounds/x.ogg tone 0.1 sine 440", ".mp3 or .wav"},
        {"sounds/x.mp3 sing la la", "kind \"sing\""},
        {"sounds/x.mp3 tone", "tone needs"},
        {"sounds/x.mp3 tone 0.1 sine 440 noiseprof /tmp/profile", "noiseprof"},
        {"sounds/x.mp3 melody C5:0.2 H9:0.1", "H9"},
        {"sounds/x.mp3 melody C5", "<note>:<seconds>"},
        {"sounds/x.mp3 melody C5:soon", "soon"},
        {"sounds/x.mp3 melody vol=2 C5:0.2", "at most 1"},
        {"sounds/x.mp3 melody vol=loud C5:0.2", "loud"},
        {"sounds/x.mp3 melody vol=0.5", "at least one note"},
        {"sounds/x.mp3 noise 1 purple", "purple"},
        {"sounds/x.mp3 noise forever white", "forever"},
        {"sounds/x.mp3 speak", "speak needs"},
        {"sounds/x.mp3 speak voice=en+m3 hello", "not one of slt, awb, rms"},
        {"sounds/x.mp3 speak pitch=20 hello", "60 to 400"},
        {"sounds/x.mp3 speak stretch=9 hello", "0.5 to 2"},
        {"sounds/x.mp3 level=loud speak hello", "loud"},
        {"sounds/x.mp3 level=0 speak hello", "-40 to -6"},
        {"sounds/x.mp3 level=-20", "need <dest> <kind>"},
        {"sounds/x.mp3 noise loop 0.5 white", "longer than 0.6"},
        {"sounds/x.mp3 tone loop sine 440", "not a number of seconds"},
        {"sounds/x.mp3 melody C5:0.2 | ", "every part"},
        {"sounds/x.mp3", "need <dest> <kind>"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets a list of its own, since one refused line would hide the result of the
        // others.
        fs::path recipes = tmp / ("recipes" + std::to_string(n++) + ".txt");
        // The comment and the blank line put the bad line third. The ":3:" expected below thus
        // shows that skipped lines are counted too.
        writeAll(recipes, std::string("# a comment line\n\n") + c.line + "\n");
        ProcessResult r =
            runProcess({"python3", script, "split", (tmp / "work").string(), recipes.string()}, tmp / "out.txt");
        EXPECT_EQ(r.status, 1) << c.line << "\n" << r.output;
        EXPECT_NE(r.output.find(recipes.string() + ":3:"), std::string::npos) << c.line << ": names file and line\n"
                                                                              << r.output;
        EXPECT_NE(r.output.find(c.expect), std::string::npos) << c.line << "\n" << r.output;
    }
    // Seen from the work folder, both "../evil.mp3" and "sounds/../../evil.mp3" lead to this path.
    EXPECT_FALSE(fs::exists(tmp / "evil.mp3"));
    EXPECT_FALSE(fs::exists("/tmp/evil.mp3"));

    fs::path dup = tmp / "dup.txt";
    writeAll(dup, "sounds/a.wav tone 0.1 sine 440\nsounds/a.wav tone 0.2 sine 220\n");
    ProcessResult r = runProcess({"python3", script, "split", (tmp / "work").string(), dup.string()}, tmp / "out.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("already made at " + dup.string() + ":1"), std::string::npos) << r.output;
}

TEST_F(AssetTest, SpokenTextIsNeverReadAsOptions) {
    const std::string script = std::string(TUFTWICK_SOURCE_DIR) + "/tools/sounds.py";
    fs::path recipes = tmp / "speak.txt";
    fs::path trap = tmp / "trap.wav";
    // Every word after "speak" is text to be spoken. If "-w" were taken as an option, the sound
    // would be written to the trap path.
    writeAll(recipes, "sounds/hello.wav speak -w " + trap.string() + " --stdout hello\n");
    fs::path work = tmp / "work";
    ProcessResult split = runProcess({"python3", script, "split", work.string(), recipes.string()}, tmp / "out.txt");
    ASSERT_EQ(split.status, 0) << split.output;
    // On success split prints the dests and nothing else, one per line.
    EXPECT_EQ(split.output, "sounds/hello.wav\n");
    fs::path out = tmp / "assets/sounds/hello.wav";
    ProcessResult make = runProcess(
        {"python3", script, "make", (work / "sounds/hello.wav.recipe").string(), out.string()}, tmp / "out.txt");
    ASSERT_EQ(make.status, 0) << make.output;
    EXPECT_EQ(readAll(out).substr(0, 4), "RIFF");
    EXPECT_FALSE(fs::exists(trap)) << "the text was taken as an option";
    // Nothing but the sound is left beside it (the temporary files are gone).
    std::size_t files = 0;
    // Adding the bool counts 1 for each file or folder, so a leftover temporary folder would be
    // noticed too.
    for (const auto& e : fs::directory_iterator(out.parent_path())) files += e.is_regular_file() || e.is_directory();
    EXPECT_EQ(files, 1u);
}
