#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/opengl/shaders.h"
#include "framework/opengl/uniform_value.h"
#include "gl_context.h"
#include "util/failure.h"

using namespace framework::opengl::shaders;
using framework::opengl::Vec2;
using framework::opengl::Vec3;
using framework::opengl::Vec4;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// A minimal vertex and fragment pair that compile and link under the compatibility built-ins.
const char* const kPlainVertex = "void main() { gl_Position = ftransform(); }\n";
const char* const kPlainFragment = "void main() { gl_FragColor = vec4(1.0); }\n";

// Keeps every uniform active by folding it into the colour.
const char* const kUniformsFragment = R"(
uniform float weights[8];
struct Light { vec3 color; float power; };
uniform Light light;
uniform sampler2D pptex;
uniform vec2 multiplier;
uniform float f; uniform int i; uniform int u;
uniform vec3 v3; uniform vec4 v4;
uniform float fs[3]; uniform int is[3]; uniform vec2 v2s[2]; uniform vec3 v3s[3]; uniform vec4 v4s[2];
void main() {
    float s = f + float(i) + float(u) + v3.x + v4.x + multiplier.x + light.color.x + light.power;
    for (int k = 0; k < 8; ++k) s += weights[k];
    for (int k = 0; k < 3; ++k) s += fs[k] + float(is[k]) + v3s[k].y;
    for (int k = 0; k < 2; ++k) s += v2s[k].x + v4s[k].w;
    gl_FragColor = texture2D(pptex, vec2(s));
}
)";

// The attribute feeds gl_FrontColor, so it stays active and has a location to query.
const char* const kAttributeVertex = R"(
attribute vec4 extra;
void main() { gl_FrontColor = extra; gl_Position = ftransform(); }
)";

bool isRegistered(util::Cell<ShaderRegistry>& registry, const std::string& name) {
    // Registry keys are unique, so a count of 1 means the name is present.
    return registry.read().count(name) == 1;
}

std::vector<float> uniformFloats(GLuint program, const std::string& name, int n) {
    // Sixteen slots leave room for any uniform type glGetUniformfv may write; the vector is then
    // trimmed to the n values the caller wants.
    std::vector<float> v(16, 0.0f);
    glGetUniformfv(program, glGetUniformLocation(program, name.c_str()), v.data());
    v.resize(static_cast<std::size_t>(n));
    return v;
}

GLint uniformInt(GLuint program, const std::string& name) {
    GLint v = 0;
    glGetUniformiv(program, glGetUniformLocation(program, name.c_str()), &v);
    return v;
}

GLint currentProgram() {
    // -1 is never a program name, so a query that writes nothing cannot pass for "no program".
    GLint v = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &v);
    return v;
}

// Returns the text of a util::MessageError, or a marker when f returns normally; any other
// exception passes through to the test.
std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const util::MessageError& e) {
        return e.what();
    }
    return "(nothing raised)";
}

}  // namespace

class Shaders : public ::testing::Test {
protected:
    void SetUp() override { testsupport::ensureGLContext(); }

    // Compiles and links one program of one vertex and one fragment shader.
    static GLuint linked(const std::string& name, const std::string& vertex, const std::string& fragment) {
        // One shader per stage is registered under the name, and a program of the same name is
        // linked from them; requireProgramObject throws if the link did not register it.
        compileShaders({{name, vertex}}, {{name, fragment}});
        linkPrograms({{name, {{name}, {name}}}});
        return requireProgramObject(name);
    }
};

TEST_F(Shaders, CompileFailuresAreReportedAndTheRestGoesOn) {
    // Capture has to begin before the compile so that every report lands in the captured text.
    CaptureStdout();
    compileShaders({{"cbad2", "void main() { oops }\n"}, {"cbad1", "not glsl"}, {"cgood", kPlainVertex}},
                   {{"cgood", kPlainFragment}, {"cbadf", "void main() { gl_FragColor = 1; }"}});
    const std::string out = GetCapturedStdout();
    const std::string first = "compile error @ vertex shader \"cbad1\":\n";
    const std::string second = "compile error @ vertex shader \"cbad2\":\n";
    const std::string third = "compile error @ fragment shader \"cbadf\":\n";
    // An offset of 0 from rfind means the output starts with the report for cbad1, which is listed
    // after cbad2: reports go in name order.
    ASSERT_EQ(out.rfind(first, 0), 0u) << out;  // name order, not list order
    const auto at2 = out.find(second), at3 = out.find(third);
    ASSERT_NE(at2, std::string::npos) << out;
    ASSERT_NE(at3, std::string::npos) << out;
    // The second report starts beyond the end of the first header, so the compiler log sits
    // between them.
    EXPECT_LT(first.size(), at2) << "the first report carries its log";
    EXPECT_LT(at2, at3) << "vertex shaders first";
    EXPECT_EQ(out.back(), '\n');
    // The good pair is still registered even though failures came before it in the same call.
    EXPECT_TRUE(isRegistered(vertexShaderRegistry(), "cgood"));
    EXPECT_TRUE(isRegistered(fragmentShaderRegistry(), "cgood"));
    EXPECT_FALSE(isRegistered(vertexShaderRegistry(), "cbad1"));
    EXPECT_FALSE(isRegistered(fragmentShaderRegistry(), "cbadf"));
}

