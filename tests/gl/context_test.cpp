/*
 * Checks that the shared test window gives a current context whose driver reports OpenGL 2 or
 * later.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>

#include "gl_context.h"

TEST(GLContext, TheDriverAnswersWithAtLeastVersion2) {
    testsupport::ensureGLContext();
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_GE(std::stoi(version), 2);
}
