/* The floor the show's start-up is measured against: a GLUT window with the
   show's display mode and the given size that clears and swaps, nothing else.
   Usage: startup_bare WIDTH HEIGHT */
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <stdlib.h>

static void display(void) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glutSwapBuffers();
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_ALPHA | GLUT_DEPTH | GLUT_DOUBLE);
    glutInitWindowSize(atoi(argv[1]), atoi(argv[2]));
    glutCreateWindow("bare");
    glutDisplayFunc(display);
    glutMainLoop();
    return 0;
}
