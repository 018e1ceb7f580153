// Shader objects and programs by name: the vertex and fragment shader
// registries that compiling fills, the program registry that linking fills
// with each program's attribute and uniform tables, and lookups by name.
#pragma once

#include <GL/gl.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/opengl/uniform_value.h"
#include "framework/opengl/vec.h"
#include "util/cell.h"

namespace framework::opengl::shaders {

using ShaderRegistry = std::map<std::string, GLuint>;
// Shader name -> source text, one character per source byte.
using ShaderSources = std::map<std::string, std::string>;

// Created holding empty maps; only shaders that compiled are entered.
util::Cell<ShaderRegistry>& vertexShaderRegistry();
util::Cell<ShaderRegistry>& fragmentShaderRegistry();

// Compiles every entry, vertex shaders first, each map in name order; a
// failure is reported on standard output and the shader left unregistered.
void compileShaders(const ShaderSources& vertex, const ShaderSources& fragment);
void compileVertexShader(const std::pair<const std::string, std::string>& source, GLuint shader);
void compileFragmentShader(const std::pair<const std::string, std::string>& source, GLuint shader);

// One active attribute or uniform as the linker reported it.
struct ActiveVariable {
    GLint size;      // array length, 1 for a plain variable
    GLenum type;
    GLint location;  // taken once, at link time
};
using VariableTable = std::map<std::string, ActiveVariable>;

struct ProgramEntry {
    GLuint program;
    VariableTable attributes;
    VariableTable uniforms;
};

// Program name -> (vertex shader names, fragment shader names).
using ProgramTable = std::map<std::string, std::pair<std::vector<std::string>, std::vector<std::string>>>;

util::Cell<std::map<std::string, ProgramEntry>>& programRegistry();

// The table key of a reported variable: the name itself for size 1, else the
// leading identifier followed by "[]" (weights[0] of size 8 -> weights[]).
std::string activeVariableKey(GLint size, const std::string& reportedName);

// Links the programs in name order and registers those that link. A shader
// name missing from its registry raises "Maybe.fromJust: Nothing" as a message.
void linkPrograms(const ProgramTable& table);

// The entry, or nothing after the line: shader program "name" not found!
std::optional<ProgramEntry> lookupProgram(const std::string& name);
// Makes the program current; an unknown name leaves no program current.
void useProgram(const std::string& name);
void useNoProgram();
std::optional<GLuint> programObject(const std::string& name);
GLuint requireProgramObject(const std::string& name);

// Locations by table key; a missing program or key raises a message error.
GLint uniformLocation(const std::string& program, const std::string& key);
GLint attributeLocation(const std::string& program, const std::string& key);

void setVertexAttrib1f(const std::string& program, const std::string& key, GLfloat x);
void setVertexAttrib2f(const std::string& program, const std::string& key, GLfloat x, GLfloat y);
void setVertexAttrib3f(const std::string& program, const std::string& key, GLfloat x, GLfloat y, GLfloat z);
void setVertexAttrib4f(const std::string& program, const std::string& key, GLfloat x, GLfloat y, GLfloat z,
                       GLfloat w);
void setVertexAttribVector(const std::string& program, const std::string& key, const Vec2& v);
void setVertexAttribVector(const std::string& program, const std::string& key, const Vec3& v);
void setVertexAttribVector(const std::string& program, const std::string& key, const Vec4& v);

// The attribute-setting interface of a component type: attrib1 .. attrib4
// take the location and one to four values.
template <typename C>
struct VertexAttribSetter;

template <>
struct VertexAttribSetter<GLfloat> {
    static void attrib1(GLint at, GLfloat x);
    static void attrib2(GLint at, GLfloat x, GLfloat y);
    static void attrib3(GLint at, GLfloat x, GLfloat y, GLfloat z);
    static void attrib4(GLint at, GLfloat x, GLfloat y, GLfloat z, GLfloat w);
};
template <>
struct VertexAttribSetter<GLdouble> {
    static void attrib1(GLint at, GLdouble x);
    static void attrib2(GLint at, GLdouble x, GLdouble y);
    static void attrib3(GLint at, GLdouble x, GLdouble y, GLdouble z);
    static void attrib4(GLint at, GLdouble x, GLdouble y, GLdouble z, GLdouble w);
};
template <>
struct VertexAttribSetter<GLshort> {
    static void attrib1(GLint at, GLshort x);
    static void attrib2(GLint at, GLshort x, GLshort y);
    static void attrib3(GLint at, GLshort x, GLshort y, GLshort z);
    static void attrib4(GLint at, GLshort x, GLshort y, GLshort z, GLshort w);
};

// Sets one to four values through the setter S (by default the one of C).
template <typename C, typename S = VertexAttribSetter<C>, typename... Cs>
void setVertexAttribGeneric(const std::string& program, const std::string& key, C first, Cs... rest) {
    static_assert(sizeof...(Cs) <= 3, "an attribute takes one to four values");
    const GLint at = attributeLocation(program, key);
    if constexpr (sizeof...(Cs) == 0) {
        S::attrib1(at, first);
    } else if constexpr (sizeof...(Cs) == 1) {
        S::attrib2(at, first, static_cast<C>(rest)...);
    } else if constexpr (sizeof...(Cs) == 2) {
        S::attrib3(at, first, static_cast<C>(rest)...);
    } else {
        S::attrib4(at, first, static_cast<C>(rest)...);
    }
}

// The uniform at key of program gets value (or the list's values, from the
// array element at key on) through the uniform value interface U.
template <typename T, typename U = uniform_value::Unifrm<T>>
void setUniform(const std::string& program, const std::string& key, const T& value) {
    U::uniformValue(uniformLocation(program, key), value);
}
template <typename T, typename U = uniform_value::Unifrm<T>>
void setUniformList(const std::string& program, const std::string& key, const std::vector<T>& values) {
    U::uniformFromList(uniformLocation(program, key), values);
}

}  // namespace framework::opengl::shaders
