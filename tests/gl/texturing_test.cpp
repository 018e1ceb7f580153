// Tests the texture-creation helpers against state read back from GL. It covers image uploads with
// and without non-power-of-two support, empty textures of a given size, and the failure for
// unsupported component counts. Patterned pixels make uploaded bytes comparable exactly, and the
// expected enlargements come from the same bilinear resize the upload goes through.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/opengl/base.h"
#include "framework/opengl/resize.h"
#include "framework/opengl/texturing.h"
#include "gl_context.h"
#include "texture_aids.h"
#include "util/failure.h"

using namespace framework::opengl::texturing;
using Bytes = std::vector<std::uint8_t>;

using testsupport::level0;
using testsupport::Picture;
using testsupport::param;

namespace {

Picture pattern(std::int32_t w, std::int32_t h, std::int32_t c) {
    Picture p{w, h, c, Bytes(static_cast<std::size_t>(w * h * c))};
    // k * 7 + k / 5, truncated to a byte, gives neighbouring bytes that differ, so a skewed row or
    // a resample shows.
    for (std::size_t k = 0; k < p.data.size(); ++k) p.data[k] = static_cast<std::uint8_t>(k * 7 + k / 5);
    return p;
}

GLint boundTexture2D() {
    GLint v = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &v);
    return v;
}

// The bound 2-D texture's level 0, rows packed.
Bytes readBack(GLenum format, std::size_t size) {
    // One sentinel byte past the expected size reveals any write beyond it.
    Bytes out(size + 1, 0xEE);
    // Alignment 1 packs the rows on readback, matching the picture's own layout.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, out.data());
    EXPECT_EQ(out.back(), 0xEE);
    out.pop_back();
    return out;
}

void setNpot(bool supported) {
    framework::opengl::base::npotSupportedVar().write(supported);
}

}  // namespace

class Texturing : public ::testing::Test {
protected:
    void SetUp() override { testsupport::ensureGLContext(); }
};

TEST_F(Texturing, ImageTextureKeepsItsSizeFiltersAndRows) {
    setNpot(true);
    // 3 x 2 RGB: rows of 9 bytes, which a 4-byte unpack alignment would skew.
    const Picture p = pattern(3, 2, 3);
    const GLuint name = textureFromImage(p, true);
    EXPECT_EQ(boundTexture2D(), static_cast<GLint>(name));
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 3);
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_HEIGHT), 2);
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB8);
    EXPECT_EQ(param(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(param(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(param(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_REPEAT);
    // 3 × 2 pixels × 3 components = 18 bytes.
    EXPECT_EQ(readBack(GL_RGB, 18), p.data);
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // 4 is GL's initial unpack alignment.
    EXPECT_EQ(alignment, 4) << "the upload leaves the unpack alignment as it found it";

    textureFromImage(pattern(5, 1, 1), false);
    EXPECT_EQ(param(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(param(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    // One component gives GL_LUMINANCE8, and false gives nearest filtering.
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_INTERNAL_FORMAT), GL_LUMINANCE8);
}

TEST_F(Texturing, WithoutNpotTheUploadIsEnlargedThroughTheResize) {
    setNpot(false);
    const Picture p = pattern(300, 200, 3);
    textureFromImage(p, true);
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 512);
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_HEIGHT), 256);
    Bytes expected(512 * 256 * 3);
    // The expected upload is the 300 by 200 image resized to 512 by 256 with 3 components.
    framework::opengl::native::resize_bilinear(p.pixels(), 300, 200, expected.data(), 512, 256, 3);
    EXPECT_EQ(readBack(GL_RGB, expected.size()), expected);

    // Power-of-two sides still go through the resize: not a copy.
    const Picture square = pattern(256, 256, 1);
    textureFromImage(square, true);
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 256);
    Bytes resampled(256 * 256);
    framework::opengl::native::resize_bilinear(square.pixels(), 256, 256, resampled.data(), 256, 256, 1);
    const Bytes got = readBack(GL_LUMINANCE, resampled.size());
    EXPECT_EQ(got, resampled);
    // The same-size resample still alters the pattern, so the upload went through the resize and
    // not a copy.
    EXPECT_NE(got, square.data);

    // A side of 1 stays 1.
    textureFromImage(pattern(3, 1, 2), true);
    // Width 3 goes up to 4, and 2 components give GL_LUMINANCE8_ALPHA8.
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 4);
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_HEIGHT), 1);
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_INTERNAL_FORMAT), GL_LUMINANCE8_ALPHA8);
}

TEST_F(Texturing, EmptyTexturesHaveTheirSizeAndFormat) {
    const GLuint screen = createTexture2D(320, 240, 4);
    EXPECT_EQ(boundTexture2D(), static_cast<GLint>(screen));
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 320);
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_HEIGHT), 240);
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
    EXPECT_EQ(param(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);

    // The pair gives width 17 and height 3, and 1 component gives GL_LUMINANCE8.
    createTexture2DFromSize({17, 3}, 1);
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 17);
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_INTERNAL_FORMAT), GL_LUMINANCE8);

    const GLuint spare = createTexture1D(240, 4);
    GLint bound1D = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_1D, &bound1D);
    EXPECT_EQ(bound1D, static_cast<GLint>(spare));
    EXPECT_EQ(level0(GL_TEXTURE_1D, GL_TEXTURE_WIDTH), 240);
    EXPECT_EQ(level0(GL_TEXTURE_1D, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);

    const GLuint bare = newTexture2D();
    EXPECT_EQ(boundTexture2D(), static_cast<GLint>(bare));
    // A bare new texture is bound and has linear filters but no storage, so its width is 0.
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 0);
    EXPECT_EQ(param(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
}

TEST_F(Texturing, FiveComponentsFailBeforeAnyStorage) {
    EXPECT_THROW(createTexture2D(8, 8, 5), util::PatternFail);
    // The name was made and bound before the component count threw.
    EXPECT_NE(boundTexture2D(), 0) << "the name exists";
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 0) << "but no storage";
    // Zero components throw as well.
    EXPECT_THROW(createTexture1D(8, 0), util::PatternFail);
    setNpot(true);
    EXPECT_THROW(textureFromImage(pattern(2, 2, 5), true), util::PatternFail);
    // The failed upload left no image on the bound texture.
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 0);
}
