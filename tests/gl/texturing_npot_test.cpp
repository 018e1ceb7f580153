#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/opengl/base.h"
#include "framework/opengl/texturing.h"
#include "gl_context.h"
#include "texture_aids.h"

// Mesa hides the extension from a context made after this is set; the
// capability checks then clear the flag and images are enlarged on upload.
TEST(TexturingWithoutNpot, TheDriversMissingExtensionEnlargesImages) {
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_texture_non_power_of_two", 1);
    testsupport::ensureGLContext();
    const std::string extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    ASSERT_EQ(extensions.find("GL_ARB_texture_non_power_of_two"), std::string::npos);
    framework::opengl::base::checkExtensions(extensions);
    ASSERT_FALSE(framework::opengl::base::npotSupportedVar().read());

    const testsupport::Picture p{300, 200, 4, std::vector<std::uint8_t>(300 * 200 * 4, 90)};
    framework::opengl::texturing::textureFromImage(p, true);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 256);
}
