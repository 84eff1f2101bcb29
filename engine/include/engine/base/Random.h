// The engine's own random numbers: a seeded xorshift64* generator. Engine code (particles and the
// like) draws from Random::shared(), never from the game's generator (GameRandom.h) or the C
// library's rand(); so engine effects cannot shift the game's random sequence and a seeded run
// repeats exactly.
#pragma once

#include <cstdint>

namespace engine {

class Random {
public:
    /// The same seed gives the same sequence on every machine.
    explicit Random(uint64_t seed = kDefaultSeed) { setSeed(seed); }
    void setSeed(uint64_t seed);

    uint64_t nextU64();
    /// Uniform in [0, 1).
    float next01();
    /// Uniform in [-1, 1).
    float nextMinus1To1() { return next01() * 2.0f - 1.0f; }
    /// Uniform integer in [lo, hi] (both included; lo when hi < lo).
    int nextInt(int lo, int hi);

    /// The engine's generator, seeded with kDefaultSeed at start.
    static Random& shared();

    static constexpr uint64_t kDefaultSeed = 0x7475667477696b21ull;

private:
    uint64_t state_ = kDefaultSeed;
};

}  // namespace engine
