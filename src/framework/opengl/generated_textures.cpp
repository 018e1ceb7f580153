/*
 * Builds the pixel data behind the computed textures. cubeDirection turns a texel's row and column
 * on one cube face into a unit direction for the cube-map template in the header, and kCubeFaces
 * gives that template its upload targets in face order. normalMapPixels reads the first byte of
 * each pixel as a height and differences it with wrap-around. It packs the normalised vector into
 * three signed-encoded bytes per texel, and normalMapTexture creates a texture name and uploads
 * those bytes.
 */
#include "framework/opengl/generated_textures.h"

namespace framework::opengl::texturing {

namespace detail {

const char* const kFunction1DFailure = "Pattern match failure in do expression at Framework\\OpenGL\\Texturing:335:2-6";
const char* const kFunctionCubeFailure =
    "Pattern match failure in do expression at Framework\\OpenGL\\Texturing:350:2-6";

const GLenum kCubeFaces[6] = {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                              GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                              GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z};

// Worked case: size 4 gives c = 1.5. On face 0, texel (0, 0) has u = v = -1.5, then a = b = d =
// 1.5, so every component is 1/sqrt(3) and the corner texel points at the cube's corner.
Vec3 cubeDirection(int face, std::int32_t i, std::int32_t j, float c) {
    // Per face a sign triple for (u, v, c) and a permutation of the scaled
    // vector; this is OpenGL's own face orientation (j along s, i along t).
    static const float signs[6][3] = {{1, -1, -1}, {-1, 1, -1}, {1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {-1, -1, -1}};
    const float u = static_cast<float>(j) - c;
    const float v = static_cast<float>(i) - c;
    const float a = signs[face][1] * u;
    const float b = signs[face][2] * v;
    const float d = signs[face][0] * c;
    const float r = 1.0f / std::sqrt(a * a + b * b + d * d);
    const float x = a * r, y = b * r, z = d * r;
    switch (face / 2) {
        case 0: return {z, y, x};  // +-X: reversed
        case 1: return {x, z, y};  // +-Y: last two swapped
        default: return {x, y, z};
    }
}

}  // namespace detail

namespace {
// The non-negative remainder: -3 mod 100 is 97.
std::int32_t wrap(std::int32_t a, std::int32_t n) {
    const std::int32_t r = a % n;
    return r < 0 ? r + n : r;
}
}  // namespace

std::vector<std::uint8_t> normalMapPixels(float scale, std::int32_t width, std::int32_t height,
                                          std::int32_t components, const std::uint8_t* pixels) {
    // A non-positive side yields no bytes, which also keeps wrap from taking a remainder by zero.
    if (width <= 0 || height <= 0) return {};
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    const float s = scale * 127.0f;
    auto H = [&](std::int32_t x, std::int32_t y) {
        const std::size_t at = (static_cast<std::size_t>(wrap(y, height)) * static_cast<std::size_t>(width) +
                                static_cast<std::size_t>(wrap(x, width))) *
                               static_cast<std::size_t>(components);
        return wordToFloat(pixels[at]);
    };
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            // Heights three texels either side are wrapped, so at x = 0 the difference reads
            // columns 3 and width - 3.
            const float dx = H(x + 3, y) - H(x - 3, y);
            const float dy = H(x, y + 3) - H(x, y - 3);
            // Over a flat region dx = dy = 0 and, for a positive scale, the vector is (0, 0, 1),
            // which encodes as bytes 128, 128, 255.
            const float r = 1.0f / std::sqrt(dx * dx + dy * dy + s * s);
            const auto rgb = signedToBytes3(dx * r, dy * r, s * r);
            const std::size_t at = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                        static_cast<std::size_t>(x));
            out[at] = rgb[0];
            out[at + 1] = rgb[1];
            out[at + 2] = rgb[2];
        }
    }
    return out;
}

GLuint normalMapTexture(float scale, std::int32_t width, std::int32_t height, std::int32_t components,
                        const std::uint8_t* pixels) {
    const std::vector<std::uint8_t> rgb = normalMapPixels(scale, width, height, components, pixels);
    const GLuint name = detail::createTextureName(
        GL_TEXTURE_2D, true, "Pattern match failure in do expression at Framework\\OpenGL\\Texturing:181:2-6");
    texImage2DPacked(GL_TEXTURE_2D, GL_RGB8, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return name;
}

}  // namespace framework::opengl::texturing
