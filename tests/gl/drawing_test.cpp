// Checks the framework's drawing calls against a real context in a 320x240 window by reading
// pixels back and comparing each channel within 1. SetUpTestSuite creates the window once, writes
// the framework's window-size and NPOT variables, and registers three textures by name. SetUp then
// resets the viewport, both matrices, blending and colour, and clears to black, so any pixel a
// quad does not reach reads 0,0,0. Beyond pixels, the tests check the GL state each call leaves
// behind: matrix mode, projection stack depth, active texture unit, current program and enables.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "framework/drawing.h"
#include "framework/opengl/base.h"
#include "framework/opengl/projection.h"
#include "framework/opengl/shaders.h"
#include "framework/opengl/texturing.h"
#include "gl_context.h"
#include "texture_aids.h"
#include "util/failure.h"

using namespace framework::drawing;
using framework::opengl::texturing::Tex;
using Rgb = std::array<int, 3>;
using testsupport::Picture;

namespace {

// The 4:3 ratio is why the fit-width projection shows y only from -0.75 to 0.75, which the
// expected pixels below depend on.
constexpr int kW = 320, kH = 240;  // 4:3

// 512 x 256: red is the column / 2, green the row, blue 128.
Picture wideGradient() {
    // Red is x / 2 so 512 columns fit in a byte; for example column 300, row 40 holds 150, 40,
    // 128.
    Picture p{512, 256, 3, std::vector<std::uint8_t>(512 * 256 * 3)};
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 512; ++x) {
            std::uint8_t* px = &p.data[static_cast<std::size_t>((y * 512 + x) * 3)];
            px[0] = static_cast<std::uint8_t>(x / 2);
            px[1] = static_cast<std::uint8_t>(y);
            px[2] = 128;
        }
    }
    return p;
}

// The texel must have exactly c bytes, since it is repeated four times to fill the 2x2 picture.
Picture solid(int c, std::vector<std::uint8_t> texel) {
    Picture p{2, 2, c, {}};
    for (int k = 0; k < 4; ++k) p.data.insert(p.data.end(), texel.begin(), texel.end());
    return p;
}

// x from the left, y from the bottom, as OpenGL counts.
Rgb pixelAt(int x, int y) {
    // One RGBA pixel is 4 bytes, which fits the default pack alignment; alpha is read but dropped.
    std::uint8_t px[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return {px[0], px[1], px[2]};
}

void expectNear(const Rgb& got, const Rgb& want, const char* where) {
    // The tolerance of 1 absorbs rounding where a pixel centre falls between texels.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1) << where << ", channel " << k;
}

// The 16 floats come back column-major, and the comparisons below are exact.
std::array<float, 16> matrix(GLenum which) {
    std::array<float, 16> m{};
    glGetFloatv(which, m.data());
    return m;
}

GLint integer(GLenum what) {
    GLint v = 0;
    glGetIntegerv(what, &v);
    return v;
}

}  // namespace

