// Compiles named shader sources into OpenGL shader objects, links programs from them, and answers
// lookups by program name. compileShaders fills the vertex and fragment registries with only the
// objects that compiled. linkPrograms must run after it: it resolves each program's shader names
// in copies of those registries, links, and stores the program with attribute and uniform tables
// keyed by activeVariableKey. Every later lookup goes through withProgram, which reads the program
// registry under its lock, and the location lookups raise a message error for an unknown program
// or key.
#define GL_GLEXT_PROTOTYPES 1
#include "framework/opengl/shaders.h"

#include <GL/glext.h>

#include <cctype>
#include <iostream>
#include <utility>

#include "util/failure.h"

namespace framework::opengl::shaders {

namespace {

// What a missing optional value raises when it is insisted on.
[[noreturn]] void fromJustNothing() {
    // The text is fixed and shared by linkPrograms, locationIn and requireProgramObject, so the
    // message alone does not tell which lookup found nothing.
    throw util::MessageError("Maybe.fromJust: Nothing");
}

// GL_INFO_LOG_LENGTH counts the terminating null, so the buffer is cut back to the written count
// afterwards; a length of 0 or less gives an empty log without asking the driver for it.
std::string shaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) return {};
    std::string log(static_cast<std::size_t>(length), '\0');
    GLsizei written = 0;
    glGetShaderInfoLog(shader, length, &written, log.data());
    log.resize(static_cast<std::size_t>(written));
    return log;
}

// Same steps as shaderLog, for a program's link log.
std::string programLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) return {};
    std::string log(static_cast<std::size_t>(length), '\0');
    GLsizei written = 0;
    glGetProgramInfoLog(program, length, &written, log.data());
    log.resize(static_cast<std::size_t>(written));
    return log;
}

// The source is passed with an explicit length, so the text needs no terminating null. A shader
// that compiles is entered under its name and replaces any earlier object of that name. One that
// fails is only reported with its log and is not entered.
void compileInto(util::Cell<ShaderRegistry>& registry, const char* kind,
                 const std::pair<const std::string, std::string>& source, GLuint shader) {
    const GLchar* text = source.second.data();
    const GLint length = static_cast<GLint>(source.second.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE) {
        registry.modify([&](ShaderRegistry& map) { map[source.first] = shader; });
    } else {
        std::cout << "compile error @ " << kind << " shader \"" << source.first << "\":\n"
                  << shaderLog(shader) << "\n";
    }
}

// All objects of a phase are created before the first is compiled.
template <typename Compile>
void compilePhase(const ShaderSources& sources, GLenum type, Compile compile) {
    // An empty map creates no objects.
    if (sources.empty()) return;
    std::vector<GLuint> objects;
    // Both loops walk the same count, so objects[k] pairs with the k-th entry in the map's name
    // order.
    for (std::size_t k = 0; k < sources.size(); ++k) objects.push_back(glCreateShader(type));
    std::size_t k = 0;
    for (const auto& entry : sources) compile(entry, objects[k++]);
}

// Letters and digits of the one-byte character set (Latin-1), as the key
// rule counts them; GLSL itself only reports ASCII names.
bool isIdentifierChar(unsigned char c) {
    // Below 0x80 the test is std::isalnum on an unsigned value, plus underscore. Codes from 0x80
    // up take the listed set below instead of the locale.
    if (c < 0x80) return std::isalnum(c) != 0 || c == '_';
    switch (c) {
        case 0xAA: case 0xB2: case 0xB3: case 0xB5: case 0xB9: case 0xBA: case 0xBC: case 0xBD: case 0xBE:
            return true;
        default:
            return c >= 0xC0 && c != 0xD7 && c != 0xF7;
    }
}

using ActiveQuery = void (*)(GLuint, GLuint, GLsizei, GLsizei*, GLint*, GLenum*, GLchar*);
using LocationQuery = GLint (*)(GLuint, const GLchar*);

// Asks the linker for the number of active variables and the longest name length, terminator
// included. Each variable is then fetched by index into one reused buffer of that length, at least
// one byte. It is stored under activeVariableKey, with its location looked up by the name as
// reported, such as weights[0]. Two reported names that give the same key keep the later one.
VariableTable activeVariables(GLuint program, GLenum countName, GLenum maxLengthName, ActiveQuery active,
                              LocationQuery locate) {
    GLint count = 0, maxLength = 0;
    glGetProgramiv(program, countName, &count);
    glGetProgramiv(program, maxLengthName, &maxLength);
    VariableTable table;
    std::string name(static_cast<std::size_t>(maxLength > 0 ? maxLength : 1), '\0');
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        active(program, static_cast<GLuint>(i), static_cast<GLsizei>(name.size()), &length, &size, &type,
               name.data());
        // The reported length excludes the terminator, so the name ends there rather than at the
        // buffer's end.
        const std::string reported(name.data(), static_cast<std::size_t>(length));
        table[activeVariableKey(size, reported)] = ActiveVariable{size, type, locate(program, reported.c_str())};
    }
    return table;
}

