/*
 * Sets up fixed-function projections from the window's aspect ratio. The two ortho fits and the
 * two perspective forms only multiply the current matrix and switch the depth test. withProjection
 * and inProjection first load the identity on the projection stack, so that multiplication becomes
 * the whole projection. withProjection then returns to an identity modelview stack for drawing.
 */
#include "framework/opengl/projection.h"

#include <GL/gl.h>

#include <cmath>

#include "framework/opengl/base.h"

namespace framework::opengl::projection {

namespace {

constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;

// The orthographic fits switch depth testing off after setting the matrix.
void depthOff() {
    glDisable(GL_DEPTH_TEST);
}

void depthLess() {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
}

double halfExtent(float fov, float near) {
    const float t = std::tan(fov * 0.5f * kDegreesToRadians);
    // Half the frustum's extent at the near plane: fov 90 and near 1 give tan(45°) = 1, so
    // perspectiveFovY with aspect 2 spans x from -2 to 2 and y from -1 to 1.
    return static_cast<double>(t * near);
}

}  // namespace

void orthoFitWidth() {
    const double a = base::windowAspect();
    // Aspect 2 gives y from -0.5 to 0.5.
    glOrtho(-1.0, 1.0, -1.0 / a, 1.0 / a, -1.0, 1.0);
    depthOff();
}

void orthoFitHeight() {
    const double a = base::windowAspect();
    glOrtho(-a, a, -1.0, 1.0, -1.0, 1.0);
    depthOff();
}

void withProjection(const Operation& op) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    op();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void orthoProjectionFitWidth() {
    withProjection(orthoFitWidth);
}

void orthoProjectionFitHeight() {
    withProjection(orthoFitHeight);
}

void inProjection(const Operation& op) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    op();
}

void orthoFitWidthInProjection() {
    inProjection(orthoFitWidth);
}

void orthoFitHeightInProjection() {
    inProjection(orthoFitHeight);
}

void perspectiveFovY(float fov, float near, float far) {
    const double a = base::windowAspect();
    const double tn = halfExtent(fov, near);
    glFrustum(-tn * a, tn * a, -tn, tn, near, far);
    depthLess();
}

void perspectiveFovX(float fov, float near, float far) {
    const double a = base::windowAspect();
    const double tn = halfExtent(fov, near);
    glFrustum(-tn, tn, -tn / a, tn / a, near, far);
    depthLess();
}

void perspectiveFovYRange(float fov, std::pair<float, float> range) {
    perspectiveFovY(fov, range.first, range.second);
}

void perspectiveFovXRange(float fov, std::pair<float, float> range) {
    perspectiveFovX(fov, range.first, range.second);
}

}  // namespace framework::opengl::projection
