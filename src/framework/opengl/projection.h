// Projection set-ups for the show's drawing: orthographic views fitted to the
// window's width or height (images keep their aspect at any window shape),
// the brackets that make one the whole projection, and perspective views.
#pragma once

#include <functional>
#include <utility>

namespace framework::opengl::projection {

using Operation = std::function<void()>;

// Multiply the current matrix; the depth test goes off.
void orthoFitWidth();   // x from -1 to 1, y from -1/aspect to 1/aspect
void orthoFitHeight();  // x from -aspect to aspect, y from -1 to 1

// Projection stack := identity, then op; leaves the modelview stack selected
// and holding the identity, whatever op selected.
void withProjection(const Operation& op);
void orthoProjectionFitWidth();
void orthoProjectionFitHeight();

// Projection stack := identity, then op; the matrix mode stays as op leaves it.
void inProjection(const Operation& op);
void orthoFitWidthInProjection();   // leaves the projection stack selected
void orthoFitHeightInProjection();

// Multiply the current matrix by a frustum with the field of view (degrees)
// across the window's height or width; the depth test goes on with GL_LESS.
void perspectiveFovY(float fov, float near, float far);
void perspectiveFovX(float fov, float near, float far);
void perspectiveFovYRange(float fov, std::pair<float, float> range);
void perspectiveFovXRange(float fov, std::pair<float, float> range);

}  // namespace framework::opengl::projection
