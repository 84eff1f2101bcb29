// Numbers as text: engine::parseDouble and engine::shortestText give exactly what this machine's
// std::from_chars and std::to_chars give (the browser build has no floating-point forms of them),
// for a table of edge cases and for many random bit patterns.
#include <engine/base/NumberText.h>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

using namespace engine;

namespace {

/// What std::from_chars says of all of `s`: false unless it reads the whole text.
bool fromChars(const std::string& s, double& out) {
    // from_chars leaves `out` untouched when it fails, so the caller's starting value survives a
    // refusal.
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    // Two conditions, because from_chars stops happily at the first character it can't use: "12a"
    // reads as 12 with no error, and only the end pointer shows the leftover "a". A number beyond
    // the range of double, such as "1e400", fails on the error code instead.
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// to_chars without a format picks the shortest text that reads back as the same float. It writes
// no terminating zero, so the string is built from the buffer's start up to the returned end
// pointer.
std::string toChars(float v) {
    char b[64];
    auto r = std::to_chars(b, b + sizeof b, v);
    return std::string(b, r.ptr);
}

// Copying the bytes reinterprets the pattern without breaking the aliasing rules, as a pointer
// cast would.
float floatFromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

TEST(NumberText, ParseDoubleReadsWhatFromCharsReads) {
    const char* cases[] = {
        "0",
        "-0",
        "1",
        "-1",
        "1.5",
        ".5",
        "5.",
        "-.5",
        "007",
        "1e3",
        "1E3",
        "1e+3",
        "1e-3",
        "2.5e-2",
        "1e308",
        "1.7976931348623157e308",
        "4.9e-324",
        "1e-320",
        "123456789012345678901234567890",
        "0.000000000000000000000000000001",
        "3.14159265358979323846",
        "inf",
        "-inf",
        "INF",
        "Infinity",
        "nan",
        "NaN",
        "nan(123)",
        "-nan",
        // refused by both
        "",
        "-",
        "+1",
        " 1",
        "1 ",
        "1e",
        "1e+",
        "e3",
        ".",
        "-.",
        "0x10",
        "0x1p3",
        "1,5",
        "1..2",
        "1e3.5",
        "--1",
        "infinit",
        "nanx",
        "1e400",
        "-1e400",
        "1e-400",
        "12a",
    };
    for (const char* c : cases) {
        double want = 0, got = 0;
        bool wantOk = fromChars(c, want);
        bool gotOk = parseDouble(c, got);
        EXPECT_EQ(gotOk, wantOk) << '"' << c << '"';
        if (!wantOk || !gotOk) continue;
        // NaN is unequal even to itself, so EXPECT_EQ would fail here on a correct result.
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got)) << '"' << c << '"';
        } else {
            EXPECT_EQ(got, want) << '"' << c << '"';
        }
    }
}

TEST(NumberText, ShortestTextWritesWhatToCharsWrites) {
    // Among these are the largest float, the smallest normal one and the smallest subnormal one.
    // 16777217 is 2^24 + 1, which a float can't hold, so it arrives as 16777216.
    const float cases[] = {0.0f,
                           -0.0f,
                           1.0f,
                           -1.0f,
                           0.1f,
                           0.5f,
                           100.0f,
                           1e10f,
                           1e-10f,
                           123456.0f,
                           1234567.0f,
                           1e7f,
                           12345678.0f,
                           123456792.0f,
                           1e20f,
                           3.4028235e38f,
                           1.17549435e-38f,
                           1.4e-45f,
                           0.3f,
                           2.0f / 3.0f,
                           640.0f,
                           960.5f,
                           -0.25f,
                           1e-5f,
                           0.0001f,
                           0.001f,
                           1e15f,
                           1e16f,
                           16777216.0f,
                           16777217.0f,
                           1e9f,
                           9.999999e8f,
                           0.001234f};
    // The texts are compared rather than the values, so -0.0f has to keep its minus sign.
    for (float v : cases) EXPECT_EQ(shortestText(v), toChars(v)) << v;
    EXPECT_EQ(shortestText(INFINITY), toChars(INFINITY));
    EXPECT_EQ(shortestText(-INFINITY), toChars(-INFINITY));
    EXPECT_EQ(shortestText(NAN), toChars(NAN));

    // The fixed seed repeats the same sequence on each run, so a mismatch can be reproduced.
    std::mt19937 gen(7);
    std::uniform_int_distribution<uint32_t> bits;
    int mismatches = 0;
    // Ten mismatches end the loop, which keeps a broken conversion from flooding the log.
    for (int i = 0; i < 200000 && mismatches < 10; ++i) {
        // The distribution spans all 32-bit values, so subnormals, infinities and both signs can
        // turn up.
        float v = floatFromBits(bits(gen));
        if (std::isnan(v)) continue;
        if (shortestText(v) != toChars(v)) {
            ++mismatches;
            ADD_FAILURE() << "value " << v << ": " << shortestText(v) << " != " << toChars(v);
        }
    }
}
