#define GL_GLEXT_PROTOTYPES 1
#include "show/blur.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>

#include "framework/opengl/base.h"
#include "framework/opengl/shaders.h"
#include "show/startup.h"
#include "util/failure.h"

namespace show {

namespace shaders = framework::opengl::shaders;

void texturedQuad() {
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
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, w, h, 0);
    shaders::useProgram(program);
    glUniform1i(shaders::uniformLocation(program, "pptex"), 0);
    setUp();
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glBegin(GL_QUADS);
    texturedQuad();
    glEnd();
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

namespace {

// One pass of the program reaches six tap spacings either way. Each further
// pass is five times as long as the one before: its taps then lie about two
// standard deviations of the blur made so far apart, where that blur leaves
// no ripple to see.
constexpr double tapsEachWay = 6.0;
constexpr double passGrowth = 5.0;
// Taps of the first pass no further apart than this many pixels.
constexpr double finestSpacingPx = 2.0;

}  // namespace

int blurPassCount(float mx, float my, int width, int height) {
    const double reachPx = std::hypot(static_cast<double>(mx) * width, static_cast<double>(my) * height);
    int passes = 1;
    double length = 1.0, total = 1.0;  // of the last pass and of all, in first-pass lengths
    while (reachPx / (tapsEachWay * total) > finestSpacingPx) {
        ++passes;
        length *= passGrowth;
        total += length;
    }
    return passes;
}

void blurPass(const std::vector<float>& values) {
    if (values.size() != 3) throw util::UserError("Pattern match failure in do expression at tarvelon:784:2-23");
    const float b0 = values[0], b21 = values[1], b29 = values[2];
    if (!(b0 > 0.0f)) return;
    const float m = b0 * b0 * b0;
    const float mx = 0.2f * m * b21, my = -(0.2f * m * b29);
    // The passes' lengths add up to the multiplier, the shortest first, so
    // the streak reaches exactly as far as one pass of it would.
    const auto [w, h] = framework::opengl::base::getWindowSize();
    const int passes = blurPassCount(mx, my, w, h);
    double total = 0.0;
    for (int i = 0; i < passes; ++i) total += std::pow(passGrowth, i);
    for (int i = 0; i < passes; ++i) {
        const auto share = static_cast<float>(std::pow(passGrowth, i) / total);
        postPass("blur", [=] { glUniform2f(shaders::uniformLocation("blur", "multiplier"), mx * share, my * share); });
    }
}

void postDxPass() {
    postPass("post", [] { glUniform1f(shaders::uniformLocation("post", "dx"), 0.01f); });
}

}  // namespace show
