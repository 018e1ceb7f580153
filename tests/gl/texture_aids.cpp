#include "texture_aids.h"

namespace testsupport {

// -1 is no value a query gives, so a query that fails cannot pass for a real 0.
GLint level0(GLenum target, GLenum what) {
    GLint v = -1;
    glGetTexLevelParameteriv(target, 0, what, &v);
    return v;
}

GLint param(GLenum target, GLenum what) {
    GLint v = -1;
    glGetTexParameteriv(target, what, &v);
    return v;
}

}  // namespace testsupport