TEST_F(Shaders, SourceBytesReachTheCompilerUnchanged) {
    // Byte 200 inside a comment compiles; without its byte the text is not NUL-terminated.
    const std::string source = std::string("// \xC8\n") + kPlainVertex;
    // An empty fragment list compiles only the vertex shader.
    compileShaders({{"cbytes", source}}, {});
    ASSERT_TRUE(isRegistered(vertexShaderRegistry(), "cbytes"));
    const GLuint shader = vertexShaderRegistry().read().at("cbytes");
    GLint length = 0;
    glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    std::string back(static_cast<std::size_t>(length), '\0');
    // The source is read back with its NUL terminator; comparing through c_str stops at that NUL,
    // so only the source bytes are compared.
    glGetShaderSource(shader, length, nullptr, back.data());
    EXPECT_EQ(back.c_str(), source);
}

TEST_F(Shaders, LinkFailureIsReportedAndTheProgramStaysUnknown) {
    // "lundef" declares a function it never defines, so it compiles but cannot link.
    compileShaders({{"lv", kPlainVertex}},
                   {{"lundef", "void missing(); void main() { missing(); gl_FragColor = vec4(1.0); }\n"},
                    {"lf", kPlainFragment}});
    CaptureStdout();
    linkPrograms({{"lbroken", {{"lv"}, {"lundef"}}}, {"lfine", {{"lv"}, {"lf"}}}});
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(out.rfind("link error @ shader program \"lbroken\":\n", 0), 0u) << out;
    EXPECT_EQ(out.back(), '\n');
    // The failing link did not stop "lfine", listed after it, from being linked.
    ASSERT_TRUE(programObject("lfine").has_value()) << "the next program is still linked";

    CaptureStdout();
    useProgram("lbroken");
    EXPECT_EQ(GetCapturedStdout(), "shader program \"lbroken\" not found!\n");
    // A program name that is not registered prints a line and binds nothing, so the current
    // program stays 0.
    EXPECT_EQ(currentProgram(), 0);

    CaptureStdout();
    // uniformLocation on an unknown program prints the not-found line and then throws the fromJust
    // message.
    EXPECT_EQ(messageOf([] { uniformLocation("lbroken", "x"); }), "Maybe.fromJust: Nothing");
    EXPECT_EQ(GetCapturedStdout(), "shader program \"lbroken\" not found!\n");
}

TEST_F(Shaders, UnregisteredShaderStopsLinkingAtThatProgram) {
    compileShaders({{"mv", kPlainVertex}}, {{"mf", kPlainFragment}});
    EXPECT_EQ(messageOf([] {
                  // "mb" names a fragment shader that was never compiled, so the link throws at
                  // that program.
                  linkPrograms({{"ma", {{"mv"}, {"mf"}}}, {"mb", {{"mv"}, {"nowhere"}}}, {"mc", {{"mv"}, {"mf"}}}});
              }),
              "Maybe.fromJust: Nothing");
    const auto programs = programRegistry().read();
    EXPECT_EQ(programs.count("ma"), 1u);
    EXPECT_EQ(programs.count("mb"), 0u);
    // "ma", linked before the failure, stays in the registry.
    EXPECT_EQ(programs.count("mc"), 0u) << "nothing after the failing program is linked";
}

TEST_F(Shaders, LinkingAgainReplacesTheEntry) {
    const GLuint first = linked("again", kPlainVertex, kPlainFragment);
    linkPrograms({{"again", {{"again"}, {"again"}}}});
    const GLuint second = requireProgramObject("again");
    EXPECT_NE(first, second);
    // Linking again makes a new program object and leaves the first one existing.
    EXPECT_TRUE(glIsProgram(first)) << "the old program is not deleted";
}

