/*
 * Tests the projection helpers by comparing the matrices they leave with ones OpenGL builds itself
 * with glOrtho and glFrustum on an identity. Each test writes a window size into the shared
 * window-size variable and calls a helper. It then reads back the projection or modelview matrix,
 * the matrix mode and the depth-test state. Reference matrices are built on the texture stack
 * inside a push and pop, so the matrices under test are never touched while an expectation is
 * formed.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>

#include "framework/opengl/base.h"
#include "framework/opengl/projection.h"
#include "gl_context.h"

using namespace framework::opengl::projection;
using Matrix = std::array<double, 16>;

namespace {

Matrix current(GLenum which) {
    // Zero-initialised so that a failed query shows as zeros; glGetDoublev writes all 16 elements
    // in column-major order.
    Matrix m{};
    glGetDoublev(which, m.data());
    return m;
}

// What glOrtho / glFrustum on an identity matrix give.
// Worked out on the texture stack, leaving the matrix mode as it was.
template <typename Make>
Matrix onIdentity(Make make) {
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    // The texture stack serves as scratch: the push before the identity load and the pop after it
    // give the caller back its texture matrix, and the saved mode is restored last.
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    make();
    const Matrix m = current(GL_TEXTURE_MATRIX);
    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(mode));
    return m;
}

Matrix ortho(double l, double r, double b, double t) {
    // Near and far stay at -1 and 1, so the expectations differ only in their x and y extents.
    return onIdentity([&] { glOrtho(l, r, b, t, -1, 1); });
}

Matrix frustum(double l, double r, double b, double t, double n, double f) {
    return onIdentity([&] { glFrustum(l, r, b, t, n, f); });
}

const Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

GLint matrixMode() {
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    return mode;
}

void expectNear(const Matrix& a, const Matrix& b) {
    // The tolerance absorbs float-to-double round trips, and the index in the message names the
    // column-major slot that differs.
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(a[k], b[k], 1e-6) << "element " << k;
}

}  // namespace

class Projection : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureGLContext();
        // Turned on before each test so the test can see the orthographic helpers switch depth
        // testing off.
        glEnable(GL_DEPTH_TEST);
    }
    static void windowOf(int w, int h) { framework::opengl::base::windowSizeVar().write({w, h}); }
};

TEST_F(Projection, OrthographicFitsFollowTheAspect) {
    windowOf(1280, 1024);
    orthoFitWidthInProjection();
    EXPECT_EQ(matrixMode(), GL_PROJECTION);
    // 1280 by 1024 has aspect 1.25; fitting the width keeps x in [-1, 1], so y spans 1 / 1.25 =
    // 0.8 each way.
    expectNear(current(GL_PROJECTION_MATRIX), ortho(-1, 1, -0.8, 0.8));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));

    glEnable(GL_DEPTH_TEST);
    orthoFitHeightInProjection();
    // Fitting the height keeps y in [-1, 1], so x spans 1.25 each way.
    expectNear(current(GL_PROJECTION_MATRIX), ortho(-1.25, 1.25, -1, 1));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));

    windowOf(500, 500);
    orthoFitWidthInProjection();
    const Matrix byWidth = current(GL_PROJECTION_MATRIX);
    orthoFitHeightInProjection();
    // In a square window both fits give the same matrix, the plain [-1, 1] box.
    expectNear(current(GL_PROJECTION_MATRIX), byWidth);
    expectNear(byWidth, ortho(-1, 1, -1, 1));
}

TEST_F(Projection, WithProjectionEndsOnAnIdentityModelview) {
    windowOf(1280, 1024);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(30, 0, 0, 1);
    withProjection([] {
        orthoFitHeight();
        // Selecting another mode inside the operation checks that withProjection returns to
        // modelview whatever the operation leaves selected.
        glMatrixMode(GL_TEXTURE);  // whatever the operation selects
    });
    EXPECT_EQ(matrixMode(), GL_MODELVIEW);
    // The 30-degree rotation set before the call has been replaced by an identity.
    expectNear(current(GL_MODELVIEW_MATRIX), kIdentity);
    expectNear(current(GL_PROJECTION_MATRIX), ortho(-1.25, 1.25, -1, 1));

    orthoProjectionFitWidth();
    EXPECT_EQ(matrixMode(), GL_MODELVIEW);
    expectNear(current(GL_PROJECTION_MATRIX), ortho(-1, 1, -0.8, 0.8));

    inProjection([] { glMatrixMode(GL_TEXTURE); });
    EXPECT_EQ(matrixMode(), GL_TEXTURE) << "inProjection leaves the mode to its operation";
}

TEST_F(Projection, PerspectivesMultiplyTheCurrentMatrix) {
    windowOf(800, 400);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    perspectiveFovX(90, 1, 100);
    // 800 by 400 has aspect 2; a 90-degree horizontal field at near 1 gives a half-width of tan
    // 45° = 1 and a half-height of 1 / 2 = 0.5.
    expectNear(current(GL_PROJECTION_MATRIX), frustum(-1, 1, -0.5, 0.5, 1, 100));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint func = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(func, GL_LESS);

    glLoadIdentity();
    perspectiveFovYRange(90, {2, 10});
    // A 90-degree vertical field at near 2 gives a half-height of 2 and, with aspect 2, a
    // half-width of 4.
    expectNear(current(GL_PROJECTION_MATRIX), frustum(-4, 4, -2, 2, 2, 10));

    // No identity first: a second call multiplies onto the first.
    glLoadIdentity();
    // The scale stays on the matrix, and the perspective is multiplied on its right, so the result
    // is the scale times the frustum.
    glScaled(2, 2, 2);
    perspectiveFovXRange(90, {1, 100});
    Matrix expected = frustum(-1, 1, -0.5, 0.5, 1, 100);
    for (int k = 0; k < 16; ++k) {
        if (k % 4 != 3) expected[k] *= 2;  // rows x, y, z of a column-major matrix
    }
    expectNear(current(GL_PROJECTION_MATRIX), expected);
}
