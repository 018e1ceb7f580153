/*
 * Checks that the framework puts a known set of GL state back to its defaults when a frame starts,
 * and leaves some other state alone. dirtyFrame runs as one frame and spoils that state.
 * checkFrame runs as the next frame and reads the state back. Both go through fw::frameCallback,
 * which has run its callback by the time it returns. A third case shows that an exit request made
 * in one frame ends the process when the next frame is called, before that frame's callback runs.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>

#include "framework/opengl/base.h"
#include "gl_context.h"

namespace fw = framework::opengl::base;

namespace {

GLint getInt(GLenum name) {
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

bool isIdentity(GLenum matrix) {
    std::array<GLfloat, 16> m{};
    glGetFloatv(matrix, m.data());
    // Indices 0, 5, 10 and 15 are the diagonal of the 4x4 matrix, so only those must be 1.
    for (int i = 0; i < 16; ++i)
        if (m[i] != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
    return true;
}

// One texture name per unit (four) and target (three), indexed [unit][target] in the order of
// targets.
GLuint textures[4][3];
const GLenum targets[3] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP};

// Leaves every piece of state the frame resets in a non-default value, plus
// some it must not touch.
void dirtyFrame() {
    glEnable(GL_SCISSOR_TEST);
    glScissor(1, 1, 2, 2);
    glViewport(3, 4, 5, 6);
    // Each stack is moved off identity so that a reset is visible; the texture stack here is that
    // of whichever unit is active at this point.
    for (GLenum mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
        glMatrixMode(mode);
        glTranslatef(1.0f, 2.0f, 3.0f);
    }
    // checkFrame expects the current colour back at opaque white.
    glColor4f(0.25f, 0.5f, 0.75f, 0.0f);
    // The 12 names fill the array row by row, so textures[u][t] is the name bound on unit u to
    // targets[t].
    glGenTextures(12, &textures[0][0]);
    for (int unit = 0; unit < 4; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        for (int t = 0; t < 3; ++t) {
            glBindTexture(targets[t], textures[unit][t]);
            glEnable(targets[t]);
            for (GLenum coord : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
                glTexParameteri(targets[t], coord, GL_CLAMP_TO_EDGE);
        }
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    }
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    // Depth test, function and mask all go against what checkFrame expects: enabled, GL_LESS and
    // writable.
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_GREATER);
    glDepthMask(GL_FALSE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // Something visible, so the next frame's clear shows.
    glDisable(GL_SCISSOR_TEST);
    glActiveTexture(GL_TEXTURE0);
    // Only unit 0 is cleaned for the rectangle; units 1 to 3 keep their targets enabled, which the
    // reset must undo.
    for (GLenum t : targets) glDisable(t);
    glRectf(-1.0f, -1.0f, 1.0f, 1.0f);
    // Scissoring is switched back on so that the reset's disabling of it can be seen.
    glEnable(GL_SCISSOR_TEST);
    // The texture matrix the reset clears is the one of the unit active when
    // the frame starts, which the frame before chose.
    glActiveTexture(GL_TEXTURE2);
    glMatrixMode(GL_TEXTURE);
    glTranslatef(1.0f, 2.0f, 3.0f);
    glMatrixMode(GL_MODELVIEW);
}

void checkFrame() {
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    std::array<GLint, 4> vp{};
    glGetIntegerv(GL_VIEWPORT, vp.data());
    EXPECT_EQ(vp, (std::array<GLint, 4>{0, 0, 200, 150}));
    EXPECT_EQ(getInt(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_TRUE(isIdentity(GL_MODELVIEW_MATRIX));
    EXPECT_TRUE(isIdentity(GL_PROJECTION_MATRIX));
    // dirtyFrame left unit 2 active, so this shows the reset chose unit 0.
    EXPECT_EQ(getInt(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    std::array<GLfloat, 4> colour{};
    glGetFloatv(GL_CURRENT_COLOR, colour.data());
    EXPECT_EQ(colour, (std::array<GLfloat, 4>{1.0f, 1.0f, 1.0f, 1.0f}));

    for (int unit = 0; unit < 4; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        for (int t = 0; t < 3; ++t) {
            EXPECT_FALSE(glIsEnabled(targets[t])) << "unit " << unit << " target " << t;
            // Still bound: the reset sets the wrap modes of whatever is bound.
            GLenum binding = t == 0 ? GL_TEXTURE_BINDING_1D : t == 1 ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_CUBE_MAP;
            EXPECT_EQ(getInt(binding), static_cast<GLint>(textures[unit][t]));
            for (GLenum coord : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R}) {
                GLint mode = 0;
                glGetTexParameteriv(targets[t], coord, &mode);
                EXPECT_EQ(mode, GL_REPEAT) << "unit " << unit << " target " << t;
            }
        }
        // Only unit 2's texture matrix is checked; the other units' matrices are not looked at.
        if (unit == 2) {
            EXPECT_TRUE(isIdentity(GL_TEXTURE_MATRIX));
        }
        GLint env = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
        // Only unit 0 goes back to GL_MODULATE; units 1 to 3 keep the GL_REPLACE set by
        // dirtyFrame.
        EXPECT_EQ(env, unit == 0 ? GL_MODULATE : GL_REPLACE) << "unit " << unit;
    }
    glActiveTexture(GL_TEXTURE0);

    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(getInt(GL_BLEND_SRC), GL_ONE);  // the blend function is left alone
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(getInt(GL_DEPTH_FUNC), GL_LESS);
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_TRUE);

    // Filled with 9s so that a read which writes nothing cannot pass as black.
    std::array<GLubyte, 4> pixel{9, 9, 9, 9};
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    EXPECT_EQ(pixel, (std::array<GLubyte, 4>{0, 0, 0, 0}));
    GLfloat depth = 0.0f;
    glReadPixels(10, 10, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_EQ(depth, 1.0f);
}

}  // namespace

TEST(FrameReset, AFrameAfterADirtyOneStartsFromTheDefaults) {
    // The context and the recorded window size agree, which gives the expected viewport
    // 0,0,200,150.
    testsupport::ensureGLContext(200, 150);
    fw::windowSizeVar().write({200, 150});
    fw::frameCallback(dirtyFrame);
    bool checked = false;
    fw::frameCallback([&] {
        checkFrame();
        checked = true;
    });
    EXPECT_TRUE(checked);
    // Neither frame may leave a GL error behind.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(FrameReset, ReshapeSetsTheNextFramesViewport) {
    testsupport::ensureGLContext(200, 150);
    fw::windowSizeVar().write({200, 150});
    fw::reshapeWindow(1024, 768);
    EXPECT_EQ(fw::getWindowSize(), (std::pair<int, int>{1024, 768}));
    std::array<GLint, 4> vp{};
    fw::frameCallback([&] { glGetIntegerv(GL_VIEWPORT, vp.data()); });
    EXPECT_EQ(vp, (std::array<GLint, 4>{0, 0, 1024, 768}));
}

TEST(FrameReset, AnExitRequestEndsTheProcessBeforeTheFrameDraws) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An empty standard error and exit code 0 show that the second callback never printed, that
    // frameCallback never returned and that _Exit(3) was not reached.
    EXPECT_EXIT(
        {
            testsupport::ensureGLContext(200, 150);
            fw::windowSizeVar().write({200, 150});
            fw::frameCallback([] { fw::requestExit(); });  // this frame still finishes
            fw::frameCallback([] { fprintf(stderr, "drawn"); });
            fprintf(stderr, "returned");
            std::_Exit(3);
        },
        testing::ExitedWithCode(0), "^$");
}
