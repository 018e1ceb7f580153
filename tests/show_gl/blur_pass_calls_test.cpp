#define GL_GLEXT_PROTOTYPES 1
// A blurred frame draws the blur once: one copy of the whole frame, one quad
// through "blur", and "multiplier" set once to the track's direction and
// strength, however long the streak; a frame with the bend at rest copies
// nothing. The calls are seen as the show makes them (the link wraps them,
// see CMakeLists.txt).
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/opengl/shaders.h"
#include "recording/recording.h"
#include "recording/test_clock.h"
#include "show_frames.h"

namespace {

struct Copy {
    GLenum target, format;
    GLint level, x, y, border;
    GLsizei width, height;
};
struct Uniform2 {
    GLint location;
    GLfloat x, y;
};
struct Quad {
    GLenum mode;
    std::vector<std::pair<GLfloat, GLfloat>> vertices;
};

// What the show called since the last clear; uniforms and quads only while
// the program `watched` was current.
struct Calls {
    bool recording = false;
    GLuint watched = 0, current = 0;
    int selections = 0;  // of the watched program
    std::vector<Copy> copies;
    std::vector<Uniform2> uniforms;
    std::vector<Quad> quads;
} calls;

}  // namespace

extern "C" {
void __real_glCopyTexImage2D(GLenum, GLint, GLenum, GLint, GLint, GLsizei, GLsizei, GLint);
void __real_glUseProgram(GLuint);
void __real_glUniform2f(GLint, GLfloat, GLfloat);
void __real_glBegin(GLenum);
void __real_glVertex2f(GLfloat, GLfloat);

void __wrap_glCopyTexImage2D(GLenum target, GLint level, GLenum format, GLint x, GLint y, GLsizei w, GLsizei h,
                             GLint border) {
    if (calls.recording) calls.copies.push_back({target, format, level, x, y, border, w, h});
    __real_glCopyTexImage2D(target, level, format, x, y, w, h, border);
}
void __wrap_glUseProgram(GLuint program) {
    calls.current = program;
    if (calls.recording && program == calls.watched) ++calls.selections;
    __real_glUseProgram(program);
}
void __wrap_glUniform2f(GLint location, GLfloat x, GLfloat y) {
    if (calls.recording && calls.current == calls.watched) calls.uniforms.push_back({location, x, y});
    __real_glUniform2f(location, x, y);
}
void __wrap_glBegin(GLenum mode) {
    if (calls.recording && calls.current == calls.watched) calls.quads.push_back({mode, {}});
    __real_glBegin(mode);
}
void __wrap_glVertex2f(GLfloat x, GLfloat y) {
    if (calls.recording && calls.current == calls.watched && !calls.quads.empty())
        calls.quads.back().vertices.emplace_back(x, y);
    __real_glVertex2f(x, y);
}
}

namespace {

TEST(BlurPassCalls, OneCopyOneQuadAndTheTracksMultiplier) {
    showgl::prepareShow();
    namespace shaders = framework::opengl::shaders;
    calls.watched = shaders::requireProgramObject("blur");
    const GLint multiplier = shaders::uniformLocation("blur", "multiplier");
    struct Case {
        float t;  // show time, ms
        int width, height;
    };
    // The longest streak across the screen, one up and down, a short one,
    // and the bend at rest; at the show's smallest and largest common sizes.
    const Case cases[] = {{62098, 1920, 1080}, {62098, 640, 360}, {87548, 1920, 1080},
                          {35300, 640, 360},   {1998, 640, 360}};
    int blurred = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("show time " + std::to_string(c.t) + ", " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        recording::testing::restartPlayback();
        showgl::holdShowTime(c.t);
        const std::vector<float> v = recording::trackValues("blur", {0, 21, 29});
        const GLuint watched = calls.watched;
        calls = Calls{};
        calls.watched = watched;
        calls.recording = true;
        showgl::showFrame(c.width, c.height, c.t);
        calls.recording = false;

        if (!(v[0] > 0.0f)) {
            EXPECT_TRUE(calls.copies.empty());
            EXPECT_EQ(calls.selections, 0);
            continue;
        }
        ++blurred;
        ASSERT_EQ(calls.copies.size(), 1u);
        const Copy& copy = calls.copies[0];
        EXPECT_EQ(copy.target, static_cast<GLenum>(GL_TEXTURE_2D));
        EXPECT_EQ(copy.level, 0);
        EXPECT_EQ(copy.format, static_cast<GLenum>(GL_RGBA8));
        EXPECT_EQ(copy.x, 0);
        EXPECT_EQ(copy.y, 0);
        EXPECT_EQ(copy.width, c.width);
        EXPECT_EQ(copy.height, c.height);
        EXPECT_EQ(copy.border, 0);

        EXPECT_EQ(calls.selections, 1);
        const float m = v[0] * v[0] * v[0];
        ASSERT_EQ(calls.uniforms.size(), 1u);
        EXPECT_EQ(calls.uniforms[0].location, multiplier);
        EXPECT_EQ(calls.uniforms[0].x, 0.2f * m * v[1]);
        EXPECT_EQ(calls.uniforms[0].y, -(0.2f * m * v[2]));

        ASSERT_EQ(calls.quads.size(), 1u);
        EXPECT_EQ(calls.quads[0].mode, static_cast<GLenum>(GL_QUADS));
        const std::vector<std::pair<GLfloat, GLfloat>> corners{{-1, 1}, {-1, -1}, {1, -1}, {1, 1}};
        EXPECT_EQ(calls.quads[0].vertices, corners);
    }
    // The strong settings of the table are blurred ones.
    EXPECT_GE(blurred, 3);
}

}  // namespace
