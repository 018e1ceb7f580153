/*
 * Pins the float-to-integer pixel converters and the pixel types built on them. For each type it
 * checks the OpenGL constants, the raw size and alignment, which converter toPixel applies, and
 * how RawLayout packs arrays. The converters scale, round to nearest with ties to even, then keep
 * only the low bits, so input out of range wraps instead of clamping, and NaN or infinity gives 0.
 */
#include "framework/opengl/pixel_formats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace framework::opengl::texturing;
using framework::opengl::Vec3;
using framework::opengl::Vec4;
using util::raw_record::RawLayout;

namespace {
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
}  // namespace

TEST(PixelConverters, RoundTiesToEvenAndWrapInsteadOfClamping) {
    // Each row sends one input through all three converters. For 0.5, signed8 gives
    // 0.5*127.4+127.5 = 191.2, so 191, and signed16 gives 0.5*32767.45+32767.5 = 49151.225, so
    // 49151.
    struct Case { float in; int unit, signed8, signed16; };
    // unit: c*255.45; signed8: c*127.4+127.5; signed16: c*32767.45+32767.5
    const Case cases[] = {
        {0.0f, 0, 128, 32768},     // 127.5 and 32767.5 are ties: to the even neighbour
        {1.0f, 255, 255, 65535},   // 255.45, 254.9, 65534.95
        {-1.0f, 1, 0, 0},          // -255.45 rounds to -255, which wraps to 1
        {0.5f, 128, 191, 49151},   // 127.725
        {1.0001f, 255, 255, 2},    // signed16: 65537.7 wraps
        {1.0003f, 0, 255, 9},      // unit: 255.53 rounds to 256, which wraps
        {-0.001f, 0, 127, 32735},  // -0.255 rounds to 0
        {-0.003f, 255, 127, 32669},// -0.766 rounds to -1, which wraps
        {-1.001f, 0, 0, 65503},    // signed8: -0.027 rounds to 0
        {-1.01f, 254, 255, 65208}, // signed8: -1.17 rounds to -1, which wraps
        {1.01f, 2, 0, 327},        // signed: 256.17 wraps
        {kNaN, 0, 0, 0},
        {kInf, 0, 0, 0},
        {-kInf, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unitToByte(c.in), c.unit) << c.in;
        EXPECT_EQ(signedToByte(c.in), c.signed8) << c.in;
        EXPECT_EQ(signedToWord16(c.in), c.signed16) << c.in;
    }
}

TEST(PixelConverters, GroupsKeepTheirOrderAndWordsBecomeNearestFloats) {
    EXPECT_EQ(unitToBytes3(0.0f, 0.5f, 1.0f), (std::array<std::uint8_t, 3>{0, 128, 255}));
    EXPECT_EQ(unitToBytes4(1.0f, 0.0f, 0.5f, 1.0003f), (std::array<std::uint8_t, 4>{255, 0, 128, 0}));
    EXPECT_EQ(signedToBytes3(-1.0f, 0.0f, 1.0f), (std::array<std::uint8_t, 3>{0, 128, 255}));
    EXPECT_EQ(signedToBytes4(0.0f, 0.0f, 1.0f, -1.0f), (std::array<std::uint8_t, 4>{128, 128, 255, 0}));

    // wordToFloat rounds to the nearest float with ties to even. 16777217 lies halfway between
    // 16777216 and 16777218 and goes down, while 16777219 lies halfway between 16777218 and
    // 16777220 and goes up. 4294967295 becomes 2^32.
    EXPECT_EQ(wordToFloat(255u), 255.0f);
    EXPECT_EQ(wordToFloat(16777217u), 16777216.0f);
    EXPECT_EQ(wordToFloat(16777219u), 16777220.0f);
    EXPECT_EQ(wordToFloat(4294967295u), 4294967296.0f);
    EXPECT_EQ(wordToFloat(2147483648u), 2147483648.0f);
}

TEST(PixelTypes, OpenGLConstantsAndRawForm) {
    struct Row { GLenum format; GLint internal; GLenum type; std::size_t size, align; };
    // The lambda takes a value of the pixel type only to deduce P, and it collects the five
    // properties the type's traits report.
    auto row = [](auto tag) {
        using P = decltype(tag);
        static_assert(FullPixelFormat<P>::value);
        return Row{pixelFormat<P>(), pixelInternalFormat<P>(), pixelDataType<P>(), RawLayout<P>::rawSize(),
                   RawLayout<P>::rawAlignment()};
    };
    auto same = [](const Row& a, const Row& b) {
        return a.format == b.format && a.internal == b.internal && a.type == b.type && a.size == b.size &&
               a.align == b.align;
    };
    EXPECT_TRUE(same(row(PixelRGBAF{}), Row{GL_RGBA, GL_RGBA, GL_FLOAT, 16, 4}));
    EXPECT_TRUE(same(row(PixelA8U{}), Row{GL_ALPHA, GL_ALPHA8, GL_UNSIGNED_BYTE, 1, 1}));
    EXPECT_TRUE(same(row(PixelRGB8U{}), Row{GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE, 3, 1}));
    // The signed byte and word types share their GL constants with the unsigned ones; only the
    // converter that toPixel picks differs.
    EXPECT_TRUE(same(row(PixelA8S{}), Row{GL_ALPHA, GL_ALPHA8, GL_UNSIGNED_BYTE, 1, 1}));
    EXPECT_TRUE(same(row(PixelA16S{}), Row{GL_ALPHA, GL_ALPHA16, GL_UNSIGNED_SHORT, 2, 2}));
    EXPECT_TRUE(same(row(PixelRGB8S{}), Row{GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE, 3, 1}));
    EXPECT_TRUE(same(row(PixelRGBA8S{}), Row{GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, 4, 1}));
    EXPECT_TRUE(same(row(PixelRGBA8U{}), Row{GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, 4, 1}));
    static_assert(!FullPixelFormat<float>::value);
}

