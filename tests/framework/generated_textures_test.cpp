// The parts of the generated textures that need no driver: the direction
// through a cube-map texel and the normal map's bytes.
#include "framework/opengl/generated_textures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "util/failure.h"

using namespace framework::opengl::texturing;
using framework::opengl::Vec3;

namespace {
using RGB = std::array<std::uint8_t, 3>;

RGB texel(const std::vector<std::uint8_t>& px, int w, int x, int y) {
    const std::size_t at = 3 * (static_cast<std::size_t>(y) * w + x);
    return {px[at], px[at + 1], px[at + 2]};
}
}  // namespace

TEST(CubeDirection, FollowsOpenGLsFaceOrientation) {
    const float k = 1.0f / std::sqrt(3.0f);
    // Size 2: c = 0.5; texel (row 0, column 0) of each face.
    const Vec3 want[6] = {{k, k, k}, {-k, k, -k}, {-k, k, -k}, {-k, -k, k}, {-k, k, k}, {k, k, -k}};
    for (int face = 0; face < 6; ++face) {
        const Vec3 d = detail::cubeDirection(face, 0, 0, 0.5f);
        EXPECT_NEAR(d.x, want[face].x, 1e-6f) << face;
        EXPECT_NEAR(d.y, want[face].y, 1e-6f) << face;
        EXPECT_NEAR(d.z, want[face].z, 1e-6f) << face;
    }
    // The centre of a face of odd size points straight along its axis.
    const Vec3 plusY = detail::cubeDirection(2, 2, 2, 2.0f);
    EXPECT_EQ(plusY, (Vec3{0, 1, 0}));
    // Size 1: c = 0, a zero vector, every component NaN.
    const Vec3 nan = detail::cubeDirection(0, 0, 0, 0.0f);
    EXPECT_TRUE(std::isnan(nan.x) && std::isnan(nan.y) && std::isnan(nan.z));
}

TEST(NormalMap, UniformHeightsGiveTheScalesSign) {
    const std::vector<std::uint8_t> flat(7 * 5, 90);
    struct Case { float scale; RGB want; };
    for (const Case& c : {Case{1.0f, {128, 128, 255}}, Case{-1.0f, {128, 128, 0}}, Case{0.0f, {0, 0, 0}}}) {
        const auto px = normalMapPixels(c.scale, 7, 5, 1, flat.data());
        ASSERT_EQ(px.size(), 7u * 5 * 3);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) EXPECT_EQ(texel(px, 7, x, y), c.want) << c.scale << " " << x << "," << y;
    }
    EXPECT_TRUE(normalMapPixels(1.0f, 0, 4, 1, nullptr).empty());
}

TEST(NormalMap, NeighboursWrapThreeTexelsAwayAndOnlyTheFirstChannelCounts) {
    // 100 x 1 RGBA: a single raised red byte at column 97 is what x = 0 sees on
    // its left (x - 3 wraps to 97); green, blue and alpha are noise to ignore.
    const int w = 100;
    std::vector<std::uint8_t> img(w * 4);
    for (int x = 0; x < w; ++x) {
        img[4 * x] = 10;
        img[4 * x + 1] = static_cast<std::uint8_t>(x * 37);
        img[4 * x + 2] = static_cast<std::uint8_t>(x * 91);
        img[4 * x + 3] = 255;
    }
    img[4 * 97] = 137;
    const auto px = normalMapPixels(1.0f, w, 1, 4, img.data());
    // dx = H(3) - H(97) = -127 and s = 127: the normal (-1, 0, 1)/sqrt 2.
    const auto want = signedToBytes3(-127.0f / std::sqrt(2.0f * 127.0f * 127.0f), 0.0f,
                                     127.0f / std::sqrt(2.0f * 127.0f * 127.0f));
    EXPECT_EQ(texel(px, w, 0, 0), (RGB{want[0], want[1], want[2]}));
    EXPECT_EQ(texel(px, w, 94, 0), (RGB{want[2], 128, want[2]}));  // x + 3 = 97: dx = +127
    EXPECT_EQ(texel(px, w, 50, 0), (RGB{128, 128, 255}));
}

TEST(NormalMap, NarrowImagesSeeNoSlopeAcrossTheirWidth) {
    // Widths 1, 3 and 6: x + 3 and x - 3 land on the same column; likewise heights.
    for (int n : {1, 3, 6}) {
        std::vector<std::uint8_t> img(n * n);
        for (int i = 0; i < n * n; ++i) img[i] = static_cast<std::uint8_t>(i * 53);
        const auto px = normalMapPixels(1.0f, n, n, 1, img.data());
        for (int i = 0; i < n * n; ++i) EXPECT_EQ(texel(px, n, i % n, i / n), (RGB{128, 128, 255})) << n;
    }
}

TEST(GeneratedTextureNames, NoContextMeansNoNameAndAUserError) {
    // No OpenGL context exists in this process: glGenTextures hands out nothing.
    struct Case { std::function<void()> make; const char* line; };
    const Case cases[] = {
        {[] { texture1DFromFunction<PixelA8U>(2, [](std::int32_t) { return 0.0f; }, true); }, "335"},
        {[] { cubeMapFromFunction<PixelA8U>(2, [](const Vec3&) { return 0.0f; }, true); }, "350"},
        {[] { const std::uint8_t px[1] = {0}; normalMapTexture(1.0f, 1, 1, 1, px); }, "181"},
    };
    for (const Case& c : cases) {
        try {
            c.make();
            ADD_FAILURE() << c.line << ": no error";
        } catch (const util::UserError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("user error (Pattern match failure in do expression at "
                                                         "Framework\\OpenGL\\Texturing:") + c.line + ":2-6)");
        }
    }
}
