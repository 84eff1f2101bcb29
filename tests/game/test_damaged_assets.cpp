// The game on a damaged copy of its assets: a missing image, sound, particle file and nested
// layout, a truncated PNG, an image declaring 20000 x 20000 pixels, an mp3 that is not one, and a
// layout whose timeline names a child that does not exist; and a PNG cut at each of its chunks. Every screen (and the
// launch) is played by the monkey in the real binary with its real audio and image decoding: each ends normally, each
// damaged file is named in a warning, and every screen is still built and answers touches.
#include "LayoutJson.h"

#include <engine/base/Crc32.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testfiles::compileLayout;
using testfiles::readAll;
using testfiles::writeAll;

namespace {

class DamagedAssetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tuftwick-damaged-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        assets_ = dir_ / "assets";
        fs::copy(TUFTWICK_ASSETS_DIR, assets_, fs::copy_options::recursive);
    }
    void TearDown() override { fs::remove_all(dir_); }

    struct Run {
        int status = -1;
        std::string err, trace;
    };
    // A window run on the offscreen driver, so images are decoded and sounds loaded for real.
    Run monkey(const std::string& scene, int actions, const fs::path& assets) {
        std::string tag = (scene.empty() ? "launch" : scene) + (assets == assets_ ? "" : "-intact");
        fs::path err = dir_ / (tag + ".err"), trace = dir_ / (tag + ".jsonl");
        std::string cmd = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" + std::string(TUFTWICK_BIN) +
                          "' --fast --window 320x480 --assets '" + assets.string() + "' --data-dir '" +
                          (dir_ / ("data-" + tag)).string() + "' --trace '" + trace.string() + "' --monkey " +
                          std::to_string(actions) + " --seed 7" + (scene.empty() ? "" : " --scene " + scene) +
                          " >/dev/null 2>'" + err.string() + "'";
        int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), readAll(err), readAll(trace)};
    }

    std::vector<std::string> screens() {
        // An unknown screen name lists the known ones.
        fs::path err = dir_ / "names.err";
        std::string cmd = "SDL_VIDEODRIVER=offscreen '" + std::string(TUFTWICK_BIN) +
                          "' --headless --frames 1 --data-dir '" + (dir_ / "names").string() +
                          "' --scene NoSuchScreen_ 2>'" + err.string() + "' >/dev/null";
        std::system(cmd.c_str());
        std::string text = readAll(err);
        std::vector<std::string> names;
        std::size_t at = text.find("(known: ");
        if (at == std::string::npos) return names;
        std::stringstream list(text.substr(at + 8, text.find(')', at) - at - 8));
        for (std::string n; std::getline(list, n, ',');) {
            n.erase(0, n.find_first_not_of(' '));
            if (!n.empty() && n.rfind("Sample", 0) != 0) names.push_back(n);  // the engine's own samples
        }
        return names;
    }

    fs::path dir_, assets_;
};

}  // namespace

