// Our shader sources on the real driver: both programs build, "blur" has the
// uniforms the post-pass sets, places its quad over the whole window whatever
// matrices are current, and smears the picture along `multiplier` only.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child.h"
#include "gl_context.h"

namespace {

constexpr int kSize = 256;

GLuint compile(GLenum kind, const std::string& file)
{
    std::string source = testsupport::readFile(std::string(TARVELON_SOURCE_DIR) + "/assets/Shaders/" + file);
    GLuint s = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    char log[2048] = "";
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    EXPECT_EQ(ok, GL_TRUE) << file << ": " << log;
    return s;
}

GLuint program(const std::string& name)
{
    testsupport::ensureGLContext(kSize, kSize);
    GLuint p = glCreateProgram();
    glAttachShader(p, compile(GL_VERTEX_SHADER, name + ".vsh"));
    glAttachShader(p, compile(GL_FRAGMENT_SHADER, name + ".fsh"));
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    char log[2048] = "";
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    EXPECT_EQ(ok, GL_TRUE) << name << ": " << log;
    return p;
}

// The post-pass's quad: texture (0,1) at (-1,1), (0,0) at (-1,-1), (1,0) at (1,-1), (1,1) at (1,1).
void texturedQuad()
{
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1), glVertex2f(-1, 1);
    glTexCoord2f(0, 0), glVertex2f(-1, -1);
    glTexCoord2f(1, 0), glVertex2f(1, -1);
    glTexCoord2f(1, 1), glVertex2f(1, 1);
    glEnd();
}

// Draws a black 64x64 texture with a white column (texels 30..33, window
// columns 120..135) through "blur" and returns the window's red channel.
std::vector<unsigned char> blurredColumn(float mx, float my)
{
    GLuint p = program("blur");
    std::vector<unsigned char> texels(64 * 64 * 3, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 30; x < 34; ++x)
            for (int k = 0; k < 3; ++k) texels[(y * 64 + x) * 3 + k] = 255;
    GLuint tex;
    glGenTextures(1, &tex);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 64, 64, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());

    glViewport(0, 0, kSize, kSize);
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Matrices a layer might leave behind: the pass must not go through them.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 10, 0, 10, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(3, 2, 0);
    glRotatef(30, 0, 0, 1);

    glUseProgram(p);
    glUniform1i(glGetUniformLocation(p, "pptex"), 0);
    glUniform2f(glGetUniformLocation(p, "multiplier"), mx, my);
    texturedQuad();
    glUseProgram(0);
    glFinish();

    std::vector<unsigned char> rgb(kSize * kSize * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glDeleteTextures(1, &tex);
    glDeleteProgram(p);
    // The picture is grey, so wherever blue differs from red the clear colour
    // shows through: the quad missed that pixel.
    std::vector<unsigned char> red(kSize * kSize);
    int missed = 0;
    for (int i = 0; i < kSize * kSize; ++i) {
        red[i] = rgb[i * 3];
        missed += rgb[i * 3] != rgb[i * 3 + 2];
    }
    EXPECT_EQ(missed, 0);
    return red;
}

TEST(ShaderSources, BothProgramsBuildAndBlurHasThePostPassUniforms)
{
    GLuint offset = program("offset");
    GLuint blur = program("blur");
    // Uniforms the compiler dropped as unused would make the post-pass fail.
    EXPECT_GE(glGetUniformLocation(blur, "pptex"), 0);
    EXPECT_GE(glGetUniformLocation(blur, "multiplier"), 0);
    EXPECT_GE(glGetUniformLocation(offset, "tex"), 0);
    EXPECT_GE(glGetUniformLocation(offset, "offset"), 0);
    glDeleteProgram(offset);
    glDeleteProgram(blur);
}

TEST(ShaderSources, BlurCoversTheWindowAndSmearsAlongMultiplierOnly)
{
    const int column = 128;  // the middle of the white column
    auto at = [](const std::vector<unsigned char>& red, int x, int y) { return static_cast<int>(red[y * kSize + x]); };

    auto still = blurredColumn(0.0f, 0.0f);
    EXPECT_GE(at(still, column, 10), 250);
    EXPECT_GE(at(still, column, 245), 250);
    EXPECT_EQ(at(still, column + 20, 128), 0);

    auto across = blurredColumn(0.2f, 0.0f);  // the streak reaches 51 pixels either way
    EXPECT_GT(at(across, column + 20, 128), 0);
    EXPECT_GT(at(across, column - 20, 128), 0);
    EXPECT_LT(at(across, column, 128), 100);

    auto along = blurredColumn(0.0f, -0.2f);  // along the column: it stays sharp
    EXPECT_EQ(at(along, column + 20, 128), 0);
    EXPECT_GE(at(along, column, 128), 250);
}

}  // namespace