// f of the named program's entry, read under the registry's lock without
// copying the registry; nothing, after the not-found line, for an unknown name.
template <typename F>
auto withProgram(const std::string& name, F&& f) {
    using Result = std::optional<decltype(f(std::declval<const ProgramEntry&>()))>;
    // Only f's result leaves the locked read; the entry itself is copied out only when f returns
    // it.
    Result result = programRegistry().withCell([&](const std::map<std::string, ProgramEntry>& map) -> Result {
        const auto found = map.find(name);
        if (found == map.end()) return std::nullopt;
        return f(found->second);
    });
    if (!result) std::cout << "shader program \"" << name << "\" not found!\n";
    return result;
}

// withProgram's result is nested. An empty outer optional means an unknown program and raises the
// fixed message. An empty inner one means a key missing from the chosen table: key weights[] in
// program p with no such uniform raises uniform variable 'weights[]' in program 'p' not found!
GLint locationIn(const std::string& program, const std::string& key, bool uniform) {
    const auto location = withProgram(program, [&](const ProgramEntry& entry) -> std::optional<GLint> {
        const VariableTable& table = uniform ? entry.uniforms : entry.attributes;
        const auto found = table.find(key);
        if (found == table.end()) return std::nullopt;
        return found->second.location;
    });
    if (!location) fromJustNothing();
    if (!*location) {
        throw util::MessageError((uniform ? "uniform variable '" : "vertex attribute '") + key + "' in program '" +
                                 program + "' not found!");
    }
    return **location;
}

}  // namespace

// A function-local static, created empty on the first call and shared by every caller afterwards.
util::Cell<ShaderRegistry>& vertexShaderRegistry() {
    static util::Cell<ShaderRegistry> cell{ShaderRegistry{}};
    return cell;
}

util::Cell<ShaderRegistry>& fragmentShaderRegistry() {
    static util::Cell<ShaderRegistry> cell{ShaderRegistry{}};
    return cell;
}

util::Cell<std::map<std::string, ProgramEntry>>& programRegistry() {
    static util::Cell<std::map<std::string, ProgramEntry>> cell{std::map<std::string, ProgramEntry>{}};
    return cell;
}

void compileVertexShader(const std::pair<const std::string, std::string>& source, GLuint shader) {
    compileInto(vertexShaderRegistry(), "vertex", source, shader);
}

void compileFragmentShader(const std::pair<const std::string, std::string>& source, GLuint shader) {
    compileInto(fragmentShaderRegistry(), "fragment", source, shader);
}

void compileShaders(const ShaderSources& vertex, const ShaderSources& fragment) {
    // All vertex objects are created and compiled before any fragment object is created.
    compilePhase(vertex, GL_VERTEX_SHADER, compileVertexShader);
    compilePhase(fragment, GL_FRAGMENT_SHADER, compileFragmentShader);
}

// Size 1 keeps the name unchanged, even one with brackets. Otherwise the leading run of identifier
// characters is kept: weights[0] of size 8 stops at '[' after 7 characters, giving weights[]. A
// name starting with any other character gives just [].
std::string activeVariableKey(GLint size, const std::string& reportedName) {
    if (size == 1) return reportedName;
    std::size_t n = 0;
    while (n < reportedName.size() && isIdentifierChar(static_cast<unsigned char>(reportedName[n]))) ++n;
    return reportedName.substr(0, n) + "[]";
}

// All program objects are made up front and paired with the table's entries in name order, as
// compilePhase does with shaders. Shader names resolve against copies of the two registries taken
// once, so registry changes made while linking are not seen.
void linkPrograms(const ProgramTable& table) {
    if (table.empty()) return;
    std::vector<GLuint> programs;
    for (std::size_t k = 0; k < table.size(); ++k) programs.push_back(glCreateProgram());
    const ShaderRegistry vertex = vertexShaderRegistry().read();
    const ShaderRegistry fragment = fragmentShaderRegistry().read();
    std::size_t k = 0;
    for (const auto& [name, shaderNames] : table) {
        const GLuint program = programs[k++];
        for (const std::string& v : shaderNames.first) {
            const auto found = vertex.find(v);
            // An unknown shader name raises the fixed message at once, so the programs later in
            // the table are not linked.
            if (found == vertex.end()) fromJustNothing();
            glAttachShader(program, found->second);
        }
        for (const std::string& f : shaderNames.second) {
            const auto found = fragment.find(f);
            if (found == fragment.end()) fromJustNothing();
            glAttachShader(program, found->second);
        }
        glLinkProgram(program);
        GLint status = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &status);
        // A failed link is reported with its log and skipped; that program never enters the
        // registry.
        if (status != GL_TRUE) {
            std::cout << "link error @ shader program \"" << name << "\":\n" << programLog(program) << "\n";
            continue;
        }
        ProgramEntry entry{program,
                           activeVariables(program, GL_ACTIVE_ATTRIBUTES, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH,
                                           glGetActiveAttrib, glGetAttribLocation),
                           activeVariables(program, GL_ACTIVE_UNIFORMS, GL_ACTIVE_UNIFORM_MAX_LENGTH,
                                           glGetActiveUniform, glGetUniformLocation)};
        // The entry is registered only after both tables are built; linking the same name again
        // replaces the earlier entry.
        programRegistry().modify([&](std::map<std::string, ProgramEntry>& map) { map[name] = std::move(entry); });
    }
}

