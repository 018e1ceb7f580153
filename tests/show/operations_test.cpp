/*
 * Checks the show's numeric helpers: beats to milliseconds, RGB floats packed into an integer with
 * red lowest, and the fixed program entry and base colour.
 */
#include "show/operations.h"

#include <gtest/gtest.h>

TEST(ShowOperations, BeatsToMilliseconds) {
    EXPECT_EQ(show::beatToMs(0.0f), 0.0f);
    // 17 beats make 6000 ms, so 32 beats make 32 × 6000 / 17 ≈ 11294.1176 ms.
    EXPECT_EQ(show::beatToMs(17.0f), 6000.0f);
    EXPECT_NEAR(show::beatToMs(32.0f), 11294.1176f, 0.002f);  // one 32-beat phrase
}

TEST(ShowOperations, PackedColourHasRedInTheLowestByte) {
    struct Case { show::FloatTriple rgb; std::int32_t want; };
    for (const Case& c : {Case{{1, 0, 0}, 255}, Case{{0, 1, 0}, 255 * 256}, Case{{0, 0, 1}, 255 * 65536},
                          Case{{0.5f, 0.5f, 0.5f}, 128 + 128 * 256 + 128 * 65536},  // 127.5 goes to even 128
                          Case{{0, 0, 0}, 0}, Case{{1, 1, 1}, 0xFFFFFF}}) {
        EXPECT_EQ(show::packColorRGB(c.rgb), c.want);
    }
}

TEST(ShowOperations, ProgramEntryAndBaseColour) {
    const auto entry = show::programEntry("blur");
    EXPECT_EQ(entry.first, "blur");
    EXPECT_EQ(entry.second.first, std::vector<std::string>{"blur"});
    EXPECT_EQ(entry.second.second, std::vector<std::string>{"blur"});

    // The 32-bit floats nearest 53/255, 75/255 and 87/255: the 8-bit colour #354B57.
    const auto& [r, g, b] = show::baseColourRGB();
    EXPECT_EQ(r, 0.20784314f);
    EXPECT_EQ(g, 0.294117659f);
    EXPECT_EQ(b, 0.34117648f);
    // 53 + 75 × 256 + 87 × 65536 = 0x574B35, which needs each channel to round back to its exact
    // byte.
    EXPECT_EQ(show::packColorRGB(show::baseColourRGB()), 0x574B35);
}
