/*
 * Creates the freeglut window behind ensureGLContext once per process; a static flag makes every
 * later call return at once, whatever size it asks for.
 */
#include "gl_context.h"

#include <GL/freeglut.h>

namespace testsupport {

void ensureGLContext(int width, int height) {
    static bool made = false;
    if (made) return;
    int argc = 1;
    char name[] = "gltest";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_ALPHA | GLUT_DEPTH | GLUT_DOUBLE);
    glutInitWindowSize(width, height);
    glutCreateWindow("gltest");
    made = true;
}

}  // namespace testsupport
