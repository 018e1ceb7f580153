/*
 * Tests data::color_spaces in four ways: conversions at edge cases, compared bit for bit;
 * round-trip error over a grid of colours; deferred failures carried inside each Component; and
 * the text forms written and read back. Each result triple is unpacked into a plain Floats struct
 * so its channels can be compared with EXPECT_EQ. failureOf forces one component and returns the
 * PatternFail message, or "no failure" when value() returns normally. The death test runs an
 * uncaught failure under util::guarded in a child process and matches the whole report on standard
 * error.
 */
#include "data/color_spaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "util/failure.h"

namespace cs = data::color_spaces;

namespace {

struct Floats {
    float a, b, c;
};

Floats values(const cs::Triple& t) { return {std::get<0>(t), std::get<1>(t), std::get<2>(t)}; }

// Uses EXPECT_EQ, not EXPECT_FLOAT_EQ, so a difference in the last bit fails. Each message names
// the case.
void expectExactly(const cs::Triple& got, Floats want, const std::string& what) {
    Floats g = values(got);
    EXPECT_EQ(g.a, want.a) << what;
    EXPECT_EQ(g.b, want.b) << what;
    EXPECT_EQ(g.c, want.c) << what;
}

// Only util::PatternFail is caught; any other exception from value() escapes and fails the test.
std::string failureOf(const cs::Component& c) {
    try {
        (void)c.value();
    } catch (const util::PatternFail& e) {
        return e.what();
    }
    return "no failure";
}

const std::string kHueMessage = "Data\\ColorSpaces:(107,0)-(112,21): Non-exhaustive patterns in function hue";
const std::string kSatMessage = "Data\\ColorSpaces:(114,0)-(117,37): Non-exhaustive patterns in function hsl_sat";
const std::string kCaseMessage = "Data\\ColorSpaces:(96,8)-(103,15): Non-exhaustive patterns in case";

TEST(ColorSpaces, ConversionEdgeCasesToTheBit) {
    // Expected values are the exact float results, including rounding residue such as blue
    // 3.5762787e-7 for pure red. Any change to the arithmetic that alters rounding shows up here.
    struct Case {
        const char* what;
        cs::Triple got;
        Floats want;
    } cases[] = {
        {"grey to HSL", cs::rgbToHsl(0.2f, 0.2f, 0.2f), {0.0f, 0.0f, 0.2f}},
        {"red to HSL", cs::rgbToHsl(1, 0, 0), {0.0f, 1.0f, 0.5f}},
        {"green to HSL", cs::rgbToHsl(0, 1, 0), {0.33333334f, 1.0f, 0.5f}},
        {"blue to HSL", cs::rgbToHsl(0, 0, 1), {0.6666667f, 1.0f, 0.5f}},
        {"magenta: hue frac(-1/6)", cs::rgbToHsl(1, 0, 1), {0.8333333f, 1.0f, 0.5f}},
        {"yellow takes the red case", cs::rgbToHsl(1, 1, 0), {0.16666667f, 1.0f, 0.5f}},
        {"lightness 0.5 exactly", cs::rgbToHsl(0.75f, 0.25f, 0.25f), {0.0f, 0.5f, 0.5f}},
        {"dark: l below 0.5", cs::rgbToHsl(0.25f, 0.0f, 0.0f), {0.0f, 1.0f, 0.125f}},
        {"light: l above 0.5", cs::rgbToHsl(1.0f, 0.5f, 0.5f), {0.0f, 1.0f, 0.75f}},
        {"red from HSL: blue is not 0", cs::hslToRgb(0, 1, 0.5f), {1.0f, 0.0f, 3.5762787e-7f}},
        {"green from HSL", cs::hslToRgb(0.33333334f, 1, 0.5f), {0.0f, 1.0f, 0.0f}},
        {"dark red from HSL", cs::hslToRgb(0, 1, 0.25f), {0.5f, 0.0f, 1.7881393e-7f}},
        {"saturation 2 acts as 1", cs::hslToRgb(0, 2, 0.5f), {1.0f, 0.0f, 3.5762787e-7f}},
        {"lightness -0.5 is black", cs::hslToRgb(0.4f, 1, -0.5f), {0.0f, 0.0f, 0.0f}},
        {"lightness NaN acts as 1", cs::hslToRgb(0.4f, 1, NAN), {1.0f, 1.0f, 1.0f}},
        {"HSV red", cs::hsvToRgb(0, 1, 1), {1.0f, 0.0f, 0.0f}},
        {"HSV hue just below a turn uses row 6", cs::hsvToRgb(-1.0e-9f, 1, 1), {1.0f, 0.0f, 0.0f}},
        {"HSV row 3", cs::hsvToRgb(0.5625f, 0.5f, 1), {0.5f, 0.8125f, 1.0f}},
        {"HSV clamps value and saturation", cs::hsvToRgb(0.5f, 3, 7), {0.0f, 1.0f, 1.0f}},
        {"black to HSV, no division", cs::rgbToHsv(0, 0, 0), {0.0f, 0.0f, 0.0f}},
        {"orange to HSV", cs::rgbToHsv(1, 0.5f, 0), {0.083333336f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) expectExactly(c.got, c.want, c.what);
}

// Zero saturation must give l in all three channels exactly, whatever the hue. The second loop
// checks that hue wraps with period 1 by comparing against the result for hue 0.25, not against
// fixed numbers.
TEST(ColorSpaces, HslToRgbIdentities) {
    for (float x : {0.0f, 0.1f, 0.25f, 0.5f, 0.7f, 1.0f}) {
        for (float h : {0.0f, 0.3f, 0.9f}) expectExactly(cs::hslToRgb(h, 0, x), {x, x, x}, "grey");
    }
    for (float s : {0.3f, 1.0f}) {
        for (float l : {0.2f, 0.5f, 0.8f}) {
            Floats w = values(cs::hslToRgb(0.25f, s, l));
            expectExactly(cs::hslToRgb(1.25f, s, l), w, "hue 1.25 is hue 0.25");
        }
    }
}

TEST(ColorSpaces, ClampUnitAndGamma) {
    struct Case {
        float in, out;
    } cases[] = {{-1, 0}, {0, 0}, {0.5f, 0.5f}, {1, 1}, {2, 1}, {NAN, 1}, {-INFINITY, 0}};
    // Fixes the edges of clampUnit: below 0 gives 0, above 1 gives 1, and NaN gives 1, like 2
    // does.
    for (const Case& c : cases) EXPECT_EQ(cs::clampUnit(c.in), c.out) << c.in;

    Floats g = values(cs::gammaCorrect(2.0f, {0.5f, 0.0f, -1.0f}));
    // Expected values are built from the same exp-of-log form with the 1.0e-11 offset, so 0 must
    // come out as exp(2 * log(1e-11)) rather than 0. The channel given -1 must come out NaN.
    EXPECT_EQ(g.a, std::exp(2.0f * std::log(0.5f + 1.0e-11f)));
    EXPECT_EQ(g.b, std::exp(2.0f * std::log(1.0e-11f)));
    EXPECT_TRUE(std::isnan(g.c));
}

// Over a grid of colours each round trip comes back within a few units of
// the last place of 1.0, not of the channel itself: the hue is rounded to a
// float and the conversion back multiplies its error by up to 6, so a channel
// that should be 0 can come back a little above it (red through HSL gives
// blue 3.5762787e-7). The worst on a 65-step grid is 5.5 units.
TEST(ColorSpaces, RoundTripsThroughHslAndHsv) {
    // 8 * FLT_EPSILON is about 9.5e-7, which leaves room above the worst error stated in the
    // comment above.
    const float tolerance = 8 * FLT_EPSILON;
    float worstHsl = 0, worstHsv = 0;
    // i / 32 for i in 0..32 gives 33 exact float steps per channel, so 35937 colours in all.
    for (int i = 0; i <= 32; ++i) {
        for (int j = 0; j <= 32; ++j) {
            for (int k = 0; k <= 32; ++k) {
                float r = i / 32.0f, g = j / 32.0f, b = k / 32.0f;
                cs::RGB rgb{{r, g, b}};
                Floats viaHsl = values(cs::ColorSpace<cs::HSL>::toRGB(cs::ColorSpace<cs::HSL>::fromRGB(rgb)).unRGB);
                Floats viaHsv = values(cs::ColorSpace<cs::HSV>::toRGB(cs::ColorSpace<cs::HSV>::fromRGB(rgb)).unRGB);
                // Error is absolute per channel, so a channel meant to be 0 is judged on the same
                // scale as one meant to be 1.
                for (auto [got, want] : {std::pair{viaHsl.a, r}, {viaHsl.b, g}, {viaHsl.c, b}}) {
                    worstHsl = std::max(worstHsl, std::fabs(got - want));
                }
                for (auto [got, want] : {std::pair{viaHsv.a, r}, {viaHsv.b, g}, {viaHsv.c, b}}) {
                    worstHsv = std::max(worstHsv, std::fabs(got - want));
                }
            }
        }
    }
    EXPECT_LE(worstHsl, tolerance);
    EXPECT_LE(worstHsv, tolerance);
    // RGB converts to and from itself exactly, with no tolerance.
    cs::RGB same = cs::ColorSpace<cs::RGB>::fromRGB(cs::RGB{{0.1f, 0.2f, 0.3f}});
    expectExactly(cs::ColorSpace<cs::RGB>::toRGB(same).unRGB, {0.1f, 0.2f, 0.3f}, "RGB is itself");
}

TEST(ColorSpaces, FailuresSurfaceOnlyInTheComponentUsed) {
    // Red not a number: hue and saturation fail, lightness is usable.
    auto [h, s, l] = cs::rgbToHsl(NAN, 0.5f, 0.2f);
    EXPECT_EQ(failureOf(h), kHueMessage);
    EXPECT_EQ(failureOf(s), kSatMessage);
    EXPECT_TRUE(std::isnan(l.value()));

    // Blue not a number: only the saturation fails.
    auto [h2, s2, l2] = cs::rgbToHsl(1, 0, NAN);
    EXPECT_TRUE(std::isnan(h2.value()));
    EXPECT_EQ(failureOf(s2), kSatMessage);
    EXPECT_TRUE(std::isnan(l2.value()));

    // Green alone gives numbers that are not numbers, and no failure.
    for (const cs::Component& c : {std::get<0>(cs::rgbToHsl(1, NAN, 0)), std::get<1>(cs::rgbToHsl(1, NAN, 0))}) {
        EXPECT_EQ(failureOf(c), "no failure");
    }

    // Red not a number through HSV: the hue fails, value and saturation do not.
    auto [hv, sv, vv] = cs::rgbToHsv(NAN, 0.5f, 0.2f);
    EXPECT_EQ(failureOf(hv), kHueMessage);
    EXPECT_EQ(failureOf(sv), "no failure");
    EXPECT_EQ(failureOf(vv), "no failure");

    // A hue that is NaN or infinite gives the case failure in the first and third channels; the
    // second channel is not checked here.
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        cs::Triple t = cs::hsvToRgb(bad, 0.5f, 0.5f);
        EXPECT_EQ(failureOf(std::get<0>(t)), kCaseMessage);
        EXPECT_EQ(failureOf(std::get<2>(t)), kCaseMessage);
    }
    // gamma passes a failure on untouched.
    EXPECT_EQ(failureOf(std::get<0>(cs::gammaCorrect(2, cs::rgbToHsl(NAN, 0, 0)))), kHueMessage);
}

TEST(ColorSpacesDeathTest, AnUncaughtFailureEndsInTheTopLevelReport) {
    // Set before EXPECT_EXIT so the report from the child begins with this name, then a colon and
    // the message.
    util::setProgramName("tarvelon");
    // The regex doubles the backslash and escapes the parentheses so the message matches
    // literally, anchored at both ends. Exit status 1 comes from guarded.
    EXPECT_EXIT(util::guarded([] { (void)std::get<0>(cs::rgbToHsl(NAN, 0, 0)).value(); }),
                testing::ExitedWithCode(1),
                "^tarvelon: Data\\\\ColorSpaces:\\(107,0\\)-\\(112,21\\): Non-exhaustive patterns in function hue\n$");
}

// Whole numbers get ".0", and values below 0.1 or from 10^7 up take exponent form, following
// util::showFloat. showsPrec adds parentheses at precedence 11 but not at 10.
TEST(ColorSpaces, TextFormsWriteAndReadBack) {
    cs::RGB rgb{{0.5f, 1.0f, 0.0f}};
    EXPECT_EQ(cs::show(rgb), "RGB {unRGB = (0.5,1.0,0.0)}");
    EXPECT_EQ(cs::showsPrec(11, rgb), "(RGB {unRGB = (0.5,1.0,0.0)})");
    EXPECT_EQ(cs::showsPrec(10, rgb), "RGB {unRGB = (0.5,1.0,0.0)}");
    EXPECT_EQ(cs::show(cs::HSL{{-0.25f, 5.0e-2f, 1.5e7f}}), "HSL {unHSL = (-0.25,5.0e-2,1.5e7)}");
    EXPECT_EQ(cs::show(cs::HSV{{NAN, INFINITY, -0.0f}}), "HSV {unHSV = (NaN,Infinity,-0.0)}");
    EXPECT_EQ(cs::showList(std::vector<cs::RGB>{}), "[]");
    EXPECT_EQ(cs::showList(std::vector<cs::HSV>{cs::HSV{{1, 2, 3}}, cs::HSV{{0.1f, 0, 0}}}),
              "[HSV {unHSV = (1.0,2.0,3.0)},HSV {unHSV = (0.1,0.0,0.0)}]");
    // show forces every component, so a hue that carries a failure throws PatternFail instead of
    // printing.
    EXPECT_THROW(cs::show(cs::HSL{cs::rgbToHsl(NAN, 0, 0)}), util::PatternFail);

    auto back = cs::readRGB(cs::show(rgb));
    ASSERT_TRUE(back);
    expectExactly(back->unRGB, {0.5f, 1.0f, 0.0f}, "read back");
    // White space around any token and any number of enclosing parentheses are accepted, as
    // readEnclosed allows.
    auto spaced = cs::readHSL(" ( ( HSL{ unHSL=( -1 , 2.5e-1,3 ) } ) ) ");
    ASSERT_TRUE(spaced);
    expectExactly(spaced->unHSL, {-1.0f, 0.25f, 3.0f}, "white space and parentheses");
    auto odd = cs::readHSV("HSV {unHSV = (0.33333334,NaN,-Infinity)}");
    ASSERT_TRUE(odd);
    // 0.33333334 reads back as the same float, while NaN and -Infinity read back as the special
    // values.
    EXPECT_EQ(std::get<0>(odd->unHSV).value(), 0.33333334f);
    EXPECT_TRUE(std::isnan(std::get<1>(odd->unHSV).value()));

    // Each text is rejected as a whole: empty text, two fields, the wrong constructor, an
    // unmatched parenthesis, trailing text, a trailing comma and missing braces.
    for (const char* bad : {"", "RGB {unRGB = (1,2)}", "HSL {unHSL = (1,2,3)}", "(RGB {unRGB = (1,2,3)}",
                            "RGB {unRGB = (1,2,3)} x", "RGB {unRGB = (1,2,3),}", "RGB unRGB = (1,2,3)"}) {
        EXPECT_FALSE(cs::readRGB(bad)) << bad;
    }
}

}  // namespace
