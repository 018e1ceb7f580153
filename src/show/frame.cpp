// Draws one frame from the music clock: the 2D setup, an intro grain during the first 176 beats,
// the six image layers in fixed order, flashes in three 32-beat blocks, blur, the end screen from
// beat 368 and the final fade, then asks to exit past demoEndMs. Every read of show time goes back
// to the clock, so steps within one frame can see slightly different times.
#define GL_GLEXT_PROTOTYPES 1
#include "show/frame.h"

#include <GL/gl.h>

#include <cmath>

#include "framework/opengl/base.h"
#include "framework/opengl/projection.h"
#include "recording/recording.h"
#include "show/blur.h"
#include "show/layers.h"
#include "show/overlays.h"

namespace show {

namespace projection = framework::opengl::projection;

float showTimeMs() { return recording::showTime(); }

void display() {
    const float t = showTimeMs();
    if (!(t >= 0.0f)) return;  // before the music reaches the show, and NaN
    glMatrixMode(GL_PROJECTION);
    frameBody();
}

void checkEnd() {
    if (showTimeMs() > demoEndMs) framework::opengl::base::requestExit();
}

void setup2D() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    projection::withProjection(projection::orthoFitWidth);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void frame() {
    glMatrixMode(GL_PROJECTION);
    frameBody();
}

void frameBody() {
    glUseProgram(0);
    setup2D();
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);

    const float t = showTimeMs();
    // Beats since show start: beatSeconds is seconds per beat, so t = 3529.4 ms gives b ≈ 10.
    const float b = t * 0.001f / beatSeconds;
    const int n = static_cast<int>(std::floor(b));

    if (n >= 0 && n < 176) introGrain(b);

    psy02Layer(recording::Waveform::Saw);
    moireLayer();
    spektrumLayer();
    nebulaLayer(recording::Waveform::Sin);
    tajakLayer();
    psy15Layer();

    // Integer division rounding toward minus infinity.
    const int k = n >= 0 ? n / 32 : -((-n + 31) / 32);
    // k counts 32-beat blocks: beats 32–63 flash with 32, 96–127 with 96 and 128–159 with 128.
    if (k == 1) beatFlash(32.0f);
    else if (k == 3) beatFlash(96.0f);
    else if (k == 4) beatFlash(128.0f);

    // Static, so the cursors are found once, on the first frame.
    static const recording::TrackCursors<3> blur("blur", {0, 21, 29});
    static const recording::TrackCursors<1> fade("finalfade", {0});
    const auto [b0, b21, b29] = blur.values();
    blurPass({b0, b21, b29});
    if (n >= 368) endscreenLayer(b);
    finalFade({fade.values()[0]});

    if (t > demoEndMs) framework::opengl::base::requestExit();
}

}  // namespace show
