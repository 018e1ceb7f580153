// A real OpenGL context for tests: one freeglut window per test process,
// created on first use and kept until the process ends.
#pragma once

namespace testsupport {

// Makes sure a window of the given size exists and its context is current.
// Later calls keep the first window.
void ensureGLContext(int width = 256, int height = 256);

}  // namespace testsupport
