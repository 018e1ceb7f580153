// Noise for the grain effects: the fixed tables built once at start-up, index
// lookups that wrap at 65,536, the next draw of the table generator, and two
// endless streams from the standard library's generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace framework::noise {

// Builds both tables; must run before any table address or lookup.
void initNoise();
// The next draw of the generator that filled the tables.
float noiseRandom();

float* noiseFloatTable();
std::uint8_t* noiseByteTable();

// Lookups reduce the index with AND 0xffff, so -1 reads entry 65,535.
float noiseAt(std::int32_t i);
float noiseSignedAt(std::int32_t i);                  // 2 * entry - 1
std::int32_t noiseIntAt(std::int32_t n, std::int32_t i);  // 0 .. n - 1 for n >= 1
std::vector<float> noiseList(std::int32_t start, std::int32_t count);
std::uint8_t noiseByteAt(std::int32_t i);

// An endless sequence of uniform floats, made on demand and kept: element k
// is the same value however often and in whatever order it is asked for.
class NoiseStream {
public:
    NoiseStream(std::uint32_t seed, float low, float high);
    float at(std::size_t k);

private:
    std::mt19937 generator_;
    std::uniform_real_distribution<float> range_;
    std::vector<float> made_;
};

// Uniform in [-1, 1], seeded with 7654567.
NoiseStream& noiseStreamSigned();
// Uniform in [0, 1], seeded with 1234321.
NoiseStream& noiseStreamUnit();

}  // namespace framework::noise
