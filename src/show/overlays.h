// Full-screen effects that are not image layers: white and black overlays,
// the beat strobe, the noise grain, the end-screen titles and the final fade.
#pragma once

#include <vector>

namespace show {

const std::vector<float>& flashHits();

void fullscreenQuad();
void whiteOverlay(float alpha);
void blackOverlay(float alpha);
void whiteOverlayCubed(float x);
void beatFlash(float phraseStart);
void grainOverlay(float beat);
void introGrain(float beat);
void endscreenLayer(float beat);
void finalFade(const std::vector<float>& values);
void finalFadeLayer();

}  // namespace show