std::optional<ProgramEntry> lookupProgram(const std::string& name) {
    return withProgram(name, [](const ProgramEntry& entry) { return entry; });
}

void useProgram(const std::string& name) {
    // An unknown name prints the not-found line and binds 0, leaving no program current.
    glUseProgram(programObject(name).value_or(0));
}

void useNoProgram() {
    glUseProgram(0);
}

std::optional<GLuint> programObject(const std::string& name) {
    return withProgram(name, [](const ProgramEntry& entry) { return entry.program; });
}

GLuint requireProgramObject(const std::string& name) {
    const std::optional<GLuint> program = programObject(name);
    if (!program) fromJustNothing();
    return *program;
}

GLint uniformLocation(const std::string& program, const std::string& key) {
    return locationIn(program, key, true);
}

GLint attributeLocation(const std::string& program, const std::string& key) {
    return locationIn(program, key, false);
}

// Each setter looks the location up again through the registry on every call, and raises for an
// unknown program or attribute.
void setVertexAttrib1f(const std::string& program, const std::string& key, GLfloat x) {
    glVertexAttrib1f(attributeLocation(program, key), x);
}
void setVertexAttrib2f(const std::string& program, const std::string& key, GLfloat x, GLfloat y) {
    glVertexAttrib2f(attributeLocation(program, key), x, y);
}
void setVertexAttrib3f(const std::string& program, const std::string& key, GLfloat x, GLfloat y, GLfloat z) {
    glVertexAttrib3f(attributeLocation(program, key), x, y, z);
}
void setVertexAttrib4f(const std::string& program, const std::string& key, GLfloat x, GLfloat y, GLfloat z,
                       GLfloat w) {
    glVertexAttrib4f(attributeLocation(program, key), x, y, z, w);
}

void setVertexAttribVector(const std::string& program, const std::string& key, const Vec2& v) {
    setVertexAttrib2f(program, key, v.x, v.y);
}
void setVertexAttribVector(const std::string& program, const std::string& key, const Vec3& v) {
    setVertexAttrib3f(program, key, v.x, v.y, v.z);
}
void setVertexAttribVector(const std::string& program, const std::string& key, const Vec4& v) {
    setVertexAttrib4f(program, key, v.x, v.y, v.z, v.w);
}

// Each specialization forwards to the glVertexAttrib call of its component type, so
// setVertexAttribGeneric picks the f, d or s form from C.
void VertexAttribSetter<GLfloat>::attrib1(GLint at, GLfloat x) { glVertexAttrib1f(at, x); }
void VertexAttribSetter<GLfloat>::attrib2(GLint at, GLfloat x, GLfloat y) { glVertexAttrib2f(at, x, y); }
void VertexAttribSetter<GLfloat>::attrib3(GLint at, GLfloat x, GLfloat y, GLfloat z) { glVertexAttrib3f(at, x, y, z); }
void VertexAttribSetter<GLfloat>::attrib4(GLint at, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    glVertexAttrib4f(at, x, y, z, w);
}
void VertexAttribSetter<GLdouble>::attrib1(GLint at, GLdouble x) { glVertexAttrib1d(at, x); }
void VertexAttribSetter<GLdouble>::attrib2(GLint at, GLdouble x, GLdouble y) { glVertexAttrib2d(at, x, y); }
void VertexAttribSetter<GLdouble>::attrib3(GLint at, GLdouble x, GLdouble y, GLdouble z) {
    glVertexAttrib3d(at, x, y, z);
}
void VertexAttribSetter<GLdouble>::attrib4(GLint at, GLdouble x, GLdouble y, GLdouble z, GLdouble w) {
    glVertexAttrib4d(at, x, y, z, w);
}
void VertexAttribSetter<GLshort>::attrib1(GLint at, GLshort x) { glVertexAttrib1s(at, x); }
void VertexAttribSetter<GLshort>::attrib2(GLint at, GLshort x, GLshort y) { glVertexAttrib2s(at, x, y); }
void VertexAttribSetter<GLshort>::attrib3(GLint at, GLshort x, GLshort y, GLshort z) { glVertexAttrib3s(at, x, y, z); }
void VertexAttribSetter<GLshort>::attrib4(GLint at, GLshort x, GLshort y, GLshort z, GLshort w) {
    glVertexAttrib4s(at, x, y, z, w);
}

}  // namespace framework::opengl::shaders
