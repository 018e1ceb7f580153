/*
 * Checks resize_bilinear byte for byte. Along each axis, destination pixel j samples source
 * position j*(sw-1)/dw, interpolates between the two neighbouring samples and rounds halves up.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/opengl/resize.h"

using framework::opengl::native::resize_bilinear;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The 0xEE fill makes bytes that were never written easy to see, and the guard is checked and then
// dropped before returning.
Bytes resized(const Bytes& src, int sw, int sh, int dw, int dh, int channels) {
    // One guard byte past the end shows a write beyond dw * dh * channels.
    Bytes dst(static_cast<std::size_t>(dw * dh * channels) + 1, 0xEE);
    resize_bilinear(src.data(), sw, sh, dst.data(), dw, dh, channels);
    EXPECT_EQ(dst.back(), 0xEE) << "wrote past the destination";
    dst.pop_back();
    return dst;
}

struct Case {
    const char* what;
    Bytes src;
    int sw, sh, dw, dh, channels;
    Bytes expected;
};

}  // namespace

TEST(ResizeBilinear, ExactBytesOfTheWorkedExamples) {
    // In the equal-size case, 4 onto 4 samples 0, 0.75, 1.5 and 2.25. Those give 10, 17.5 rounded
    // to 18, 25, and 32.5 rounded to 33, so the samples shift even when the size stays the same.
    const Case cases[] = {
        {"row 0,255 to 4 wide: 127.5 rounds up", {0, 255}, 2, 1, 4, 1, 1, {0, 64, 128, 191}},
        {"equal sizes resample, they do not copy", {10, 20, 30, 40}, 4, 1, 4, 1, 1, {10, 18, 25, 33}},
        {"a column reads only column 0", {0, 100}, 1, 2, 1, 4, 1, {0, 25, 50, 75}},
        {"one pixel fills everything", {77}, 1, 1, 3, 2, 1, {77, 77, 77, 77, 77, 77}},
        {"channels keep their order and weights", {0, 100, 200, 255, 0, 55}, 2, 1, 4, 1, 3,
         {0, 100, 200, 64, 75, 164, 128, 50, 128, 191, 25, 91}},
        {"rows interpolate like columns", {0, 0, 200, 200}, 2, 2, 2, 4, 1, {0, 0, 50, 50, 100, 100, 150, 150}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resized(c.src, c.sw, c.sh, c.dw, c.dh, c.channels), c.expected) << c.what;
    }
}

TEST(ResizeBilinear, NoPassForEmptyOrNegativeSides) {
    const Bytes src = {1, 2, 3, 4};
    // A zero or negative side, or zero channels, leaves the destination at its fill, so nothing is
    // written at all.
    for (auto [dw, dh, ch] : {std::tuple{0, 4, 1}, {4, 0, 1}, {4, 4, 0}, {-1, 4, 1}}) {
        Bytes dst(4, 0xEE);
        resize_bilinear(src.data(), 2, 2, dst.data(), dw, dh, ch);
        EXPECT_EQ(dst, Bytes(4, 0xEE)) << dw << "x" << dh << "x" << ch;
    }
}

// The scale is (sw-1)/dw even when the side is a power of two, so samples drift left: pixel 2
// reads 2*255/256, not 2.
TEST(ResizeBilinear, PowerOfTwoSidesStillShiftTheSamples) {
    // 256 wide onto itself: pixel j samples source j * 255/256.
    Bytes src(256);
    for (int k = 0; k < 256; ++k) src[k] = static_cast<std::uint8_t>(k);
    const Bytes out = resized(src, 256, 1, 256, 1, 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[128], 128);  // 127.5 rounds up
    EXPECT_EQ(out[255], 254);  // 254.00390625
    EXPECT_EQ(out[2], 2);      // 1.9921875
}
