/*
 * Resamples 8-bit images bilinearly. sampleAt maps a destination index k to the source position k
 * * (side - 1) / destination side. It splits that position into a lower index, a neighbour clamped
 * to the last index and the neighbour's weight. resize_bilinear takes one such sample per row and
 * per column, blends the four surrounding bytes of each channel and rounds the result.
 */
#include "framework/opengl/resize.h"

#include <cmath>

namespace framework::opengl::native {

namespace {

// One axis of the sampling: the near index, its clamped neighbour and the
// neighbour's weight. The position is rounded to float before its fraction
// is taken; the byte results depend on that.
struct Sample {
    std::int32_t near;
    std::int32_t far;
    float weight;
};

Sample sampleAt(std::int32_t k, float srcSide, float dstSide, std::int32_t last) {
    const double exact = static_cast<double>(k) * static_cast<double>(srcSide - 1.0f);
    // Source 4 wide, destination 8: index 3 gives 9 / 8 = 1.125, so near 1, far 2, weight 0.125;
    // index 7 gives 2.625, so near 2, far 3.
    const float pos = static_cast<float>(exact * (1.0 / static_cast<double>(dstSide)));
    const float lower = std::floor(pos);
    Sample s;
    s.near = static_cast<std::int32_t>(lower);
    s.weight = pos - lower;
    // For a one-texel side pos is always 0, and the clamp keeps the neighbour at index 0.
    s.far = s.near + 1 > last ? last : s.near + 1;
    return s;
}

}  // namespace

void resize_bilinear(const std::uint8_t* src, std::int32_t sw, std::int32_t sh,
                     std::uint8_t* dst, std::int32_t dw, std::int32_t dh, std::int32_t channels) {
    const float fsw = static_cast<float>(sw), fsh = static_cast<float>(sh);
    const float fdw = static_cast<float>(dw), fdh = static_cast<float>(dh);
    // Row offsets are computed in 64 bits so that large images do not overflow 32-bit products.
    const std::int64_t stride = static_cast<std::int64_t>(sw) * channels;
    std::uint8_t* out = dst;
    for (std::int32_t i = 0; i < dh; ++i) {
        const Sample y = sampleAt(i, fsh, fdh, sh - 1);
        const double fy = y.weight;
        const std::uint8_t* upper = src + y.near * stride;
        const std::uint8_t* lower = src + y.far * stride;
        for (std::int32_t j = 0; j < dw; ++j) {
            const Sample x = sampleAt(j, fsw, fdw, sw - 1);
            const double fx = x.weight;
            const double gx = static_cast<float>(1.0f - x.weight);
            const std::int64_t c0 = static_cast<std::int64_t>(x.near) * channels;
            const std::int64_t c1 = static_cast<std::int64_t>(x.far) * channels;
            for (std::int32_t c = 0; c < channels; ++c) {
                const double top = upper[c0 + c] * gx + upper[c1 + c] * fx;
                const double bottom = lower[c0 + c] * gx + lower[c1 + c] * fx;
                const double v = top * (1.0 - fy) + bottom * fy;
                *out++ = static_cast<std::uint8_t>(std::floor(v + 0.5));
            }
        }
    }
}

}  // namespace framework::opengl::native
