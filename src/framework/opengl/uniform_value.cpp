// Implements the concrete Unifrm specialisations by passing each value, or a raw array of them,
// straight to the matching glUniform call on the program in use. The list form from the header
// ends up in uniformFromArray here. Defining GL_GLEXT_PROTOTYPES before any GL header makes
// glext.h declare the uniform entry points as ordinary functions.
#define GL_GLEXT_PROTOTYPES 1
#include "framework/opengl/uniform_value.h"

#include <GL/glext.h>

#include <cstring>

namespace framework::opengl::uniform_value {

void Unifrm<GLfloat>::uniformValue(GLint location, GLfloat v) {
    glUniform1f(location, v);
}
void Unifrm<GLfloat>::uniformFromArray(GLint location, GLsizei count, const void* values) {
    glUniform1fv(location, count, static_cast<const GLfloat*>(values));
}

void Unifrm<std::int32_t>::uniformValue(GLint location, std::int32_t v) {
    glUniform1i(location, v);
}
void Unifrm<std::int32_t>::uniformFromArray(GLint location, GLsizei count, const void* values) {
    glUniform1iv(location, count, static_cast<const GLint*>(values));
}

void Unifrm<std::uint32_t>::uniformValue(GLint location, std::uint32_t v) {
    GLint bits;
    // Copies the bit pattern instead of converting the value, so every unsigned value maps to one
    // signed value.
    std::memcpy(&bits, &v, sizeof bits);
    glUniform1i(location, bits);
}
void Unifrm<std::uint32_t>::uniformFromArray(GLint location, GLsizei count, const void* values) {
    // The unsigned words are read as GLint, which is the same reinterpretation as the single-value
    // form.
    glUniform1iv(location, count, static_cast<const GLint*>(values));
}

void Unifrm<Vec2>::uniformValue(GLint location, const Vec2& v) {
    glUniform2f(location, v.x, v.y);
}
void Unifrm<Vec2>::uniformFromArray(GLint location, GLsizei count, const void* values) {
    // The count is in vectors, so three Vec2 read six floats, matching the back-to-back raw form
    // of RawFloats.
    glUniform2fv(location, count, static_cast<const GLfloat*>(values));
}

void Unifrm<Vec3>::uniformValue(GLint location, const Vec3& v) {
    glUniform3f(location, v.x, v.y, v.z);
}
void Unifrm<Vec3>::uniformFromArray(GLint location, GLsizei count, const void* values) {
    glUniform3fv(location, count, static_cast<const GLfloat*>(values));
}

void Unifrm<Vec4>::uniformValue(GLint location, const Vec4& v) {
    glUniform4f(location, v.x, v.y, v.z, v.w);
}
void Unifrm<Vec4>::uniformFromArray(GLint location, GLsizei count, const void* values) {
    glUniform4fv(location, count, static_cast<const GLfloat*>(values));
}

}  // namespace framework::opengl::uniform_value