TEST_F(Shaders, UniformKeysOfArraysAndStructMembers) {
    const GLuint program = linked("keys", kPlainVertex, kUniformsFragment);
    // Pairs a registry key with the name GL uses: arrays are keyed with a "[]" suffix, and struct
    // members by their dotted names.
    const struct {
        const char* key;
        const char* glName;
    } found[] = {{"weights[]", "weights"}, {"light.color", "light.color"}, {"light.power", "light.power"},
                 {"pptex", "pptex"},        {"multiplier", "multiplier"},   {"v3s[]", "v3s"}};
    for (const auto& k : found) {
        EXPECT_EQ(uniformLocation("keys", k.key), glGetUniformLocation(program, k.glName)) << k.key;
    }
    // The stored size is the declared array length, 8.
    EXPECT_EQ(programRegistry().read().at("keys").uniforms.at("weights[]").size, 8);
    // Neither an element name nor a bare struct name is a key, so both lookups throw.
    EXPECT_EQ(messageOf([] { uniformLocation("keys", "weights[0]"); }),
              "uniform variable 'weights[0]' in program 'keys' not found!");
    EXPECT_EQ(messageOf([] { uniformLocation("keys", "light"); }),
              "uniform variable 'light' in program 'keys' not found!");
}

TEST_F(Shaders, UseProgramSelectsByName) {
    const GLuint program = linked("chosen", kPlainVertex, kPlainFragment);
    useProgram("chosen");
    EXPECT_EQ(currentProgram(), static_cast<GLint>(program));
    useNoProgram();
    EXPECT_EQ(currentProgram(), 0);
    CaptureStdout();
    EXPECT_FALSE(programObject("never").has_value());
    EXPECT_EQ(messageOf([] { requireProgramObject("never"); }), "Maybe.fromJust: Nothing");
    // programObject and requireProgramObject each print the not-found line once.
    EXPECT_EQ(GetCapturedStdout(), "shader program \"never\" not found!\nshader program \"never\" not found!\n");
}

