#include <engine/base/GameRandom.h>

namespace engine {

void GameRandom::setSeed(uint32_t seed) {
    if (seed == 0) seed = 1;
    // The seed is taken as a signed 32-bit word, and each next word is 16807 times the last
    // modulo 2^31 - 1, worked out as Schrage's method does it (no 32-bit overflow), so a seed of
    // 2^31 or more gives the same words as there.
    int32_t word = int32_t(seed);
    state_[0] = uint32_t(word);
    for (int i = 1; i < kDegree; ++i) {
        int64_t hi = word / 127773;
        int64_t lo = word % 127773;
        word = int32_t(16807 * lo - 2836 * hi);
        if (word < 0) word += 2147483647;
        state_[i] = uint32_t(word);
    }
    front_ = kSeparation;
    rear_ = 0;
    // The first ten rounds of the state are thrown away: they still show the seed's pattern.
    for (int i = 0; i < 10 * kDegree; ++i) next();
}

int GameRandom::next() {
    uint32_t sum = state_[front_] += state_[rear_];  // modulo 2^32
    front_ = (front_ + 1) % kDegree;
    rear_ = (rear_ + 1) % kDegree;
    // The lowest bit is the least random: it is dropped.
    return int(sum >> 1);
}

GameRandom& GameRandom::shared() {
    static GameRandom r;
    return r;
}

}  // namespace engine