TEST_F(DamagedAssetsTest, EveryScreenStaysPlayableAndNamesWhatIsBroken) {
    // The damage, and the text each must be named by in some warning.
    fs::remove(assets_ / "misc/home.png");
    fs::remove(assets_ / "sounds/start_0.mp3");
    fs::remove(assets_ / "particles/tinyExp.plist");
    fs::remove(assets_ / "scenes/spaDryer.csb");  // nested in the spas; its timeline drives the dryer
    std::string png = readAll(assets_ / "misc/next_btn.png");
    writeAll(assets_ / "misc/next_btn.png", png.substr(0, 100));
    writeAll(assets_ / "sounds/bg.mp3", "ID3 this is not an mp3 at all");
    // A real image whose header declares 20000 x 20000 pixels (1.6 GB decoded): refused unread.
    std::string huge = readAll(assets_ / "misc/accept.png");
    for (int at : {16, 20}) huge.replace(std::size_t(at), 4, std::string("\x00\x00\x4e\x20", 4));
    uint32_t crc = engine::crc32(reinterpret_cast<const unsigned char*>(huge.data()) + 12, 17);
    for (int i = 0; i < 4; ++i) huge[std::size_t(29 + i)] = char(crc >> (24 - 8 * i));
    writeAll(assets_ / "misc/accept.png", huge);
    std::string faceSpa = readAll(fs::path(TUFTWICK_SOURCE_DIR) / "assets-src/layouts/scenes/faceSpa.json");
    std::size_t tracks = faceSpa.find("\"tracks\": [");
    ASSERT_NE(tracks, std::string::npos);
    faceSpa.insert(
        tracks + 11,
        R"({ "node": "noSuchChild/inside", "property": "Visible", "keyframes": [ { "frame": 0, "visible": true } ] },)");
    writeAll(assets_ / "scenes/faceSpa.csb", compileLayout(faceSpa));
    const std::map<std::string, std::string> named = {
        {"missing image", "home.png"},
        {"missing sound", "sounds/start_0.mp3"},
        {"missing particle file", "particles/tinyExp.plist"},
        {"missing nested layout", "spaDryer.csb"},
        {"truncated PNG", "next_btn.png"},
        {"mp3 that is not one", "bg.mp3"},
        {"image over the size limit", "accept.png\" is 20000 x 20000 pixels, over the limit"},
        {"timeline naming a missing child", "noSuchChild/inside"},
    };

    std::vector<std::string> names = screens();
    ASSERT_GE(names.size(), 5u) << "the game's screens";
    names.insert(names.begin(), "");  // the launch
    std::string allWarnings;
    for (const std::string& scene : names) {
        SCOPED_TRACE(scene.empty() ? "the launch" : scene);
        Run r = monkey(scene, 40, assets_);
        EXPECT_EQ(r.status, 0) << r.err.substr(r.err.size() > 1500 ? r.err.size() - 1500 : 0);
        EXPECT_EQ(r.err.find("could not build"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        if (!scene.empty()) {
            EXPECT_NE(r.trace.find("\"name\":\"" + scene + "\",\"phase\":\"enter\""), std::string::npos)
                << "the screen was never entered";
        }
        // It answers touches as it does with its assets intact (a screen still being built may not).
        if (r.trace.find("\"claimed\":true") == std::string::npos) {
            EXPECT_EQ(monkey(scene, 40, TUFTWICK_ASSETS_DIR).trace.find("\"claimed\":true"), std::string::npos)
                << "no touch was taken on the damaged assets: nothing answers";
        }
        std::stringstream lines(r.err);
        for (std::string l; std::getline(lines, l);)
            if (l.find("warning") != std::string::npos) allWarnings += l + "\n";
    }
    for (const auto& [what, file] : named)
        EXPECT_NE(allWarnings.find(file), std::string::npos) << what << " (" << file << ") named nowhere:\n"
                                                             << allWarnings;
}

// A built PNG cut at every chunk boundary and inside every chunk (length, type, data, checksum):
// a cut before the end of the pixel data fails the image at once with one warning naming it (no
// libpng chatter, no hang) and the screen goes on; a cut after the pixels loses nothing shown.
// Each run is bounded by a kill after 60 s, so a hang fails the case instead of the whole suite.
TEST_F(DamagedAssetsTest, PngCutAtEveryChunkBoundaryFailsAtOnceWithOneWarning) {
    const std::string image = "misc/next_btn.png";  // on every mini-game's frame from its first frame
    const std::string whole = readAll(assets_ / image);
    struct Chunk {
        std::size_t start, length;
        std::string type;
    };
    std::vector<Chunk> chunks;
    auto be32 = [&](std::size_t at) {
        auto b = [&](std::size_t i) { return uint32_t(static_cast<unsigned char>(whole[at + i])); };
        return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
    };
    for (std::size_t at = 8; at + 12 <= whole.size(); at += 12 + chunks.back().length)
        chunks.push_back({at, be32(at), whole.substr(at + 4, 4)});
    ASSERT_GE(chunks.size(), 4u);
    ASSERT_EQ(chunks.front().type, "IHDR");
    ASSERT_EQ(chunks[1].type, "tEXt") << "the asset build's opacity chunk";
    ASSERT_EQ(chunks.back().type, "IEND");
    std::size_t pixelsEnd = 0;  // the end of the last IDAT chunk
    std::set<std::size_t> cuts = {0, 4};
    for (const Chunk& c : chunks) {
        for (std::size_t cut : {c.start, c.start + 4, c.start + 8, c.start + 8 + c.length / 2, c.start + 8 + c.length,
                                c.start + 10 + c.length, c.start + 12 + c.length})
            cuts.insert(cut);
        if (c.type == "IDAT") pixelsEnd = c.start + 12 + c.length;
    }
    cuts.erase(whole.size());

    for (std::size_t cut : cuts) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " of " + std::to_string(whole.size()) + " bytes");
        writeAll(assets_ / image, whole.substr(0, cut));
        fs::path err = dir_ / "cut.err";
        std::string cmd = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout -s KILL 60 '" +
                          std::string(TUFTWICK_BIN) + "' --headless --fast --frames 15 --scene GamePlaySceneFaceSpa" +
                          " --assets '" + assets_.string() + "' --data-dir '" + (dir_ / "data-cut").string() +
                          "' >/dev/null 2>'" + err.string() + "'";
        int raw = std::system(cmd.c_str());
        std::string text = readAll(err);
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << "status " << raw << "\n" << text.substr(0, 2000);
        EXPECT_EQ(text.find("libpng"), std::string::npos) << text.substr(0, 2000);
        std::size_t warnings = 0;
        std::stringstream lines(text);
        for (std::string l; std::getline(lines, l);)
            if (l.find("warning") != std::string::npos && l.find("next_btn.png") != std::string::npos) ++warnings;
        EXPECT_EQ(warnings, cut < pixelsEnd ? 1u : 0u) << text;
    }
}
