/*
 * Thin wrappers around fixed-function colour calls, beat and colour conversions to plain numbers,
 * and repeats of start-up, shader loading and the blur pass through the show's own helpers. Apart
 * from one static colour built on first use, none of them keeps state.
 */
#include "show/operations.h"

#include <GL/gl.h>

#include <cmath>

#include "framework/noise.h"
#include "framework/opengl/shader_files.h"
#include "recording/recording.h"
#include "show/blur.h"
#include "show/startup.h"

namespace show {

void color3f(float r, float g, float b) { glColor3f(r, g, b); }

void colorRGB(const FloatTriple& rgb) {
    const auto& [r, g, b] = rgb;
    glColor3f(r, g, b);
}

void colorRGBTriple(const FloatTriple& rgb) {
    const auto& [r, g, b] = rgb;
    color3f(r, g, b);
}

void colorHSL(const FloatTriple& hsl) {
    const auto& [h, s, l] = hsl;
    const auto [r, g, b] = data::color_spaces::hslToRgb(h, s, l);
    color3f(r, g, b);
}

// At 170 beats a minute one beat lasts 60/170 s, so beat 1 gives about 352.9 ms and beat 4 gives
// about 1411.8 ms.
float beatToMs(float b) { return b * 60.0f / 170.0f * 1000.0f; }

std::int32_t packColorRGB(const FloatTriple& rgb) {
    // nearbyint rounds halves to even in the default rounding mode.
    auto byte = [](float c) { return static_cast<std::int32_t>(std::nearbyint(255.0f * c)); };
    const auto& [r, g, b] = rgb;
    // Example: (1, 0.5, 0) gives 255 + 128 * 256 + 0 = 33023, because 127.5 rounds to the even
    // 128.
    return byte(r) + byte(g) * 256 + byte(b) * 65536;
}

std::pair<std::string, std::pair<std::vector<std::string>, std::vector<std::string>>> programEntry(
    const std::string& name) {
    return {name, {{name}, {name}}};
}

const FloatTriple& baseColourRGB() {
    // Built on the first call and returned by reference, so every caller shares the same object.
    static const FloatTriple colour(53.0f / 255.0f, 75.0f / 255.0f, 87.0f / 255.0f);
    return colour;
}

void loadShaderTable() { framework::opengl::shader_files::loadShaders(vertexShaderNames(), fragmentShaderNames()); }

void startupAgain() {
    framework::noise::initNoise();
    demoInit();
}

void blurLayer() { blurPass(recording::trackValues("blur", {0, 21, 29})); }

}  // namespace show
