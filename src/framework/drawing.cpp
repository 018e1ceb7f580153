// Draws textured quads through the fixed-function pipeline, plus a two-texture shader blend and
// small noise helpers. drawTextureQuad looks up a registered texture, pushes both matrix stacks,
// applies the caller's projection and a uniform scale, and emits its four vertices through
// quadUnlessInvisible. That template asks drawsNothing, which reads the live blend, program,
// depth, stencil, logic-op, lighting and texture-environment state through the helpers below. The
// file-level skipInvisible flag can switch that test off. The define must come before the GL
// headers so that glext.h declares prototypes such as glActiveTexture, glUseProgram and
// glUniform1i.
#define GL_GLEXT_PROTOTYPES 1
#include "framework/drawing.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>

#include "framework/noise.h"
#include "framework/opengl/shaders.h"
#include "framework/opengl/texturing.h"

namespace framework::drawing {

namespace {
// Read only by drawsNothing; only setSkipInvisible changes it.
bool skipInvisible = true;

// v starts at 0, so a query that writes nothing reads as 0, which matches none of the enums
// compared against.
GLint integerState(GLenum name) {
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

bool alphaWeightedBlend() {
    // With source alpha 0, both factors leave the destination whole: GL_ONE gives dst * 1, and
    // GL_ONE_MINUS_SRC_ALPHA gives dst * (1 - 0).
    const auto keepsDestination = [](GLint f) { return f == GL_ONE || f == GL_ONE_MINUS_SRC_ALPHA; };
    return glIsEnabled(GL_BLEND) && integerState(GL_BLEND_EQUATION_RGB) == GL_FUNC_ADD &&
           integerState(GL_BLEND_EQUATION_ALPHA) == GL_FUNC_ADD && integerState(GL_BLEND_SRC_RGB) == GL_SRC_ALPHA &&
           integerState(GL_BLEND_SRC_ALPHA) == GL_SRC_ALPHA && keepsDestination(integerState(GL_BLEND_DST_RGB)) &&
           keepsDestination(integerState(GL_BLEND_DST_ALPHA));
}

bool writesNothingElse() {
    // Program 0 means the fixed pipeline, where the current colour's alpha reaches blending unless
    // lighting or a texture changes it.
    return integerState(GL_CURRENT_PROGRAM) == 0 &&
           (!glIsEnabled(GL_DEPTH_TEST) || integerState(GL_DEPTH_WRITEMASK) == GL_FALSE) &&
           !glIsEnabled(GL_STENCIL_TEST) && !glIsEnabled(GL_COLOR_LOGIC_OP) && !glIsEnabled(GL_LIGHTING);
}

bool alphaOnlyModulated() {
    // Only the active unit's 1D and 2D targets are checked; with neither enabled, the colour's
    // alpha goes to blending as it is.
    if (!glIsEnabled(GL_TEXTURE_1D) && !glIsEnabled(GL_TEXTURE_2D)) return true;
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    // Modulate multiplies the fragment alpha by the texel alpha, so an alpha of 0 stays 0.
    return mode == GL_MODULATE;
}
}  // namespace

bool drawsNothing() {
    if (!skipInvisible) return false;
    // Alpha starts at 1, so a query that writes nothing counts as visible.
    GLfloat colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    // The alpha test comes first, so an opaque colour skips every other state query.
    return colour[3] <= 0.0f && alphaWeightedBlend() && writesNothingElse() && alphaOnlyModulated();
}

void setSkipInvisible(bool skip) { skipInvisible = skip; }

void drawTextureQuad(float offset, const Operation& projection, bool resetModelview, const std::string& name,
                     float scale) {
    const opengl::texturing::Tex tex = opengl::texturing::getTexture(name);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    // Runs on the pushed copy, which the final pop discards.
    projection();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // Without the reset, the scale below multiplies onto the caller's modelview.
    if (resetModelview) glLoadIdentity();
    glScalef(scale, scale, scale);
    glBindTexture(GL_TEXTURE_2D, tex.texObject);
    glEnable(GL_TEXTURE_2D);
    // Width over height: a 512 x 256 texture gives k = 2, so the quad spans x from -2 to 2 and y
    // from -1 to 1 before scaling.
    const float k = static_cast<float>(tex.texSize.first) / static_cast<float>(tex.texSize.second);
    const float o = offset;
    // The top-left vertex gets (o, o), so texture row o lies at the top; an offset of 0.25 samples
    // from 0.25 to 1.25 on both axes.
    quadUnlessInvisible([&] {
        glTexCoord2f(o, o);
        glVertex2f(-k, 1.0f);
        glTexCoord2f(o, o + 1.0f);
        glVertex2f(-k, -1.0f);
        glTexCoord2f(o + 1.0f, o + 1.0f);
        glVertex2f(k, -1.0f);
        glTexCoord2f(o + 1.0f, o);
        glVertex2f(k, 1.0f);
    });
    glDisable(GL_TEXTURE_2D);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
}

void drawTextureQuadDefault(const Operation& projection, bool resetModelview, const std::string& name, float scale) {
    drawTextureQuad(0.0f, projection, resetModelview, name, scale);
}

void drawTextureQuadDefault(bool resetModelview, const std::string& name, float scale) {
    drawTextureQuad(0.0f, opengl::projection::orthoFitWidthInProjection, resetModelview, name, scale);
}

void drawTextureQuadDefault(const std::string& name, float scale) {
    drawTextureQuad(0.0f, opengl::projection::orthoFitWidthInProjection, true, name, scale);
}

// Counter-clockwise from the top-left. There is no glBegin or glEnd here, so callers can put these
// vertices in their own primitive.
void drawFullscreenQuad() {
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-1.0f, 1.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(-1.0f, -1.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(1.0f, -1.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(1.0f, 1.0f);
}

void drawMasked(const std::string& image, const std::string& mask, float opacity) {
    namespace shaders = opengl::shaders;
    const opengl::texturing::Tex imageTex = opengl::texturing::getTexture(image);
    const opengl::texturing::Tex maskTex = opengl::texturing::getTexture(mask);
    // Image on unit 0 and mask on unit 1, then back to unit 0, matching the sampler values set
    // below.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, imageTex.texObject);
    glEnable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, maskTex.texObject);
    glEnable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // glUniform writes into the current program, so the program must be in use before the three
    // uniforms are set.
    shaders::useProgram("masked");
    glUniform1i(shaders::uniformLocation("masked", "im"), 0);
    glUniform1i(shaders::uniformLocation("masked", "mask"), 1);
    glUniform1f(shaders::uniformLocation("masked", "opacity"), opacity);
    // Fills the viewport only while projection and modelview are identity, as resetGLState leaves
    // them at the start of each frame.
    glBegin(GL_QUADS);
    drawFullscreenQuad();
    glEnd();
    // Teardown: back to the fixed pipeline, with blending and both units' 2D targets switched off.
    glUseProgram(0);
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
}

float scaledNoiseAt(std::int32_t i, float x, float y) {
    // x = 2.5 and y = 3 give floor(7.5) = 7, so i = 10 reads entry 17.
    const auto n = static_cast<std::int32_t>(std::floor(x * y));
    // Wrapping add: only the low 16 bits select the entry.
    const auto index = static_cast<std::int32_t>(static_cast<std::uint32_t>(i) + static_cast<std::uint32_t>(n));
    return noise::noiseAt(index);
}

float fracPartFloat(float x) {
    return x - std::floor(x);
}

}  // namespace framework::drawing
