#include "framework/opengl/pixel_formats.h"

#include <cmath>

namespace framework::opengl::texturing {

namespace {

// Rounds the affine value once to a float, then to the nearest integer with
// ties to even, and reduces it modulo `range`. Infinite or NaN gives 0, as
// does anything too large for a float.
std::uint32_t convert(float c, float scale, float offset, double range) {
    const float v = static_cast<float>(static_cast<double>(c) * static_cast<double>(scale) +
                                       static_cast<double>(offset));
    if (!std::isfinite(v)) return 0;
    double n = std::fmod(std::nearbyint(static_cast<double>(v)), range);
    if (n < 0) n += range;
    return static_cast<std::uint32_t>(n);
}

}  // namespace

std::uint8_t unitToByte(float c) { return static_cast<std::uint8_t>(convert(c, 255.45f, 0.0f, 256.0)); }

std::uint8_t signedToByte(float c) { return static_cast<std::uint8_t>(convert(c, 127.4f, 127.5f, 256.0)); }

std::uint16_t signedToWord16(float c) {
    return static_cast<std::uint16_t>(convert(c, 32767.45f, 32767.5f, 65536.0));
}

std::array<std::uint8_t, 3> unitToBytes3(float a, float b, float c) {
    return {unitToByte(a), unitToByte(b), unitToByte(c)};
}
std::array<std::uint8_t, 4> unitToBytes4(float a, float b, float c, float d) {
    return {unitToByte(a), unitToByte(b), unitToByte(c), unitToByte(d)};
}
std::array<std::uint8_t, 3> signedToBytes3(float a, float b, float c) {
    return {signedToByte(a), signedToByte(b), signedToByte(c)};
}
std::array<std::uint8_t, 4> signedToBytes4(float a, float b, float c, float d) {
    return {signedToByte(a), signedToByte(b), signedToByte(c), signedToByte(d)};
}

float wordToFloat(std::uint32_t n) { return static_cast<float>(n); }

}  // namespace framework::opengl::texturing
