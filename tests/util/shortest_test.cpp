/*
 * Tests util::showFloat and util::showDouble, which print the shortest digits that read back to
 * the same value, and the readers that parse that text back. Plain decimal form is expected from
 * 0.1 up to 9999999; values outside that range use one leading digit with an e exponent, and zero,
 * infinity and NaN have fixed spellings.
 */
#include "util/shortest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Shortest, LaysOutPlainOrWithExponent) {
    struct FloatCase {
        float x;
        const char* text;
    } floats[] = {
        {0.0f, "0.0"},          {-0.0f, "-0.0"},          {1.0f, "1.0"},           {-1039.0f, "-1039.0"},
        {0.1f, "0.1"},          {0.099999994f, "9.9999994e-2"}, {9999999.0f, "9999999.0"},
        {1.0e7f, "1.0e7"},      {12345678.0f, "1.2345678e7"},   {0.0068359375f, "6.8359375e-3"},
        {1.0f / 3.0f, "0.33333334"}, {1.0e-45f, "1.0e-45"}, {3.4028235e38f, "3.4028235e38"},
        {INFINITY, "Infinity"}, {-INFINITY, "-Infinity"}, {std::nanf(""), "NaN"},
    };
    for (const auto& c : floats) {
        EXPECT_EQ(util::showFloat(c.x), c.text);
        auto back = util::readFloat(c.text);
        ASSERT_TRUE(back) << c.text;
        // NaN never equals itself, so isnan checks it; the signbit check tells -0.0 from 0.0,
        // which compare equal.
        if (std::isnan(c.x)) {
            EXPECT_TRUE(std::isnan(*back));
        } else {
            EXPECT_EQ(*back, c.x) << c.text;
            EXPECT_EQ(std::signbit(*back), std::signbit(c.x)) << c.text;
        }
    }
    struct DoubleCase {
        double x;
        const char* text;
    } doubles[] = {
        {0.1, "0.1"}, {1.0 / 3.0, "0.3333333333333333"}, {1.0e7, "1.0e7"}, {-2.5e-3, "-2.5e-3"},
        {std::numeric_limits<double>::denorm_min(), "5.0e-324"},
    };
    for (const auto& c : doubles) {
        EXPECT_EQ(util::showDouble(c.x), c.text);
        EXPECT_EQ(util::readDouble(c.text), c.x) << c.text;
    }
}

}  // namespace
