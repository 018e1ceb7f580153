// Textured quads for the show's layers: a registered image drawn with its own
// aspect ratio under a caller-chosen projection, a full-screen quad, a masked
// blend of two images through a shader, and small noise helpers.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <string>

#include "framework/opengl/projection.h"

namespace framework::drawing {

using opengl::projection::Operation;

// The image `name`, 2 units high and width/height of its source size wide,
// scaled by `scale`, texture coordinates shifted by `offset`, top row up.
// Both matrices are as before afterwards; the projection stack is selected.
// resetModelview false keeps the caller's modelview (a rotation, say).
void drawTextureQuad(float offset, const Operation& projection, bool resetModelview, const std::string& name,
                     float scale);
// Offset 0; projection orthoFitWidthInProjection and resetModelview true
// where not given.
void drawTextureQuadDefault(const Operation& projection, bool resetModelview, const std::string& name, float scale);
void drawTextureQuadDefault(bool resetModelview, const std::string& name, float scale);
void drawTextureQuadDefault(const std::string& name, float scale);

// True when a primitive drawn now would leave every buffer as it was: the
// current alpha is 0 or below (the frame buffer holds fixed-point colour, so
// it is clamped to 0) and blending weighs the source by that alpha and keeps
// the destination whole (source factor GL_SRC_ALPHA, destination GL_ONE or
// GL_ONE_MINUS_SRC_ALPHA, equation add, for colour and alpha alike), with
// nothing else writing or changing the alpha: no program, no depth test or
// no depth writes, no stencil test, no logic op, no lighting, and a texture
// on the active unit only modulating the colour. A source factor of GL_ONE
// would still add the colour, so such a blend is never skipped.
bool drawsNothing();

// One quad of the vertices `emit` gives, left out when it would draw nothing.
template <typename Emit>
void quadUnlessInvisible(Emit&& emit) {
    if (drawsNothing()) return;
    glBegin(GL_QUADS);
    emit();
    glEnd();
}

// For tests: false makes drawsNothing answer false always, so every quad is
// drawn (on by default).
void setSkipInvisible(bool skip);

// Four textured vertices covering -1..1, texture row 0 at the top; the
// caller wraps them in a quad primitive.
void drawFullscreenQuad();

// image blended over the screen through program "masked", alpha from mask on
// unit 1. Leaves unit 1 active.
void drawMasked(const std::string& image, const std::string& mask, float opacity);

// Float noise entry (i + floor(x * y)) AND 0xffff.
float scaledNoiseAt(std::int32_t i, float x, float y);

// x minus the largest integer not above x: -0.25 -> 0.75.
float fracPartFloat(float x);

}  // namespace framework::drawing
