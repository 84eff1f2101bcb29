#include <engine/base/Random.h>

namespace engine {

void Random::setSeed(uint64_t seed) {
    // splitmix64 spreads small seeds (0, 1, 2...) over the state; xorshift needs a non-zero one.
    uint64_t z = seed + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    state_ = z ? z : 0x2545f4914f6cdd1dull;
}

uint64_t Random::nextU64() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545f4914f6cdd1dull;
}

float Random::next01() {
    // 24 high bits: exactly representable in a float, so the result never rounds up to 1.
    return float(nextU64() >> 40) * (1.0f / 16777216.0f);
}

int Random::nextInt(int lo, int hi) {
    if (hi <= lo) return lo;
    uint64_t span = uint64_t(int64_t(hi) - int64_t(lo)) + 1;
    return int(int64_t(lo) + int64_t(nextU64() % span));
}

Random& Random::shared() {
    static Random r;
    return r;
}

}  // namespace engine
