// Bilinear resampling of 8-bit interleaved pixels, the low-level routine the
// texture loader enlarges images with when the driver lacks non-power-of-two
// textures. No state, no allocation: it only reads src and writes dst.
#pragma once

#include <cstdint>

namespace framework::opengl::native {

// Resamples the sw x sh source into the dw x dh destination, both with
// `channels` interleaved bytes per pixel and rows packed without padding.
// sw and sh are at least 1; dst holds dw * dh * channels bytes and does not
// overlap src. Sample positions run (sh - 1) / dh apart, so the last source
// row and column are reached only by interpolation.
void resize_bilinear(const std::uint8_t* src, std::int32_t sw, std::int32_t sh,
                     std::uint8_t* dst, std::int32_t dw, std::int32_t dh, std::int32_t channels);

}  // namespace framework::opengl::native
