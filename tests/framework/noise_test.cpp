#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "framework/drawing.h"
#include "framework/native_noise.h"
#include "framework/noise.h"

using namespace framework::noise;

class NoiseTables : public ::testing::Test {
protected:
    // The tables are built once per process, as the show does.
    static void SetUpTestSuite() {
        static bool built = false;
        if (!built) initNoise();
        built = true;
    }
};

TEST_F(NoiseTables, FloatEntriesTheGrainReadsAreExact) {
    const std::pair<int, float> entries[] = {
        {0, 0.28538090f}, {1, 0.25335819f}, {2, 0.093468532f}, {3, 0.60849690f},
        {137, 0.74188876f}, {138, 0.11842164f}, {65535, 0.84166849f},
    };
    for (auto [i, value] : entries) EXPECT_EQ(noiseAt(i), value) << "entry " << i;
}

TEST_F(NoiseTables, ByteEntriesAreExact) {
    const int first[] = {24, 12, 169, 168, 157, 28, 80, 198};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(noiseByteAt(i), first[i]) << "entry " << i;
    const int last[] = {148, 148, 28, 238};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(noiseByteAt(65532 + i), last[i]) << "entry " << 65532 + i;
}

TEST_F(NoiseTables, EveryEntryStaysInItsRange) {
    const float* floats = noiseFloatTable();
    const std::uint8_t* bytes = noiseByteTable();
    for (int i = 0; i < 65536; ++i) {
        ASSERT_GT(floats[i], 0.0f) << i;
        ASSERT_LE(floats[i], 0.99999988f) << i;
        ASSERT_NE(bytes[i], 255) << i;
    }
}

TEST_F(NoiseTables, LookupsWrapAtTheTableSize) {
    EXPECT_EQ(noiseAt(65536 + 5), noiseAt(5));
    EXPECT_EQ(noiseAt(-1), noiseAt(65535));
    EXPECT_EQ(noiseByteAt(-65536), noiseByteAt(0));
    EXPECT_EQ(noiseSignedAt(3), noiseAt(3) * 2.0f - 1.0f);
    EXPECT_EQ(noiseList(65535, 3), (std::vector<float>{noiseAt(65535), noiseAt(0), noiseAt(1)}));
    EXPECT_TRUE(noiseList(12, 0).empty());
    EXPECT_TRUE(noiseList(12, -3).empty());
}

TEST_F(NoiseTables, NoiseIntAtStaysBelowItsBound) {
    for (int i = 0; i < 65536; ++i) {
        const int v = noiseIntAt(10, i);
        ASSERT_GE(v, 0) << i;
        ASSERT_LE(v, 9) << i;
        ASSERT_EQ(noiseIntAt(1, i), 0) << i;
    }
    EXPECT_EQ(noiseIntAt(0, 0), -1);
    EXPECT_EQ(noiseIntAt(100, 0), 28);  // floor(0.2853809 * 100)
}

TEST_F(NoiseTables, DrawsContinueAfterTheTables) {
    // The tables used draws 1 to 131,072; the next one is draw 131,073, which
    // is what a fresh generator gives after as many draws.
    const float next = noiseRandom();
    framework::native::RandState saved = framework::native::rand_state();
    framework::native::rand_state() = framework::native::RandState{};
    float fresh = 0;
    for (int k = 0; k < 131073; ++k) fresh = framework::native::rand_next();
    framework::native::rand_state() = saved;
    EXPECT_EQ(next, fresh);
}

TEST_F(NoiseTables, ScaledNoiseAtShiftsByTheFloorOfTheProduct) {
    using framework::drawing::scaledNoiseAt;
    EXPECT_EQ(scaledNoiseAt(10, 2.5f, 3.0f), noiseAt(17));      // floor(7.5) = 7
    EXPECT_EQ(scaledNoiseAt(0, -0.5f, 1.0f), noiseAt(65535));   // floor(-0.5) = -1
    EXPECT_EQ(scaledNoiseAt(65535, 1.0f, 1.0f), noiseAt(0));
}

TEST(Noise, FracPartFloat) {
    using framework::drawing::fracPartFloat;
    EXPECT_EQ(fracPartFloat(-0.25f), 0.75f);
    EXPECT_EQ(fracPartFloat(3.0f), 0.0f);
    EXPECT_EQ(fracPartFloat(2.5f), 0.5f);
}

// The streams' values against ones computed once outside this code: a
// python3 MT19937 written from its published definition (checked against its
// 10000th output from seed 5489, 4123659995), each draw rounded to a 32-bit
// float, divided by 2^32 and scaled to the range in 32-bit arithmetic, as the
// standard library's uniform float distribution does with one 32-bit draw.
TEST(Noise, StreamsArePinnedToTheirSeedsAndStayInRange) {
    NoiseStream& s = noiseStreamSigned();
    NoiseStream& u = noiseStreamUnit();
    EXPECT_EQ(u.at(3), 0.0472533964f);  // asked for out of order first
    EXPECT_EQ(s.at(0), -0.219573677f);
    EXPECT_EQ(s.at(1), 0.516736388f);
    EXPECT_EQ(s.at(7), -0.743075609f);
    EXPECT_EQ(s.at(9999), -0.0927011967f);
    EXPECT_EQ(u.at(0), 0.342079848f);
    EXPECT_EQ(u.at(9999), 0.103043526f);
    for (std::size_t k = 0; k < 10000; ++k) {
        ASSERT_GE(s.at(k), -1.0f);
        ASSERT_LE(s.at(k), 1.0f);
        ASSERT_GE(u.at(k), 0.0f);
        ASSERT_LE(u.at(k), 1.0f);
    }
}
