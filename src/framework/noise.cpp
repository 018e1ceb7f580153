/*
 * Front end to the native noise unit. Lookups mask their index to 16 bits and read the tables that
 * initNoise builds; all of them need initNoise to have run first. NoiseStream is separate from the
 * tables: it caches draws from a seeded std::mt19937, and the two accessors hand out
 * function-local static streams.
 */
#include "framework/noise.h"

#include <cmath>

#include "framework/native_noise.h"

namespace framework::noise {

namespace {
constexpr std::int32_t kMask = 0xffff;
}

void initNoise() {
    native::noise_tables_init();
}

float noiseRandom() {
    return native::rand_next();
}

float* noiseFloatTable() {
    return native::noise_float_table();
}

std::uint8_t* noiseByteTable() {
    return native::noise_byte_table();
}

float noiseAt(std::int32_t i) {
    return native::noise_float_table()[i & kMask];
}

float noiseSignedAt(std::int32_t i) {
    return noiseAt(i) * 2.0f + -1.0f;
}

std::int32_t noiseIntAt(std::int32_t n, std::int32_t i) {
    // n = 10 with entry 0.25 gives floor(2.5) = 2.
    const float product = noiseAt(i) * (static_cast<float>(n) - 1.0e-7f);
    return static_cast<std::int32_t>(std::floor(product));
}

std::vector<float> noiseList(std::int32_t start, std::int32_t count) {
    // A count of 0 or below returns an empty vector.
    std::vector<float> out;
    for (std::int32_t k = 0; k < count; ++k) {
        // Wrapping add: the index is masked anyway, only its low bits matter.
        const auto index = static_cast<std::int32_t>(static_cast<std::uint32_t>(start) + static_cast<std::uint32_t>(k));
        out.push_back(noiseAt(index));
    }
    return out;
}

std::uint8_t noiseByteAt(std::int32_t i) {
    return native::noise_byte_table()[i & kMask];
}

NoiseStream::NoiseStream(std::uint32_t seed, float low, float high) : generator_(seed), range_(low, high) {}

float NoiseStream::at(std::size_t k) {
    while (made_.size() <= k) made_.push_back(range_(generator_));
    return made_[k];
}

NoiseStream& noiseStreamSigned() {
    // Built on first call and shared by every caller afterwards.
    static NoiseStream stream(7654567u, -1.0f, 1.0f);
    return stream;
}

NoiseStream& noiseStreamUnit() {
    static NoiseStream stream(1234321u, 0.0f, 1.0f);
    return stream;
}

}  // namespace framework::noise
