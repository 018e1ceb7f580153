// Full-screen post-processing. postPass copies the current framebuffer into the screen texture,
// binds it to the named program as pptex, lets the caller set further uniforms, and draws it back
// as one screen quad with depth writes and tests off. blurPass drives it from three recorded
// values; postDxPass uses a fixed offset.
#define GL_GLEXT_PROTOTYPES 1
#include "show/blur.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "framework/opengl/base.h"
#include "framework/opengl/shaders.h"
#include "show/startup.h"
#include "util/failure.h"

namespace show {

namespace shaders = framework::opengl::shaders;

void texturedQuad() {
    // v = 1 at the top, so the copied frame is drawn upright.
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-1.0f, -1.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(1.0f, -1.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(1.0f, 1.0f);
}

void postPass(const std::string& program, const std::function<void()>& setUp) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, screenTexture().read());
    auto [w, h] = framework::opengl::base::getWindowSize();
    // Copies from the window's lower-left corner at its full size, so the texture matches the
    // window each pass.
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, w, h, 0);
    shaders::useProgram(program);
    glUniform1i(shaders::uniformLocation(program, "pptex"), 0);
    // Runs after useProgram, so its uniforms go to this program.
    setUp();
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glBegin(GL_QUADS);
    texturedQuad();
    glEnd();
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void blurPass(const std::vector<float>& values) {
    if (values.size() != 3) throw util::UserError("Pattern match failure in do expression at tarvelon:784:2-23");
    const float b0 = values[0], b21 = values[1], b29 = values[2];
    // Zero, negative or NaN strength draws nothing.
    if (!(b0 > 0.0f)) return;
    postPass("blur", [=] {
        // Cubing keeps low settings faint: 0.5 gives 0.125.
        const float m = b0 * b0 * b0;
        glUniform2f(shaders::uniformLocation("blur", "multiplier"), 0.2f * m * b21, -(0.2f * m * b29));
    });
}

void postDxPass() {
    postPass("post", [] { glUniform1f(shaders::uniformLocation("post", "dx"), 0.01f); });
}

}  // namespace show
