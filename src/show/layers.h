// The six image layers of the show, each driven by its recorded controllers
// and oscillators, and the moving texture window several of them draw.
#pragma once

#include <string>
#include <utility>

#include "recording/recording.h"

namespace show {

void psy15Layer();
void psy02Layer(recording::Waveform shape);
void nebulaLayer(recording::Waveform shape);
void spektrumLayer();
void moireLayer();
void tajakLayer();
void almaLayer();

void drawTexWindow(const std::string& name, float cx, float cy, float w, float h);
void drawTexWindowAt(const std::string& name, std::pair<float, float> centre, std::pair<float, float> size);

// Offered beside the layers; the show does not call them.
void resetMatrices();
void fullscreenQuadAlone();
void setup3D(float fovDegrees);
void setup3DDefault();
void noLayer();
template <typename T>
void noLayerWith(const T&) {}

}  // namespace show
