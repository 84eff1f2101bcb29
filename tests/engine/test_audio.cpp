// AudioEngine: trace lines, ids, missing files, the silent backend and SDL2_mixer on the dummy
// audio driver (SDL_AUDIODRIVER=dummy), with WAV fixtures written at test time.
#include "platform/AudioBackends.h"

#include <engine/base/Trace.h>
#include <engine/platform/AudioEngine.h>
#include <engine/platform/FileUtils.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Each test gets its own folder of WAV fixtures and its own trace file. The AudioEngine is a
// singleton shared by all tests, which is why TearDown replaces the backend and why ids are
// compared with earlier ids and not with fixed numbers.
struct AudioTest : ::testing::Test {
    fs::path dir;
    std::string tracePath;
    AudioEngine* audio = AudioEngine::getInstance();

    void SetUp() override {
        // Never a real device (or SDL's disk driver) from a test, however the test is started.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        // The process id separates processes running at once, and the counter separates the tests
        // within one.
        static int counter = 0;
        dir = fs::temp_directory_path() /
              ("tuftwick_audio_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
        fs::create_directories(dir);
        // With the root here and no search paths, "click.wav" can only mean the fixture written
        // below.
        FileUtils::getInstance()->setAssetRoot(dir.string());
        FileUtils::getInstance()->clearSearchPaths();
        writeWav("click.wav", 0.05);
        writeWav("bg.wav", 0.1);
        tracePath = (dir / "trace.jsonl").string();
        ASSERT_TRUE(Trace::open(tracePath));
    }
    void TearDown() override {
        // The backend is replaced first and the folder removed last, so a mixer installed by a
        // test is not left for the next one, where a second mixer could not be opened.
        AudioEngine::useBackend(nullptr);
        Trace::close();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    /// A 16-bit mono 22050 Hz sine of `seconds`.
    void writeWav(const std::string& name, double seconds) {
        // The sample count is cut to a whole number: 0.05 s at 22050 Hz is 1102.5, so 1102 samples
        // and 2204 bytes.
        const uint32_t rate = 22050, samples = uint32_t(seconds * rate), bytes = samples * 2;
        std::ofstream f(dir / name, std::ios::binary);
        // These write a number's bytes in memory order. WAV fields are little-endian, so the
        // fixtures rely on a little-endian host.
        auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
        // The RIFF size leaves out its own eight leading bytes: 44 bytes of header less 8 is 36,
        // plus the samples, so 2240 for the click.
        f.write("RIFF", 4), u32(36 + bytes), f.write("WAVE", 4);
        // The fmt chunk in order: length 16, format 1 (PCM), one channel, the rate, bytes per
        // second (44100), bytes per sample frame, bits per sample.
        f.write("fmt ", 4), u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
        f.write("data", 4), u32(bytes);
        // The value goes through int16_t first because converting a negative double straight to an
        // unsigned type is undefined. A step of 0.1 radian per sample is a tone of about 351 Hz.
        for (uint32_t i = 0; i < samples; ++i) u16(uint16_t(int16_t(8000 * std::sin(i * 0.1))));
    }

    /// The trace's lines without their `t` and `f` fields: `"ev":"music","op":"stop"}`.
    std::vector<std::string> events(const char* ev = nullptr) {
        // Closing makes sure the lines are in the file before it is read. Engine calls made after
        // this are not in what a later events() returns, so a test reads its events once its calls
        // are done.
        Trace::close();
        std::ifstream in(tracePath);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) {
            auto at = l.find("\"ev\":");
            if (at == std::string::npos) continue;
            std::string rest = l.substr(at);
            // The closing quote is part of the prefix, so asking for "music" cannot match a longer
            // event name that starts the same way.
            if (ev && rest.rfind(std::string("\"ev\":\"") + ev + "\"", 0) != 0) continue;
            out.push_back(rest);
        }
        return out;
    }
};

}  // namespace

TEST_F(AudioTest, EveryCallIsTracedWithTheNameTheGameGave) {
    audio->playBackgroundMusic("bg.wav", true);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->setBackgroundMusicVolume(0.5f);
    unsigned a = audio->playEffect("click.wav");
    // The three numbers after the loop flag do not show up in the trace line expected below.
    unsigned b = audio->playEffect("click.wav", true, 1.5f, -0.5f, 0.8f);
    ASSERT_GT(a, 0u);
    EXPECT_EQ(b, a + 1);
    audio->pauseEffect(a);
    audio->resumeEffect(a);
    audio->stopEffect(b);
    audio->stopAllEffects();
    audio->stopBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());

    std::string ia = std::to_string(a), ib = std::to_string(b);
    std::vector<std::string> want = {
        R"("ev":"music","op":"play","file":"bg.wav","loop":true})",
        R"("ev":"music","op":"volume","value":0.5})",
        R"("ev":"effect","op":"play","file":"click.wav","loop":false,"id":)" + ia + "}",
        R"("ev":"effect","op":"play","file":"click.wav","loop":true,"id":)" + ib + "}",
        R"("ev":"effect","op":"pause","id":)" + ia + "}",
        R"("ev":"effect","op":"resume","id":)" + ia + "}",
        R"("ev":"effect","op":"stop","id":)" + ib + "}",
        R"("ev":"effect","op":"stopAll"})",
        R"("ev":"music","op":"stop"})",
    };
    std::vector<std::string> got = events();
    // No filter is used, so the exact count also proves that asking isBackgroundMusicPlaying
    // writes no line.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i;
}

