#pragma once
// Seeded random source. Its own distributions (not the standard library's, whose results differ between
// library versions) so a seed draws the same numbers everywhere.
#include <cstdint>
#include <random>

namespace engine {

class RandomSource {
public:
    explicit RandomSource(std::uint64_t seed = 0x48757368ULL) { Seed(seed); }
    void Seed(std::uint64_t seed) { engine_.seed(seed); }

    std::uint64_t NextU64() { return engine_(); }
    // Whole numbers in [min, max); max <= min gives min.
    int Range(int min, int max);
    std::int64_t Range64(std::int64_t min, std::int64_t max);
    // Reals in the closed range [min, max].
    float Range(float min, float max);
    // In [0, 1].
    float Value();

private:
    std::uint64_t Below(std::uint64_t bound);  // unbiased, in [0, bound)
    std::mt19937_64 engine_;
};

// Static access to the current application's source.
class Random {
public:
    static int Range(int min, int max);
    static float Range(float min, float max);
    static float Value();
    static RandomSource& Source();
};

}  // namespace engine
