/*
 * Checks Ev, a pair of float time and value. The tests cover its text form both ways, its ordering
 * and the decoding of raw values into floats. showEv and operator<< write the text and readEv
 * parses it. The round trip must keep the exact bits of both floats.
 */
#include "recdata/base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

namespace {

using recdata::base::Ev;
using recdata::base::readEv;
using recdata::base::showEv;

// Compares bits rather than values, so -0.0 and 0.0 differ and a read that loses the sign of zero
// fails.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Values in [0.1, 10^7) print as plain decimals with at least one fractional digit; others print
// in exponent form such as 6.8359375e-3. 1.5e-45f rounds to the smallest subnormal float, whose
// shortest reading-back digits are 1.0e-45.
TEST(EvText, LaysOutShortestDigits) {
    struct Case {
        float time, value;
        const char* text;
    } cases[] = {
        {-1039.0f, 1.0f, "Ev {ev_time = -1039.0, ev_value = 1.0}"},
        {2024.0f, 0.0068359375f, "Ev {ev_time = 2024.0, ev_value = 6.8359375e-3}"},
        {75740.0f, 82.0f / 127.0f, "Ev {ev_time = 75740.0, ev_value = 0.6456693}"},
        {0.0f, -1.0f, "Ev {ev_time = 0.0, ev_value = -1.0}"},
        {-0.0f, 0.5f, "Ev {ev_time = -0.0, ev_value = 0.5}"},
        // The plain range is 0.1 up to, not including, 10^7.
        {0.1f, 0.09999999f, "Ev {ev_time = 0.1, ev_value = 9.999999e-2}"},
        {9999999.0f, 1.0e7f, "Ev {ev_time = 9999999.0, ev_value = 1.0e7}"},
        {151651.0f, 8191.0f / 8192.0f, "Ev {ev_time = 151651.0, ev_value = 0.9998779}"},
        {1.0f / 127.0f, 1.5e-45f, "Ev {ev_time = 7.874016e-3, ev_value = 1.0e-45}"},
    };
    for (const auto& c : cases) {
        Ev ev{c.time, c.value};
        EXPECT_EQ(showEv(ev), c.text);
        // A precedence of 11 wraps the text in parentheses; 10 and the default leave it bare.
        EXPECT_EQ(showEv(ev, 11), std::string("(") + c.text + ")");
        EXPECT_EQ(showEv(ev, 10), c.text);
        std::ostringstream out;
        out << ev;
        EXPECT_EQ(out.str(), c.text);
        // Every text form reads back as the same bits.
        auto back = readEv(c.text);
        ASSERT_TRUE(back) << c.text;
        EXPECT_TRUE(sameBits(back->ev_time, c.time)) << c.text;
        EXPECT_TRUE(sameBits(back->ev_value, c.value)) << c.text;
    }
}

// Whitespace of any kind, nested parentheses, integer and exponent forms, E and an exponent sign
// are all accepted. Extra digits round to the nearest float, as with 0.645669291338582677.
TEST(EvText, ReadsSpacingParenthesesAndAnyNumberForm) {
    struct Case {
        const char* text;
        float time, value;
    } cases[] = {
        {"Ev{ev_time=1,ev_value=2}", 1.0f, 2.0f},
        {"  ( ( Ev { ev_time = -1039 , ev_value = 1e0 } ) )  ", -1039.0f, 1.0f},
        {"(Ev {ev_time = 6.8359375e-3, ev_value = 68359375e-10})", 0.0068359375f, 0.0068359375f},
        {"Ev {ev_time = 2.5E+2, ev_value = 0.645669291338582677}", 250.0f, 82.0f / 127.0f},
        {"\tEv {ev_time = 104772.0,\n ev_value = 0.2296142578125}\n", 104772.0f, 0.2296142578125f},
    };
    for (const auto& c : cases) {
        auto ev = readEv(c.text);
        ASSERT_TRUE(ev) << c.text;
        EXPECT_TRUE(sameBits(ev->ev_time, c.time)) << c.text;
        EXPECT_TRUE(sameBits(ev->ev_value, c.value)) << c.text;
    }
}

TEST(EvText, RejectsAnythingElse) {
    // The fields must be ev_time then ev_value, with no missing field or trailing comma.
    // Parentheses must balance with nothing after them. A number needs digits on both sides of any
    // point and after any e, and takes no hex or leading plus.
    const char* bad[] = {
        "",
        "Ev {ev_time = 1.0}",
        "Ev {ev_value = 1.0, ev_time = 2.0}",
        "Ev {ev_time = 1.0, ev_value = 2.0",
        "(Ev {ev_time = 1.0, ev_value = 2.0}",
        "Ev {ev_time = 1.0, ev_value = 2.0})",
        "Ev {ev_time = 1.0, ev_value = 2.0} x",
        "Ev (ev_time = 1.0, ev_value = 2.0)",
        "Evx {ev_time = 1.0, ev_value = 2.0}",
        "ev {ev_time = 1.0, ev_value = 2.0}",
        "Ev {ev_time = 1., ev_value = 2.0}",
        "Ev {ev_time = .5, ev_value = 2.0}",
        "Ev {ev_time = 1e, ev_value = 2.0}",
        "Ev {ev_time = 0x10, ev_value = 2.0}",
        "Ev {ev_time = +1.0, ev_value = 2.0}",
        "Ev {ev_time = 1.0; ev_value = 2.0}",
        "Ev {ev_time == 1.0, ev_value = 2.0}",
        "Ev {ev_time = 1.0, ev_value = 2.0,}",
    };
    for (const char* text : bad) EXPECT_FALSE(readEv(text)) << text;
}

TEST(EvOrder, LooksAtTimeAlone) {
    Ev a{104772.0f, 0.251f}, b{104772.0f, 0.2296f}, c{104780.0f, 0.0f};
    // a and b differ in value yet compare equal, since only ev_time counts.
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_TRUE(a < c && a <= c && c > a && c >= a && a != c);
    EXPECT_FALSE(a < b || b < a);
    EXPECT_TRUE(a <= b && a >= b);
    // Of two equal events the minimum is the first argument, the maximum the second.
    EXPECT_EQ(&recdata::base::evMin(a, b), &a);
    EXPECT_EQ(&recdata::base::evMax(a, b), &b);
    EXPECT_EQ(&recdata::base::evMin(c, a), &a);
    EXPECT_EQ(&recdata::base::evMax(a, c), &c);
    // Float comparison: 0.0 and -0.0 are equal; NaN equals nothing, not even itself.
    EXPECT_TRUE((Ev{0.0f, 1.0f} == Ev{-0.0f, 2.0f}));
    Ev n{std::nanf(""), 0.0f};
    EXPECT_FALSE(n == n);
}

TEST(RawValues, DecodeByEncoding) {
    using recdata::base::decodeRaw;
    // Encoding 0 maps raw r to (r - 8192) / 8192, e.g. 8248 gives 56/8192 = 0.0068359375 and 16383
    // gives 8191/8192.
    EXPECT_EQ(decodeRaw(0, 0), -1.0f);
    EXPECT_EQ(decodeRaw(0, 8192), 0.0f);
    EXPECT_EQ(decodeRaw(0, 16383), 0.9998779296875f);
    EXPECT_EQ(decodeRaw(0, 8248), 0.0068359375f);
    EXPECT_EQ(decodeRaw(0, 10073), 0.2296142578125f);
    EXPECT_EQ(decodeRaw(21, 0), 0.0f);
    // Encoding 21 maps raw r to r/127, so 127 gives 1.0.
    EXPECT_EQ(decodeRaw(21, 127), 1.0f);
    // k/127 rounded to the nearest float: no neighbour lies closer (f * 127 is
    // exact in a long double).
    for (int k = 0; k <= 127; ++k) {
        float f = decodeRaw(28, k);
        auto distance = [k](float x) { return std::fabs(static_cast<long double>(x) * 127.0L - k); };
        // The neighbours toward 2.0 and toward -1.0 are the floats just above and below f; neither
        // may lie nearer to k/127.
        EXPECT_LE(distance(f), distance(std::nextafter(f, 2.0f))) << k;
        EXPECT_LE(distance(f), distance(std::nextafter(f, -1.0f))) << k;
    }
    // The largest raw value is 16383 for encoding 0 and 127 for encoding 36, matching the ranges
    // decoded above.
    EXPECT_EQ(recdata::base::maxRaw(0), 16383);
    EXPECT_EQ(recdata::base::maxRaw(36), 127);
}

}  // namespace
