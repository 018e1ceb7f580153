/*
 * Checks the texturing helpers that need no OpenGL context: rounding sides up to powers of two,
 * mapping component counts to formats, looking up textures by name, and the exact errors raised
 * when no texture name can be obtained.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <functional>
#include <string>

#include "framework/opengl/texturing.h"
#include "util/failure.h"

using namespace framework::opengl::texturing;

TEST(NextPowerOfTwo, PowersStayOthersGoUp) {
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {1, 1}, {2, 2}, {3, 4}, {200, 256}, {255, 256}, {256, 256}, {257, 512}, {300, 512},
        {1023, 1024}, {1025, 2048}, {1 << 20, 1 << 20}, {(1 << 20) + 1, 1 << 21},
    };
    for (auto [n, p] : cases) EXPECT_EQ(nextPowerOfTwo(n), p) << n;
    for (int e = 0; e <= 28; ++e) EXPECT_EQ(nextPowerOfTwo(1 << e), 1 << e) << "2^" << e;
}

TEST(ComponentFormats, FourCountsAndTheCaseErrorForOthers) {
    EXPECT_EQ(componentFormats(1), (std::pair<GLenum, GLint>{GL_LUMINANCE, GL_LUMINANCE8}));
    EXPECT_EQ(componentFormats(2), (std::pair<GLenum, GLint>{GL_LUMINANCE_ALPHA, GL_LUMINANCE8_ALPHA8}));
    EXPECT_EQ(componentFormats(3), (std::pair<GLenum, GLint>{GL_RGB, GL_RGB8}));
    EXPECT_EQ(componentFormats(4), (std::pair<GLenum, GLint>{GL_RGBA, GL_RGBA8}));
    EXPECT_EQ(pixelFormatsFor(3.0), componentFormats(3));
    EXPECT_EQ(pixelFormatsFor(std::uint8_t{4}), componentFormats(4));
    // Only the whole numbers 1 to 4 map; zero, five, a fraction and a negative count each throw
    // PatternFail.
    for (double bad : {0.0, 5.0, 2.5, -1.0}) {
        try {
            pixelFormatsFor(bad);
            ADD_FAILURE() << bad << " was accepted";
        } catch (const util::PatternFail& e) {
            // The whole message is pinned, location text included.
            EXPECT_STREQ(e.what(), "Framework\\OpenGL\\Texturing:(211,2)-(215,20): Non-exhaustive patterns in case");
        }
    }
}

TEST(TextureRegistry, LookupIsExactAndMissingNamesAreUserErrors) {
    textureRegistry().write({{"nebula.jpg", Tex{7, {300, 200}}}});
    const Tex t = getTexture("nebula.jpg");
    EXPECT_EQ(t.texObject, 7u);
    EXPECT_EQ(t.texSize, (std::pair<std::int32_t, std::int32_t>{300, 200}));
    // Lookup is exact: a different case, a missing extension or an empty name each throws
    // UserError with the key quoted in the message.
    for (const char* missing : {"Nebula.jpg", "nebula", ""}) {
        try {
            getTexture(missing);
            ADD_FAILURE() << missing << " was found";
        } catch (const util::UserError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("user error (texture '") + missing + "' not found!)");
        }
    }
}

TEST(TextureNames, WithoutAContextNoNameIsObtained) {
    // No OpenGL context in this process: the driver hands out no name.
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[] { newTexture2D(); }, "Framework\\OpenGL\\Texturing:181:2-6"},
        {[] { createTexture2D(4, 4, 5); }, "Framework\\OpenGL\\Texturing:181:2-6"},  // before the count
        {[] { createTexture1D(4, 4); }, "Framework\\OpenGL\\Texturing:188:2-6"},
        {[] { cubeMapFromImages("sky", "png"); }, "Framework\\OpenGL\\Texturing:146:2-6"},  // before any read
    };
    for (const auto& [call, where] : cases) {
        try {
            call();
            ADD_FAILURE() << where << ": a name was obtained";
        } catch (const util::UserError& e) {
            // The failure surfaces as UserError, and its message wraps the location text.
            EXPECT_EQ(std::string(e.what()), "user error (Pattern match failure in do expression at " + where + ")");
        }
    }
}