class Drawing : public ::testing::Test {
protected:
    // Runs once for the suite, so the window and the registered textures are shared by every test.
    static void SetUpTestSuite() {
        testsupport::ensureGLContext(kW, kH);
        // Written before any texture is made, so everything after sees a 320x240 window and
        // non-power-of-two textures allowed.
        framework::opengl::base::windowSizeVar().write({kW, kH});
        framework::opengl::base::npotSupportedVar().write(true);
        namespace tx = framework::opengl::texturing;
        // Nearest filtering, so each screen pixel shows exactly one texel.
        const GLuint wide = tx::textureFromImage(wideGradient(), false);
        // 200, 100, 50 is chosen so that half opacity gives the whole numbers 100, 50, 25 in the
        // masked test.
        const GLuint image = tx::textureFromImage(solid(3, {200, 100, 50}), false);
        const GLuint mask = tx::textureFromImage(solid(1, {255}), false);
        // The drawing calls look textures up by these names; "nope.png" is deliberately absent.
        tx::textureRegistry().write({{"wide", Tex{wide, {512, 256}}},
                                     {"img", Tex{image, {2, 2}}},
                                     {"msk", Tex{mask, {2, 2}}}});
    }
    // Each test starts from identity matrices, no depth test or blending, white current colour and
    // a black screen.
    void SetUp() override {
        glViewport(0, 0, kW, kH);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glColor4f(1, 1, 1, 1);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

// Worked: screen column 0 shows image column 128, so red is 64; the top row shows image row 32, so
// green is 32; the last column shows image column 383, so red is 191.
TEST_F(Drawing, WideImageFillsTheWidthTopRowUp) {
    // The quad spans x -2..2, y -1..1; the 4:3 screen shows x -1..1, y -0.75..0.75
    // of it: image columns 128..384 and rows 32..224, row 32 at the top.
    drawTextureQuadDefault("wide", 1.0f);
    expectNear(pixelAt(0, kH - 1), {64, 32, 128}, "top left");
    expectNear(pixelAt(kW - 1, kH - 1), {191, 32, 128}, "top right");
    expectNear(pixelAt(0, 0), {64, 223, 128}, "bottom left");
    expectNear(pixelAt(kW / 2, kH / 2), {128, 128, 128}, "centre");
}

// The quad covers y -0.5..0.5 out of -0.75..0.75 on screen, which leaves 240 * 0.25 / 1.5 = 40
// rows empty at the top and at the bottom.
TEST_F(Drawing, ScaleShrinksTheQuadAroundTheCentre) {
    // Scale 0.5: x -1..1 and y -0.5..0.5, so screen rows 40 to 199 only.
    drawTextureQuadDefault(true, "wide", 0.5f);
    // Rows 239 and 205 lie above the quad and row 35 lies below it, so all three must still show
    // the black clear.
    expectNear(pixelAt(kW / 2, kH - 1), {0, 0, 0}, "above the quad");
    expectNear(pixelAt(kW / 2, 205), {0, 0, 0}, "just above the quad");
    expectNear(pixelAt(0, 198), {0, 1, 128}, "the image's top row at the quad's top");
    expectNear(pixelAt(kW - 1, 41), {255, 254, 128}, "the last column and row at the bottom right");
    expectNear(pixelAt(kW / 2, 35), {0, 0, 0}, "below the quad");
}

// Worked: red 192 is column 384 of 512, that is s 0.75; green 160 is row 160 of 256, that is t
// 0.625.
TEST_F(Drawing, OffsetShiftsTheImageWithTheRepeatWrap) {
    drawTextureQuad(0.5f, framework::opengl::projection::orthoFitWidthInProjection, true, "wide", 1.0f);
    // Texture s 0.75 at the left edge, t 0.625 at the top.
    expectNear(pixelAt(0, kH - 1), {192, 160, 128}, "top left");
}

// Sets a non-identity projection and a quarter-turn modelview, then expects the call to give both
// back unchanged, leave the stack depth as found, end in projection mode and leave texturing off.
TEST_F(Drawing, CallersModelviewStaysAndTheProjectionStackIsLeftSelected) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-3, 3, -3, 3, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(90, 0, 0, 1);
    const auto modelview = matrix(GL_MODELVIEW_MATRIX);
    const auto projection = matrix(GL_PROJECTION_MATRIX);
    const GLint depth = integer(GL_PROJECTION_STACK_DEPTH);

    drawTextureQuad(0.0f, framework::opengl::projection::orthoFitWidthInProjection, false, "wide", 0.5f);

    EXPECT_EQ(integer(GL_MATRIX_MODE), GL_PROJECTION);
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), modelview);
    EXPECT_EQ(matrix(GL_PROJECTION_MATRIX), projection);
    EXPECT_EQ(integer(GL_PROJECTION_STACK_DEPTH), depth);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // Turned a quarter: now 1 wide (x -0.5..0.5) and 2 high.
    expectNear(pixelAt(20, kH / 2), {0, 0, 0}, "left of the turned quad");
    EXPECT_NE(pixelAt(kW / 2, kH / 2), (Rgb{0, 0, 0}));
}

// The lookup must throw before the projection stack is pushed, so the depth is unchanged and the
// mode is still the MODELVIEW that SetUp chose.
TEST_F(Drawing, UnknownNameFailsBeforeAnyPush) {
    const GLint depth = integer(GL_PROJECTION_STACK_DEPTH);
    try {
        drawTextureQuadDefault("nope.png", 1.0f);
        ADD_FAILURE() << "drew an unregistered image";
    } catch (const util::UserError& e) {
        EXPECT_STREQ(e.what(), "user error (texture 'nope.png' not found!)");
    }
    EXPECT_EQ(integer(GL_PROJECTION_STACK_DEPTH), depth);
    EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW);
}

// The vertex shader passes the position through untransformed, so the quad fills the screen; alpha
// is the mask's red times opacity.
TEST_F(Drawing, MaskedBlendThroughItsProgram) {
    namespace sh = framework::opengl::shaders;
    sh::compileShaders({{"masked", "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = gl_Vertex; }"}},
                       {{"masked", R"(
uniform sampler2D im; uniform sampler2D mask; uniform float opacity;
void main() {
    vec2 uv = gl_TexCoord[0].xy;
    gl_FragColor = vec4(texture2D(im, uv).rgb, texture2D(mask, uv).r * opacity);
})"}});
    sh::linkPrograms({{"masked", {{"masked"}, {"masked"}}}});

    // The mask is 255, so alpha is 0.5 and blending over black halves 200, 100, 50 to 100, 50, 25.
    drawMasked("img", "msk", 0.5f);

    expectNear(pixelAt(kW / 2, kH / 2), {100, 50, 25}, "half the image over black");
    expectNear(pixelAt(0, 0), {100, 50, 25}, "the whole screen");
    // The call is expected to leave unit 1 active, no program bound, and blending and texturing
    // off on both units.
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // Unit 0 is also left active here, so later tests start from it.
    glActiveTexture(GL_TEXTURE0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(Drawing, MaskedWithoutItsProgramFailsAtTheUniformLookup) {
    // Empties the program registry so that the "masked" lookup fails.
    framework::opengl::shaders::programRegistry().write({});  // as in the show: no "masked"
    testing::internal::CaptureStdout();
    try {
        drawMasked("img", "msk", 1.0f);
        ADD_FAILURE() << "drew without a program";
    } catch (const util::MessageError& e) {
        EXPECT_STREQ(e.what(), "Maybe.fromJust: Nothing");
    }
    // Once from selecting the program, once from the first uniform lookup.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "shader program \"masked\" not found!\nshader program \"masked\" not found!\n");
    // Later tests start from unit 0, whatever unit the failed draw left active.
    glActiveTexture(GL_TEXTURE0);
}
