// The asset makers' only source of chance: a fixed-seed generator whose
// sequence is defined here bit for bit, so every build makes the same bytes.
#pragma once

#include <cstdint>

namespace assets {

// SplitMix64: tiny, fast and defined bit for bit here (std::uniform_*_distribution is not).
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    // Uniform in [lo, hi).
    double range(double lo, double hi) { return lo + (hi - lo) * unit(); }

private:
    std::uint64_t state_;
};

// A stateless hash of lattice coordinates to [0, 1), for value noise.
inline double hashUnit(std::int64_t x, std::int64_t y, std::uint64_t seed)
{
    Rng r(seed ^ (static_cast<std::uint64_t>(x) * 0x632BE59BD9B4E019ull)
               ^ (static_cast<std::uint64_t>(y) * 0x85157AF5ull + 0x1234567ull));
    return r.unit();
}

}  // namespace assets
