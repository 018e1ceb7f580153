/*
 * Draws the show's image layers, each from recorded controllers read through cursors found on its
 * first call. Each layer resets both matrices, reads its controllers, then blends one image: psy15
 * and psy02 as a rotating additive quad, nebula scaled by an oscillator, and spektrum, moire and
 * tajak as a moving window onto their texture. Oscillators and rotations advance shared phase
 * entries in the recording module, so each call moves them to the current show time.
 */
#include "show/layers.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "data/color_spaces.h"
#include "framework/drawing.h"
#include "framework/opengl/projection.h"
#include "framework/opengl/texturing.h"
#include "show/frame.h"
#include "show/overlays.h"

namespace show {

namespace projection = framework::opengl::projection;
using framework::drawing::drawTextureQuad;
using recording::lfoValue;
using recording::phaseAccumulate;
using recording::TrackCursor;
using recording::TrackCursors;
using recording::trackValues;

namespace {

constexpr float K = static_cast<float>(180.0 / 3.141592653589793);  // degrees per radian
constexpr float piF = 3.14159265358979f;

// Every layer starts from identity matrices and leaves the projection stack selected.
void prologue() {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
}

// An image added onto the picture, turned by a rotation phase, in the
// fit-width projection.
void spinningImage(float alpha, double phase, const char* image, float scale) {
    glEnable(GL_BLEND);
    // Additive: the image brightens what lies below by its alpha.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4f(1.0f, 1.0f, 1.0f, alpha);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Phase to degrees for glRotatef: a phase of 1 turns the image 8 radians, about 458 degrees.
    glRotatef(static_cast<float>(phase * 8.0 * static_cast<double>(K)), 0.0f, 0.0f, 1.0f);
    drawTextureQuad(0.0f, projection::orthoFitWidthInProjection, false, image, scale);
    glDisable(GL_BLEND);
}

}  // namespace

void psy15Layer() {
    // Each layer finds its cursors once; every frame then reads them in order.
    static const TrackCursors<2> values("psy15", {28, 27});
    static const TrackCursor rotation("psy15", 29);
    prologue();
    const auto [a, b] = values.values();
    const float t = showTimeMs();
    // A rate of 0.5 holds the rotation still, since phaseAccumulate receives rate − 0.5 cycles per
    // second.
    const float rate = rotation.value();
    const double p = phaseAccumulate("psy15", rate - 0.5f);
    // Milliseconds past the 90-second mark, 0 before it.
    const float late = 0.0f <= t - 90000.0f ? t - 90000.0f : 0.0f;
    // Alpha is a^1.5, the tiny offset keeping log away from zero; the extra size b decays as
    // e^(−late/4000), so 4 s past the mark it is b/e.
    spinningImage(std::exp(1.5f * std::log(a + 0.0001f)), p, "psy15.png",
                  1.45f + b * std::exp(-(late * 0.001f * 0.25f)));
}

void psy02Layer(recording::Waveform shape) {
    static const TrackCursors<3> values("psy02", {0, 22, 23});
    static const TrackCursor oscillator("psy02", 28), rotation("psy02", 29);
    prologue();
    const auto [e0, e22, e23] = values.values();
    // The oscillator's phase key differs from the rotation's, which is psy02_rot.
    const float o = lfoValue(shape, oscillator, "psy02");
    const float rate = rotation.value();
    const double p = phaseAccumulate("psy02_rot", rate - 0.5f);
    // Alpha is 0.4·e0²; with e23 at 1 it becomes 0.4·e0²·o, swinging between 0 and full with the
    // oscillator.
    spinningImage(((0.4f * e0) * e0) * (1.0f - (1.0f - o) * e23), p, "psy02.png", 1.45f + (1.0f - o) * e22);
}

void nebulaLayer(recording::Waveform shape) {
    static const TrackCursors<3> values("nebula", {21, 22, 23});
    static const TrackCursor oscillator("nebula", 28);
    prologue();
    const auto [n21, n22, n23] = values.values();
    const float o = lfoValue(shape, oscillator, "nebula");
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Normal alpha blending; the oscillator dims the image by up to n23 and enlarges it by up to
    // n22.
    glColor4f(1.0f, 1.0f, 1.0f, (n21 * 0.5f) * (1.0f - o * n23));
    drawTextureQuad(0.0f, projection::orthoFitWidthInProjection, true, "nebula.jpg", o * n22 + 1.0f);
    glDisable(GL_BLEND);
}

void spektrumLayer() {
    static const TrackCursors<5> values("spektrum", {0, 21, 22, 29, 30});
    prologue();
    const auto [s0, s21, s22, s29, s30] = values.values();
    setup2D();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glColor4f(1.0f, 1.0f, 1.0f, s0 * 0.5f);
    // Controls at 0.5 centre the window, and a width of s29 + 0.5 shows that fraction of the
    // texture.
    drawTexWindow("psy06.png", s21 - 0.5f, s22 - 0.5f, s29 + 0.5f, s30 + 0.5f);
    glDisable(GL_BLEND);
}

void moireLayer() {
    static const TrackCursors<4> firstValues("moirezaj1", {28, 0, 1, 36});
    static const TrackCursors<4> secondValues("moirezaj2", {28, 0, 1, 36});
    prologue();
    const std::array<float, 4> first = firstValues.values();
    const std::array<float, 4> second = secondValues.values();
    setup2D();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    const std::pair<const std::array<float, 4>*, const char*> windows[] = {{&first, "moire01.jpg"},
                                                                           {&second, "moire02.jpg"}};
    for (const auto& [values, image] : windows) {
        const auto [m28, m0, m1, m36] = *values;
        // m28^1.6 at half strength, the offset keeping log away from zero.
        glColor4f(1.0f, 1.0f, 1.0f, std::exp(1.6f * std::log(m28 + 0.0001f)) * 0.5f);
        // From 0.3 up the window size is fixed at 0.8 and the offset scale at 0.2; below, for
        // example m36 = 0.1 gives size 0.6 and offset scale 0.4.
        const bool wide = 0.3f <= m36;
        const float p = wide ? 0.2f : 1.0f - (m36 + 0.5f);
        const float q = wide ? 0.8f : m36 + 0.5f;
        drawTexWindow(image, (0.5f * m0) * p, (m1 - 0.5f) * p, q, q);
    }
    glDisable(GL_BLEND);
}

void tajakLayer() {
    static const TrackCursors<4> values("tajak", {0, 1, 23, 21});
    static const TrackCursor oscillator("tajak", 36);
    prologue();
    const auto [t0, t1, t23, t21] = values.values();
    recording::discard(t21);
    const float o = lfoValue(recording::Waveform::Saw, oscillator, "tajak");
    setup2D();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    // o(1 − o) peaks at 0.25 when o = 0.5, so with the factor 1.2 the alpha reaches 0.3·t0
    // mid-cycle and falls to 0 at the saw's ends.
    glColor4f(1.0f, 1.0f, 1.0f, ((o * (1.0f - o)) * t0) * 1.2f);
    const float angle = t1 * 2.0f * piF;
    // The centre moves along the direction t1 of a full turn, its offset (2o − 1)/2 running from
    // 0.5 to −0.5 as the saw falls.
    drawTexWindow("fak.jpg", std::cos(angle) * (o * 2.0f - 1.0f) * 0.5f, std::sin(angle) * (o * 2.0f - 1.0f) * 0.5f,
                  t23 + 0.5f, t23 + 0.5f);
    glDisable(GL_BLEND);
}

void almaLayer() {
    const std::vector<float> v = trackValues("alma", {21, 22, 23});
    // v holds exactly three values, one per controller requested.
    const data::color_spaces::Triple c = data::color_spaces::hslToRgb(v[0], v[1], v[2]);
    glColor3f(std::get<0>(c), std::get<1>(c), std::get<2>(c));
    setup2D();
    glScalef(0.2f, 0.2f, 0.2f);
    fullscreenQuadAlone();
}

void drawTexWindow(const std::string& name, float cx, float cy, float w, float h) {
    const auto tex = framework::opengl::texturing::getTexture(name);
    glBindTexture(GL_TEXTURE_2D, tex.texObject);
    glEnable(GL_TEXTURE_2D);
    // Texture coordinates are centred on 0.5: cx = 0 with w = 1 gives u from 0 to 1, the whole
    // image, and w = 0.5 shows its middle half.
    const float uLeft = (cx - w * 0.5f) + 0.5f, uRight = (cx + w * 0.5f) + 0.5f;
    const float vTop = (cy - h * 0.5f) + 0.5f, vBottom = (cy + h * 0.5f) + 0.5f;
    framework::drawing::quadUnlessInvisible([&] {
        glTexCoord2f(uLeft, vTop);
        glVertex2f(-1.0f, 1.0f);
        glTexCoord2f(uLeft, vBottom);
        glVertex2f(-1.0f, -1.0f);
        glTexCoord2f(uRight, vBottom);
        glVertex2f(1.0f, -1.0f);
        glTexCoord2f(uRight, vTop);
        glVertex2f(1.0f, 1.0f);
    });
    glDisable(GL_TEXTURE_2D);
}

void drawTexWindowAt(const std::string& name, std::pair<float, float> centre, std::pair<float, float> size) {
    drawTexWindow(name, centre.first, centre.second, size.first, size.second);
}

void resetMatrices() { prologue(); }

void fullscreenQuadAlone() {
    glBegin(GL_QUADS);
    fullscreenQuad();
    glEnd();
}

void setup3D(float fovDegrees) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    projection::perspectiveFovX(fovDegrees, 1.0f, 100.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void setup3DDefault() { setup3D(50.0f); }

void noLayer() {}

}  // namespace show