TEST_F(Shaders, EveryUnifrmImplementationReadsBackEqual) {
    namespace uv = framework::opengl::uniform_value;
    const GLuint program = linked("values", kPlainVertex, kUniformsFragment);
    useProgram("values");
    // Locations come from GL directly, so the value setters are tested apart from the registry
    // lookups.
    auto at = [&](const char* name) { return glGetUniformLocation(program, name); };

    uv::uniformValue(at("f"), 2.5f);
    EXPECT_EQ(uniformFloats(program, "f", 1), std::vector<float>{2.5f});
    uv::uniformValue(at("i"), std::int32_t{-7});
    EXPECT_EQ(uniformInt(program, "i"), -7);
    uv::uniformValue(at("u"), std::uint32_t{4294967295u});
    // 4294967295 is 2^32 - 1, whose bits read back as a signed int give -1.
    EXPECT_EQ(uniformInt(program, "u"), -1) << "unsigned goes bit for bit";
    uv::uniformValue(at("multiplier"), Vec2{0.25f, -0.5f});
    EXPECT_EQ(uniformFloats(program, "multiplier", 2), (std::vector<float>{0.25f, -0.5f}));
    uv::uniformValue(at("v3"), Vec3{1, 2, 3});
    EXPECT_EQ(uniformFloats(program, "v3", 3), (std::vector<float>{1, 2, 3}));
    uv::uniformValue(at("v4"), Vec4{4, 3, 2, 1});
    EXPECT_EQ(uniformFloats(program, "v4", 4), (std::vector<float>{4, 3, 2, 1}));
    // The Idx1 wrapper sets the same scalar as the plain value.
    uv::uniformValue(at("f"), uv::Idx1<float>{9.0f});
    EXPECT_EQ(uniformFloats(program, "f", 1), std::vector<float>{9.0f});
    uv::uniformValue(at("i"), uv::Idx1<std::int32_t>{12});
    EXPECT_EQ(uniformInt(program, "i"), 12);

    // Lists: the count is the number of values, the rest stays.
    uv::uniformFromList(at("fs"), std::vector<float>{1.5f, 2.5f});
    // Only two values are written, so fs[2] keeps the 0 it has from linking.
    EXPECT_EQ(uniformFloats(program, "fs[1]", 1), std::vector<float>{2.5f});
    EXPECT_EQ(uniformFloats(program, "fs[2]", 1), std::vector<float>{0.0f});
    uv::uniformFromList(at("is"), std::vector<std::int32_t>{5, 6, 7});
    EXPECT_EQ(uniformInt(program, "is[2]"), 7);
    uv::uniformFromList(at("is"), std::vector<std::uint32_t>{4294967294u});
    // 4294967294 read back as a signed int is -2.
    EXPECT_EQ(uniformInt(program, "is[0]"), -2);
    uv::uniformFromList(at("v2s"), std::vector<Vec2>{{1, 2}, {3, 4}});
    EXPECT_EQ(uniformFloats(program, "v2s[0]", 2), (std::vector<float>{1, 2}));
    EXPECT_EQ(uniformFloats(program, "v2s[1]", 2), (std::vector<float>{3, 4}));
    uv::uniformFromList(at("v3s"), std::vector<Vec3>{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    EXPECT_EQ(uniformFloats(program, "v3s[2]", 3), (std::vector<float>{7, 8, 9}));
    uv::uniformFromList(at("v4s"), std::vector<Vec4>{{1, 2, 3, 4}, {5, 6, 7, 8}});
    EXPECT_EQ(uniformFloats(program, "v4s[1]", 4), (std::vector<float>{5, 6, 7, 8}));
    uv::uniformFromList(at("fs"), std::vector<uv::Idx1<float>>{{7.0f}, {8.0f}, {9.0f}});
    EXPECT_EQ(uniformFloats(program, "fs[0]", 1), std::vector<float>{7.0f});
    EXPECT_EQ(uniformFloats(program, "fs[2]", 1), std::vector<float>{9.0f});
    uv::uniformFromList(at("is"), std::vector<uv::Idx1<std::int32_t>>{{-1}, {-2}});
    EXPECT_EQ(uniformInt(program, "is[1]"), -2);
    uv::uniformFromList(at("fs"), std::vector<float>{});
    // fs[0] still holds 7 from the Idx1 list above.
    EXPECT_EQ(uniformFloats(program, "fs[0]", 1), std::vector<float>{7.0f}) << "an empty list changes nothing";

    const float raw[] = {0.5f, 0.25f, 0.125f};
    // The count of 3 tells how many floats to take from the raw pointer.
    uv::uniformFromArray(at("fs"), 3, raw);
    EXPECT_EQ(uniformFloats(program, "fs[2]", 1), std::vector<float>{0.125f});

    // Through the named setters.
    setUniform("values", "multiplier", Vec2{0.2f, -0.1f});
    EXPECT_EQ(uniformFloats(program, "multiplier", 2), (std::vector<float>{0.2f, -0.1f}));
    // The named setter finds the array by its "[]" key and writes all eight elements.
    setUniformList("values", "weights[]", std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(uniformFloats(program, "weights[7]", 1), std::vector<float>{8});
    setUniform("values", "light.power", 3.0f);
    EXPECT_EQ(uniformFloats(program, "light.power", 1), std::vector<float>{3.0f});
    // A sampler is set as an integer, here texture unit 1.
    setUniform("values", "pptex", std::int32_t{1});
    EXPECT_EQ(uniformInt(program, "pptex"), 1);
    // Unbinds the program so it does not stay current for later tests.
    useNoProgram();
}

TEST_F(Shaders, AttributesByKey) {
    const GLuint program = linked("attrs", kAttributeVertex, "void main() { gl_FragColor = gl_Color; }\n");
    const GLint location = glGetAttribLocation(program, "extra");
    // A negative location would be inactive, and the casts below need a real one.
    ASSERT_GE(location, 0);
    EXPECT_EQ(attributeLocation("attrs", "extra"), location);
    EXPECT_EQ(messageOf([] { attributeLocation("attrs", "missing"); }),
              "vertex attribute 'missing' in program 'attrs' not found!");
    auto current = [&] {
        std::vector<float> v(4);
        // Reads the current generic value of the attribute, always as four floats.
        glGetVertexAttribfv(static_cast<GLuint>(location), GL_CURRENT_VERTEX_ATTRIB, v.data());
        return v;
    };
    setVertexAttrib4f("attrs", "extra", 1, 2, 3, 4);
    EXPECT_EQ(current(), (std::vector<float>{1, 2, 3, 4}));
    setVertexAttrib2f("attrs", "extra", 5, 6);
    // Setting two components fills z and w with GL's defaults, 0 and 1.
    EXPECT_EQ(current(), (std::vector<float>{5, 6, 0, 1}));
    setVertexAttribVector("attrs", "extra", Vec3{7, 8, 9});
    // A three-component vector leaves w at 1.
    EXPECT_EQ(current(), (std::vector<float>{7, 8, 9, 1}));
    setVertexAttribGeneric("attrs", "extra", 0.5, 1.5, 2.5, 3.5);
    EXPECT_EQ(current(), (std::vector<float>{0.5f, 1.5f, 2.5f, 3.5f}));
    // GLshort values reach the attribute unnormalised, as 3, 2, 1, 0 are read back as themselves.
    setVertexAttribGeneric<GLshort>("attrs", "extra", 3, 2, 1, 0);
    EXPECT_EQ(current(), (std::vector<float>{3, 2, 1, 0}));
}
