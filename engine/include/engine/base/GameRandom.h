// The game's random draws (sound variants, which tree sways, which star the popup shows).
//
// The numbers are those of glibc's rand(): its additive feedback generator with a state of 31
// words, seeded through the 16807 congruential generator and run 310 steps before the first draw.
// Written out here, the same seed gives the same sequence with every C library (musl, Android's
// bionic and the browser's libc each give other ones than glibc), so a script traces the same on
// every platform and the traces recorded on the desktop stay what they are.
//
// The engine's own effects draw from Random (Random.h), never from this one, so they cannot shift
// the game's sequence.
#pragma once

#include <cstdint>

namespace engine {

class GameRandom {
public:
    /// The largest draw (glibc's RAND_MAX).
    static constexpr int kMax = 2147483647;
    /// The seed a program draws from before any srand(): the game never seeds its generator.
    static constexpr uint32_t kDefaultSeed = 1;

    explicit GameRandom(uint32_t seed = kDefaultSeed) { setSeed(seed); }
    /// Starts the sequence srand(seed) starts (0 counts as 1, as there).
    void setSeed(uint32_t seed);

    /// The next draw, 0 to kMax: the value rand() would return.
    int next();
    /// next() % n, the game's "one of n variants" (n > 0; 0 without a draw otherwise).
    int nextBelow(int n) { return n > 0 ? next() % n : 0; }

    /// The game's generator, seeded with kDefaultSeed at start.
    static GameRandom& shared();

private:
    static constexpr int kDegree = 31;     // words of state
    static constexpr int kSeparation = 3;  // r[i] = r[i - 3] + r[i - 31]
    uint32_t state_[kDegree] = {};
    int front_ = kSeparation;  // the word that takes the sum and is drawn
    int rear_ = 0;             // the word 31 draws back
};

}  // namespace engine