TEST_F(AudioTest, MissingFilesWarnOnceAndPlayNothing) {
    // Ids run on across tests in one process, so this one serves as the baseline.
    unsigned before = audio->playEffect("click.wav");
    EXPECT_EQ(audio->playEffect("nope.wav"), 0u);
    EXPECT_EQ(audio->playEffect("nope.wav"), 0u);
    EXPECT_EQ(audio->playEffect("click.wav"), before + 1) << "a missing file takes no id";
    audio->playBackgroundMusic("sounds/missing.mp3", true);
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->stopEffect(0);  // the id of a missing effect: traced, does nothing

    std::vector<std::string> logs = events("log");
    int nope = 0, music = 0;
    for (const std::string& l : logs) {
        // Adds one for each line that holds the name.
        nope += l.find("nope.wav") != std::string::npos;
        music += l.find("sounds/missing.mp3") != std::string::npos;
    }
    EXPECT_EQ(nope, 1) << "one warning per missing name";
    EXPECT_EQ(music, 1);
    std::vector<std::string> effects = events("effect");
    // Two plays of the click, two of the missing file and the stop make five. The calls that found
    // no file are traced all the same, with id 0.
    ASSERT_EQ(effects.size(), 5u);
    EXPECT_EQ(effects[1], R"("ev":"effect","op":"play","file":"nope.wav","loop":false,"id":0})");
    EXPECT_EQ(effects[4], R"("ev":"effect","op":"stop","id":0})");
    EXPECT_EQ(events("music")[0], R"("ev":"music","op":"play","file":"sounds/missing.mp3","loop":true})");
}

TEST_F(AudioTest, VolumeIsClampedAndKeptAcrossBackends) {
    // The order matters: the trace checks below pick the lines of the second and third case by
    // index and expect the clamped value there, not the one passed in.
    struct Case {
        float set, want;
    } cases[] = {{0.25f, 0.25f}, {1.5f, 1.0f}, {-1.0f, 0.0f}, {1.0f, 1.0f}};
    for (const Case& c : cases) {
        audio->setBackgroundMusicVolume(c.set);
        EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), c.want) << "set " << c.set;
    }
    // Differs from the last case's 1.0, so a volume that fell back to full with the new backend
    // would be noticed.
    audio->setBackgroundMusicVolume(0.25f);
    AudioEngine::useBackend(makeSilentAudioBackend());
    EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), 0.25f);
    std::vector<std::string> got = events("music");
    // Four cases and the call after them; changing the backend adds no music line of its own.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[1], R"("ev":"music","op":"volume","value":1})");
    EXPECT_EQ(got[2], R"("ev":"music","op":"volume","value":0})");
}

TEST_F(AudioTest, SilentMusicPlaysUntilStoppedAndStopsWithItsBackend) {
    audio->playBackgroundMusic("bg.wav", false);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying()) << "silent music never ends by itself";
    audio->stopBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->playBackgroundMusic("bg.wav", true);
    AudioEngine::useBackend(makeSilentAudioBackend());
    EXPECT_FALSE(audio->isBackgroundMusicPlaying()) << "a new backend starts quiet";
}

TEST_F(AudioTest, MixerPlaysWavOnTheDummyDevice) {
    std::string err;
    std::unique_ptr<AudioBackend> mixer = makeMixerAudioBackend(&err);
    // A null result means the mixer could not be opened, with the reason in `err`.
    ASSERT_TRUE(mixer) << err;
    std::string second;
    // The first mixer is still held here, so the second attempt must return null and say why.
    EXPECT_FALSE(makeMixerAudioBackend(&second)) << "only one mixer at a time";
    EXPECT_NE(second.find("already open"), std::string::npos) << second;
    // The engine takes ownership, and the mixer lives until the next useBackend call.
    AudioEngine::useBackend(std::move(mixer));

    audio->playBackgroundMusic("bg.wav", true);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->stopBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());

    // Music played once ends by itself (0.1 s of audio; the deadline only guards a hang).
    audio->playBackgroundMusic("bg.wav", false);
    // The steady clock is not moved by changes to the system time. If the wait runs out, the
    // expectation after the loop fails.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (audio->isBackgroundMusicPlaying() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());

    // Effects on channels, including more at once than the mixer starts with, and stale ids.
    std::vector<unsigned> ids;
    // The effects loop, so they do not end by themselves and free a channel while the rest start.
    // `i % 3 - 1.0f` runs the fourth argument through -1, 0 and 1.
    for (int i = 0; i < 40; ++i) ids.push_back(audio->playEffect("click.wav", true, 1.0f, i % 3 - 1.0f, 0.5f));
    // An effect that was refused would return 0 and break the unbroken run of ids.
    for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(ids[i], ids[i - 1] + 1);
    audio->pauseEffect(ids[0]);
    audio->resumeEffect(ids[0]);
    audio->stopEffect(ids[1]);
    // From here on some ids no longer belong to a playing effect: one is stopped twice, and others
    // are used after stopAllEffects. Nothing is expected back; the calls just have to be harmless.
    audio->stopEffect(ids[1]);
    audio->stopAllEffects();
    audio->pauseEffect(ids[2]);
    audio->resumeEffect(ids[2]);
    audio->stopEffect(ids[3]);

    // A file that exists but is no sound: a warning, nothing played, no crash.
    std::ofstream(dir / "bad.wav") << "not a wave file";
    // Unlike a missing file, one that exists takes an id even though it cannot be decoded.
    EXPECT_GT(audio->playEffect("bad.wav"), 0u);
    audio->playBackgroundMusic("bad.wav", true);
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    int badWarnings = 0;
    for (const std::string& l : events("log")) badWarnings += l.find("bad.wav") != std::string::npos;
    EXPECT_EQ(badWarnings, 2) << "one for the effect, one for the music";
}