TEST(PixelTypes, ToPixelUsesEachTypesConverter) {
    // toPixel chooses the converter from the type: signed types map 0 to 128 and -1 to 0, while
    // unit types map 0 to 0.
    EXPECT_EQ(toPixel<PixelRGBA8S>(Vec4{0, 0, 1, -1}).channels, (std::array<std::uint8_t, 4>{128, 128, 255, 0}));
    EXPECT_EQ(toPixel<PixelRGBA8U>(Vec4{0, 0.5f, 1, 1.0003f}).channels,
              (std::array<std::uint8_t, 4>{0, 128, 255, 0}));
    EXPECT_EQ(toPixel<PixelRGB8U>(Vec3{1, 0, 0.5f}).channels, (std::array<std::uint8_t, 3>{255, 0, 128}));
    EXPECT_EQ(toPixel<PixelRGB8S>(Vec3{-1, 0, 1}).channels, (std::array<std::uint8_t, 3>{0, 128, 255}));
    EXPECT_EQ(toPixel<PixelA8U>(0.5f).channels[0], 128);
    EXPECT_EQ(toPixel<PixelA8S>(0.0f).channels[0], 128);
    EXPECT_EQ(toPixel<PixelA16S>(1.0f).channels[0], 65535);
    EXPECT_EQ(toPixel<PixelRGBAF>(Vec4{-2.5f, 0.1f, 7, kInf}).channels,
              (std::array<float, 4>{-2.5f, 0.1f, 7, kInf}));
}

// rawWriteAt and rawReadAt take an element index and step by the raw size, while rawWriteOff and
// rawReadOff take a byte offset; the float type is also read back from an odd address.
TEST(PixelTypes, ArraysArePackedWithoutPadding) {
    // A row of five RGB pixels is 15 bytes; element 2 starts at byte 6.
    std::vector<unsigned char> row(15, 0);
    for (int i = 0; i < 5; ++i) {
        const auto v = static_cast<std::uint8_t>(10 * i);
        RawLayout<PixelRGB8U>::rawWriteAt(row.data(), i, PixelRGB8U{{v, std::uint8_t(v + 1), std::uint8_t(v + 2)}});
    }
    EXPECT_EQ(row[6], 20);
    EXPECT_EQ(row[14], 42);
    // Offset 7 falls inside an element. Bytes 7 and 8 are channels 1 and 2 of pixel 2 (21 and 22),
    // and byte 9 starts pixel 3 (30).
    EXPECT_EQ(RawLayout<PixelRGB8U>::rawReadOff(row.data(), 7).channels, (std::array<std::uint8_t, 3>{21, 22, 30}));

    // Floats at 0, 4, 8, 12 of each element, read back from an odd address.
    std::vector<unsigned char> mem(1 + 2 * 16, 0xEE);
    const PixelRGBAF p{{0.25f, -1.0f, 3.0f, 1e20f}};
    RawLayout<PixelRGBAF>::rawWriteOff(mem.data(), 1 + 16, p);
    float third;
    std::memcpy(&third, mem.data() + 1 + 16 + 8, 4);
    EXPECT_EQ(third, 3.0f);
    // Byte 16, just before the written element, keeps its fill, so the write did not start early.
    EXPECT_EQ(mem[16], 0xEE);
    EXPECT_EQ(RawLayout<PixelRGBAF>::rawReadAt(mem.data() + 1, 1), p);

    std::uint16_t words[2] = {0, 0};
    RawLayout<PixelA16S>::rawWriteAt(words, 1, PixelA16S{{0xBEEF}});
    EXPECT_EQ(words[1], 0xBEEF);
    EXPECT_EQ(RawLayout<PixelA16S>::rawRead(&words[1]).channels[0], 0xBEEF);
    // The same bytes read as four-byte pixels: element 1 is bytes 4 to 7, which are the tail of
    // pixel 1 followed by the head of pixel 2.
    EXPECT_EQ(RawLayout<PixelRGBA8U>::rawReadAt(row.data(), 1).channels, (std::array<std::uint8_t, 4>{11, 12, 20, 21}));
}
