// The game's generator against the C library's rand() on this machine (glibc): the same draws for
// the same seed, so traces recorded with rand() stay what they are; its seeding rules; and no
// source of the game or the engine calling the C library's generator.
#include <engine/base/GameRandom.h>
#include <engine/base/Random.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

using engine::GameRandom;

namespace {

std::vector<int> cLibraryDraws(unsigned seed, int n) {
    std::srand(seed);
    std::vector<int> v(n);
    for (int& x : v) x = std::rand();
    return v;
}

}  // namespace

TEST(GameRandom, DrawsWhatTheCLibrarysRandDrawsForTheSameSeed) {
    static_assert(GameRandom::kMax == RAND_MAX);
    // 1 is the seed a program starts with; 0 stands for 1; 127773 and its neighbours are where the
    // seeding's quotient steps; 2^31 - 1 is the modulus; from 2^31 on the seed is a negative word.
    const unsigned seeds[] = {1,      0,          2,          42,         12345,      127772,    127773,
                              127774, 2147483646, 2147483647, 2147483648, 3000000000, 4294967295};
    for (unsigned seed : seeds) {
        std::vector<int> expected = cLibraryDraws(seed, 10000);
        GameRandom r(seed);
        for (int i = 0; i < 10000; ++i) {
            int got = r.next();
            ASSERT_EQ(got, expected[i]) << "seed " << seed << ", draw " << i;
        }
    }
}

TEST(GameRandom, StartsWhereAnUnseededProgramStartsAndReseedsFromTheStart) {
    std::vector<int> expected = cLibraryDraws(1, 100);
    GameRandom fresh;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(fresh.next(), expected[i]) << i;

    // setSeed in the middle of a sequence starts it over, as srand does.
    GameRandom r(99);
    for (int i = 0; i < 37; ++i) r.next();
    r.setSeed(1);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(r.next(), expected[i]) << i;
}

TEST(GameRandom, NextBelowIsTheDrawModuloN) {
    const int ns[] = {1, 2, 3, 4, 7, 1000, GameRandom::kMax};
    for (int n : ns) {
        GameRandom a(5), b(5);
        for (int i = 0; i < 200; ++i) ASSERT_EQ(a.nextBelow(n), b.next() % n) << "n " << n << ", draw " << i;
    }
    // No variants: no draw (and no division by zero).
    GameRandom a(5), b(5);
    EXPECT_EQ(a.nextBelow(0), 0);
    EXPECT_EQ(a.nextBelow(-3), 0);
    EXPECT_EQ(a.next(), b.next());
}

TEST(GameRandom, IsApartFromTheCLibraryAndTheEnginesOwnGenerator) {
    // Drawing from the C library or from the engine's Random leaves the game's sequence alone.
    GameRandom copy = GameRandom::shared();
    std::srand(7);
    for (int i = 0; i < 10; ++i) (void)std::rand();
    for (int i = 0; i < 10; ++i) (void)engine::Random::shared().nextU64();
    for (int i = 0; i < 10; ++i) ASSERT_EQ(GameRandom::shared().next(), copy.next()) << i;
}

// No code of the game or the engine draws from the C library (its sequence differs between C
// libraries): every draw goes through GameRandom or Random. Comments are left out of the search.
TEST(GameRandom, NoSourceCallsTheCLibrarysRand) {
    namespace fs = std::filesystem;
    const std::regex call(R"((^|[^A-Za-z0-9_.>])(std::)?(s?rand|random|drand48|lrand48)\s*\()");
    int files = 0;
    for (const char* dir : {"engine", "app", "common", "frame", "menus", "popups", "story", "minigames", "promo"}) {
        fs::path root = fs::path(TUFTWICK_SOURCE_DIR) / dir;
        if (!fs::is_directory(root)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            ++files;
            std::ifstream in(entry.path());
            int lineNo = 0;
            for (std::string line; std::getline(in, line);) {
                ++lineNo;
                if (auto c = line.find("//"); c != std::string::npos) line.resize(c);
                EXPECT_FALSE(std::regex_search(line, call)) << entry.path().string() << ":" << lineNo << ": " << line;
            }
        }
    }
    EXPECT_GT(files, 100) << "the source folders were not found";
}
