// Draws full-screen effects in normalised device coordinates with the fixed-function pipeline:
// alpha-blended flat overlays, an additive noise grain, a strobe that decays after fixed hit
// times, and fading title images. Timed effects take their time from showTimeMs or from the beat
// passed in. The end screen and the final fade also read recorded track values. Several passes
// reset both matrices first and leave GL_PROJECTION current. Each pass switches blending and
// texturing off again at its end, while the grain pass leaves depth writes and the depth test off.
#define GL_GLEXT_PROTOTYPES 1
#include "show/overlays.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdint>

#include "data/color_spaces.h"
#include "framework/drawing.h"
#include "framework/noise.h"
#include "framework/opengl/projection.h"
#include "recording/recording.h"
#include "show/frame.h"
#include "show/startup.h"
#include "util/failure.h"

namespace show {

namespace cs = data::color_spaces;

// Millisecond offsets from the phrase start, in ascending order. beatFlash stops scanning at the
// first value past the current time, so this order must hold.
const std::vector<float>& flashHits() {
    static const std::vector<float> hits = {0,    532,  1061, 1238, 1414, 1944, 2473, 2605, 2738, 2827, 3356,
                                            3885, 4062, 4238, 4767, 5650, 6180, 6708, 6885, 7061, 8120, 9179};
    return hits;
}

namespace {

const std::vector<int>& grainOffsets() {
    static const std::vector<int> offsets = {0, 1};
    return offsets;
}

constexpr float grainStepsPerBeat = 490.0f;
constexpr std::int32_t grainIndexBias = 137;
constexpr float grainRepeats = 4.0f;

struct Title {
    const char* image;
    float startBeat;
};
// Each title shows for titleBeats after its start beat. The starts are 12 beats apart, so no two
// titles overlap.
constexpr Title titles[] = {{"newtitle01.png", 388.0f}, {"newtitle02.png", 400.0f}, {"newtitle03.png", 412.0f}};
constexpr float titleBeats = 9.0f;

// The end screen's base colour as HSL, worked out once.
const cs::Triple& endscreenBase() {
    // Converted to HSL once, on the first call, so that endscreenLayer can shift the hue alone.
    static const cs::Triple base = cs::rgbToHsl(53.0f / 255.0f, 75.0f / 255.0f, 87.0f / 255.0f);
    return base;
}

// Leaves GL_PROJECTION as the current matrix mode.
void identityMatrices() {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
}

}  // namespace

void fullscreenQuad() {
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(-1.0f, 1.0f);
    glVertex2f(1.0f, 1.0f);
    glVertex2f(1.0f, -1.0f);
}

namespace {
// Standard alpha blending with texturing off, so the colour alone covers the screen at opacity a.
void overlay(float r, float g, float b, float a) {
    setup2D();
    glEnable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(r, g, b, a);
    framework::drawing::quadUnlessInvisible(fullscreenQuad);
    glDisable(GL_BLEND);
}
}  // namespace

void whiteOverlay(float alpha) { overlay(1.0f, 1.0f, 1.0f, alpha); }
// The alpha is squared, so 0.5 darkens the screen with opacity 0.25.
void blackOverlay(float alpha) { overlay(0.0f, 0.0f, 0.0f, alpha * alpha); }
void whiteOverlayCubed(float x) { whiteOverlay(x * x * x); }

void beatFlash(float phraseStart) {
    identityMatrices();
    const float t = showTimeMs();
    // Converts phraseStart from beats to milliseconds at 170 beats a minute, the same conversion
    // as beatToMs.
    const float rel = t - ((phraseStart * 60.0f) / 170.0f) * 1000.0f;
    const auto& hits = flashHits();
    const float* latest = nullptr;
    // Keeps the last hit at or before rel. When rel lies before the first hit at 0, nothing is
    // drawn.
    for (const float& h : hits) {
        if (!(h <= rel)) break;
        latest = &h;
    }
    if (!latest) return;
    // The intensity is 1 at the hit and decays after it. Example: rel 600 after hit 532 gives
    // exp(-0.136) ≈ 0.873, which cubed is about 0.665.
    const float i = std::exp(-0.002f * (rel - *latest));
    whiteOverlay(i * i * i);
}

void grainOverlay(float beat) {
    setup2D();
    glUseProgram(0);
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // Additive blending, so the grain only brightens, scaled by the current colour's alpha.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glBindTexture(GL_TEXTURE_2D, noiseTexture().read());
    glEnable(GL_TEXTURE_2D);

    // The mask below wraps any index into 0..65535; with two's complement, a negative sum such as
    // -1 becomes 65535.
    const std::int32_t n = static_cast<std::int32_t>(std::floor(beat * grainStepsPerBeat));
    std::vector<float> values;
    // Two neighbouring table entries give the texture offset (u, v). Example: beat 1 gives n =
    // 490, so entries 627 and 628 are read.
    for (int o : grainOffsets()) values.push_back(framework::noise::noiseFloatTable()[(n + o + grainIndexBias) & 0xFFFF]);
    if (values.size() != 2) throw util::UserError("Pattern match failure in do expression at tarvelon:234:2-6");
    const float u = values[0], v = values[1];
    // Texture coordinates run grainRepeats units in each direction from (u, v) across the quad.
    framework::drawing::quadUnlessInvisible([&] {
        glTexCoord2f(u, v);
        glVertex2f(-1.0f, 1.0f);
        glTexCoord2f(u, v + grainRepeats);
        glVertex2f(-1.0f, -1.0f);
        glTexCoord2f(u + grainRepeats, v + grainRepeats);
        glVertex2f(1.0f, -1.0f);
        glTexCoord2f(u + grainRepeats, v);
        glVertex2f(1.0f, 1.0f);
    });
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

void introGrain(float beat) {
    identityMatrices();
    // A triangle wave with a 4-beat period. Beat 0.2 gives v = 1 (hue 0.1, lightness 0.75); beat
    // 2.2 gives v = 0 (hue 0, lightness 0.25).
    const float y = (beat - 0.2f) * 0.25f;
    const float f = y - std::floor(y);
    const float v = std::fabs(2.0f * f - 1.0f);
    const cs::Triple c = cs::hslToRgb(0.1f * v, 1.0f, 0.25f + 0.5f * v);
    // glColor3f sets alpha to 1, so the grain is added at full strength.
    glColor3f(std::get<0>(c), std::get<1>(c), std::get<2>(c));
    grainOverlay(beat);
}

void endscreenLayer(float beat) {
    // Static, so the cursor on track "endscreen" is made once and kept across frames.
    static const recording::TrackCursors<2> values("endscreen", {21, 28});
    const auto [e21, e28] = values.values();
    const cs::Triple& base = endscreenBase();
    const cs::Triple c =
        cs::hslToRgb(std::get<0>(base) + (e28 - 0.5f) * 0.1f, std::get<1>(base), std::get<2>(base));
    glColor4f(std::get<0>(c), std::get<1>(c), std::get<2>(c), e21);
    grainOverlay(beat);

    glColor3f(1.0f, 1.0f, 1.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    for (const Title& title : titles) {
        const float s = title.startBeat;
        // The bounds are strict, so nothing shows exactly at the start beat or at the end beat.
        if (s < beat && beat < s + titleBeats) {
            const float u = (beat - s) / titleBeats;
            // The fourth root of u(1 - u) is 0 at both ends and peaks at sqrt(0.5) ≈ 0.707
            // half-way through.
            glColor4f(1.0f, 1.0f, 1.0f, std::sqrt(std::sqrt(u * (1.0f - u))));
            // The scale grows from 1.4 to 1.6 over the title's beats.
            framework::drawing::drawTextureQuad(0.0f, framework::opengl::projection::orthoProjectionFitHeight, true,
                                                title.image, 1.4f + (beat - s) * 0.2f / titleBeats);
            break;
        }
    }
    glDisable(GL_BLEND);
}

void finalFade(const std::vector<float>& values) {
    if (values.size() != 1) throw util::UserError("Pattern match failure in do expression at tarvelon:754:2-11");
    const float f = values[0];
    // The sixth power keeps the fade faint until late: f = 0.5 gives 0.0156, while f = 0.9 gives
    // about 0.53.
    const float f2 = f * f;
    whiteOverlay(f2 * f2 * f2);
}

void finalFadeLayer() { finalFade(recording::trackValues("finalfade", {0})); }

}  // namespace show
