// The show's small operations that no frame calls: colour shortcuts, beat and
// colour conversions, the program-table entry builder, and other forms of
// the start-up, the beat flash and the blur pass.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "data/color_spaces.h"
#include "show/overlays.h"

namespace show {

using FloatTriple = std::tuple<float, float, float>;

void color3f(float r, float g, float b);
void colorRGB(const FloatTriple& rgb);
void colorRGBTriple(const FloatTriple& rgb);
// Hue in turns, saturation and lightness in 0..1.
void colorHSL(const FloatTriple& hsl);

// A colour of any of the colour spaces, through that space's toRGB.
template <typename C>
void colorFromSpace(const C& colour) {
    const auto& [r, g, b] = data::color_spaces::unRGB(data::color_spaces::ColorSpace<C>::toRGB(colour));
    colorRGB(FloatTriple(r, g, b));
}
template <typename C>
void colorFromSpace3f(const C& colour) {
    const auto& [r, g, b] = data::color_spaces::unRGB(data::color_spaces::ColorSpace<C>::toRGB(colour));
    color3f(r, g, b);
}

// The start of beat b in milliseconds of show time (170 beats a minute).
float beatToMs(float b);

// Red in the lowest byte: round(255 r) + round(255 g) * 256 + round(255 b) * 65536,
// each product rounded to the nearest integer, halves to even. Components in 0..1.
std::int32_t packColorRGB(const FloatTriple& rgb);

// (name, ([name], [name])): a program of one vertex and one fragment shader
// of the same name, the shape of every program-table entry.
std::pair<std::string, std::pair<std::vector<std::string>, std::vector<std::string>>> programEntry(
    const std::string& name);

// The end screen's base colour as RGB: (53, 75, 87) / 255.
const FloatTriple& baseColourRGB();

// Compiles the shaders the program table names.
void loadShaderTable();
// The same steps as startup.
void startupAgain();

// beatFlash of the phrase start; the second argument is not used.
template <typename Ignored>
void beatFlashIgnoring(float phraseStart, const Ignored&) {
    beatFlash(phraseStart);
}

// The blur post-pass with the current values of track "blur".
void blurLayer();

}  // namespace show
