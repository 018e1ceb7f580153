// Generated textures against the real driver: what the texture holds is read
// back with glGetTexImage, tightly packed.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "framework/opengl/generated_textures.h"
#include "gl_context.h"
#include "texture_aids.h"

using namespace framework::opengl::texturing;
using framework::opengl::Vec3;
using framework::opengl::Vec4;
using testsupport::level0;
using testsupport::param;

namespace {

// Ensuring the context is a no-op after the first test; a pack alignment of 1 lets glGetTexImage
// write rows without padding, so byte counts such as 75 for a 5x5 RGB face are exact.
class GeneratedTextures : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureGLContext();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
    }
};

std::vector<std::uint8_t> readBytes(GLenum target, GLenum format, std::size_t count) {
    // Filled with 0xCD so that any byte the driver does not write stands out against the expected
    // values.
    std::vector<std::uint8_t> out(count, 0xCD);
    glGetTexImage(target, 0, format, GL_UNSIGNED_BYTE, out.data());
    return out;
}

// Same face order as the face index given to cubeDirection and as the upload order checked below.
const GLenum kFaces[6] = {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                          GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                          GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z};

}  // namespace

TEST_F(GeneratedTextures, OneDimensionalTextureCallsTheColourOncePerTexelInOrder) {
    std::vector<int> calls;
    const GLuint name = texture1DFromFunction<PixelRGBA8U>(
        4, [&](std::int32_t i) { calls.push_back(i); return Vec4{i * 0.25f, 1.0f, 0.0f, 0.5f}; }, false);
    EXPECT_EQ(calls, (std::vector<int>{0, 1, 2, 3}));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_1D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), name);
    EXPECT_EQ(param(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(param(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(level0(GL_TEXTURE_1D, GL_TEXTURE_WIDTH), 4);
    // Worked: red steps of 0.25 read back as 0, 64, 128, 192, green 1.0 as 255 and alpha 0.5 as
    // 128.
    EXPECT_EQ(readBytes(GL_TEXTURE_1D, GL_RGBA, 16),
              (std::vector<std::uint8_t>{0, 255, 0, 128, 64, 255, 0, 128, 128, 255, 0, 128, 192, 255, 0, 128}));

    // Width 0: no call, an empty image; smooth gives linear filters.
    calls.clear();
    // Width 0 must not call the colour at all; smooth set to true must switch both filters to
    // linear.
    texture1DFromFunction<PixelRGB8U>(0, [&](std::int32_t i) { calls.push_back(i); return Vec3{}; }, true);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(level0(GL_TEXTURE_1D, GL_TEXTURE_WIDTH), 0);
    EXPECT_EQ(param(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(param(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
}

TEST_F(GeneratedTextures, CubeMapTexelsHoldTheDirectionThroughThem) {
    // Size 2: c = 0.5; texel (row 0, column 0) of +X looks along (1, 1, 1)/sqrt 3,
    // of -Z along (1, 1, -1)/sqrt 3.
    const GLuint name = cubeMapFromFunction<PixelRGBA8S>(
        2, [](const Vec3& d) { return Vec4{d.x, d.y, d.z, 1.0f}; }, true);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), name);
    EXPECT_EQ(param(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER), GL_LINEAR);

    // Each component of the diagonal direction is 1/sqrt 3; signedToBytes4 converts it the way the
    // signed RGBA8 format stores it.
    const float k = 1.0f / std::sqrt(3.0f);
    const auto plusX = signedToBytes4(k, k, k, 1.0f);
    const auto minusZ = signedToBytes4(k, k, -k, 1.0f);
    const auto px = readBytes(GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_RGBA, 16);
    const auto nz = readBytes(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, GL_RGBA, 16);
    // The first 4 bytes are texel row 0, column 0 of the face.
    EXPECT_EQ((std::vector<std::uint8_t>(px.begin(), px.begin() + 4)),
              (std::vector<std::uint8_t>(plusX.begin(), plusX.end())));
    EXPECT_EQ((std::vector<std::uint8_t>(nz.begin(), nz.begin() + 4)),
              (std::vector<std::uint8_t>(minusZ.begin(), minusZ.end())));
    // Column j runs along s: texel (0, 1) of +X lies towards -z.
    EXPECT_EQ((std::vector<std::uint8_t>(px.begin() + 4, px.begin() + 8)),
              (std::vector<std::uint8_t>{signedToByte(k), signedToByte(k), signedToByte(-k), 255}));
}

// Five RGB texels make 15 bytes per row, so any padding to 4 bytes would shift every row after the
// first.
TEST_F(GeneratedTextures, RowsOfFifteenBytesUploadTightlyPacked) {
    // An RGB cube map of size 5: rows of 15 bytes, not a multiple of 4.
    auto colour = [](const Vec3& d) { return Vec3{(d.x + 1) * 0.5f, (d.y + 1) * 0.5f, (d.z + 1) * 0.5f}; };
    cubeMapFromFunction<PixelRGB8U>(5, colour, false);
    // c follows the size: 0.5 for size 2 in the cube test above, 2.0 for size 5 here.
    const float c = 2.0f;
    for (int face = 0; face < 6; ++face) {
        std::vector<std::uint8_t> want;
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j) {
                // The expected bytes come from the library's own cubeDirection and toPixel, so
                // this checks the layout (row i outer, column j inner) and tight packing, not the
                // directions.
                const auto p = toPixel<PixelRGB8U>(colour(detail::cubeDirection(face, i, j, c)));
                want.insert(want.end(), p.channels.begin(), p.channels.end());
            }
        EXPECT_EQ(level0(kFaces[face], GL_TEXTURE_WIDTH), 5);
        EXPECT_EQ(readBytes(kFaces[face], GL_RGB, 75), want) << "face " << face;
    }

    // The same for a 1-D texture of five RGB texels and a normal map five wide.
    texture1DFromFunction<PixelRGB8U>(5, [](std::int32_t i) { return Vec3{i * 0.2f, 0.5f, 1.0f - i * 0.2f}; }, true);
    std::vector<std::uint8_t> want1;
    for (int i = 0; i < 5; ++i) {
        const auto p = unitToBytes3(i * 0.2f, 0.5f, 1.0f - i * 0.2f);
        want1.insert(want1.end(), p.begin(), p.end());
    }
    EXPECT_EQ(readBytes(GL_TEXTURE_1D, GL_RGB, 15), want1);

    std::vector<std::uint8_t> heights(5 * 7);
    // The heights n * 29 wrap modulo 256, giving uneven slopes over the 5x7 image.
    for (std::size_t n = 0; n < heights.size(); ++n) heights[n] = static_cast<std::uint8_t>(n * 29);
    normalMapTexture(0.5f, 5, 7, 1, heights.data());
    // The uploaded texture must match normalMapPixels byte for byte.
    EXPECT_EQ(readBytes(GL_TEXTURE_2D, GL_RGB, 5 * 7 * 3), normalMapPixels(0.5f, 5, 7, 1, heights.data()));
}

// Each face of size 3 takes 9 colour calls; calls 0 to 17 fill +X and -X, and call 18 is the first
// texel of +Y.
TEST_F(GeneratedTextures, CubeMapFacesAreUploadedOneByOneInOrder) {
    // The colour fails on the first texel of +Y: +X and -X are already
    // uploaded, +Y and later faces are not; the texture stays bound.
    int calls = 0;
    auto failing = [&](const Vec3&) {
        if (calls++ == 2 * 9) throw std::runtime_error("colour failed");
        return 0.5f;
    };
    EXPECT_THROW(cubeMapFromFunction<PixelA8U>(3, failing, true), std::runtime_error);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &bound);
    EXPECT_NE(bound, 0);
    for (int face = 0; face < 6; ++face) {
        // Faces that were uploaded report width 3, and faces never uploaded report 0.
        EXPECT_EQ(level0(kFaces[face], GL_TEXTURE_WIDTH), face < 2 ? 3 : 0) << "face " << face;
    }
}

TEST_F(GeneratedTextures, NormalMapOfAUniformImage) {
    const testsupport::Picture rgba{6, 4, 4, std::vector<std::uint8_t>(6 * 4 * 4, 200)};
    struct Case { float scale; std::uint8_t r, g, b; };
    // A uniform image has no slope: scale 1 gives 128, 128, 255, scale -1 flips blue to 0, and
    // scale 0 gives all zeros.
    for (const Case& c : {Case{1.0f, 128, 128, 255}, Case{-1.0f, 128, 128, 0}, Case{0.0f, 0, 0, 0}}) {
        const GLuint name = normalMapTexture(c.scale, rgba);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), name);
        EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB8);
        EXPECT_EQ(param(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
        EXPECT_EQ(param(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        const auto px = readBytes(GL_TEXTURE_2D, GL_RGB, 6 * 4 * 3);
        for (std::size_t n = 0; n < px.size(); n += 3) {
            EXPECT_EQ(px[n], c.r) << c.scale;
            EXPECT_EQ(px[n + 1], c.g) << c.scale;
            EXPECT_EQ(px[n + 2], c.b) << c.scale;
        }
    }
}
