// Textures the program computes itself: a 1-D texture and a cube map from
// colour functions over the typed pixels, and an RGB normal map derived from
// the first channel of a decoded image read as a height field.
#pragma once

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/opengl/pixel_formats.h"
#include "framework/opengl/texturing.h"
#include "framework/opengl/vec.h"
#include "util/raw_record.h"

namespace framework::opengl::texturing {

namespace detail {

extern const char* const kFunction1DFailure;
extern const char* const kFunctionCubeFailure;

// The six faces in upload order: +X, -X, +Y, -Y, +Z, -Z.
extern const GLenum kCubeFaces[6];

// The unit direction through texel (row i, column j) of face f when the face
// plane lies c texels from the centre.
Vec3 cubeDirection(int face, std::int32_t i, std::int32_t j, float c);

}  // namespace detail

// A GL_TEXTURE_1D texture of `width` texels of pixel type P; texel i is
// toPixel(colour(i)), computed for i = 0 .. width-1 in order. A negative
// width is passed on to OpenGL as it is, with an empty buffer.
template <typename P, typename F>
GLuint texture1DFromFunction(std::int32_t width, F&& colour, bool smooth) {
    using Layout = util::raw_record::RawLayout<P>;
    const GLuint name = detail::createTextureName(GL_TEXTURE_1D, smooth, detail::kFunction1DFailure);
    const std::int32_t n = width > 0 ? width : 0;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(n) * Layout::rawSize());
    for (std::int32_t i = 0; i < n; ++i) {
        Layout::rawWriteAt(buffer.data(), i, HasPixelFormat<P>::toPixel(colour(i)));
    }
    texImage1DPacked(GL_TEXTURE_1D, HasPixelFormat<P>::pixelInternalFormat(), width, HasPixelFormat<P>::pixelFormat(),
                     HasPixelFormat<P>::pixelDataType(), buffer.data());
    return name;
}

// A GL_TEXTURE_CUBE_MAP texture of six size x size faces of pixel type P;
// each texel is toPixel(colour(direction through the texel)), faces filled
// and uploaded one at a time in the order +X, -X, +Y, -Y, +Z, -Z. The corner
// texels lie exactly on the cube's edges. A negative size is passed on to
// OpenGL as it is, with an empty buffer.
template <typename P, typename F>
GLuint cubeMapFromFunction(std::int32_t size, F&& colour, bool smooth) {
    using Layout = util::raw_record::RawLayout<P>;
    const GLuint name = detail::createTextureName(GL_TEXTURE_CUBE_MAP, smooth, detail::kFunctionCubeFailure);
    const std::int32_t n = size > 0 ? size : 0;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * Layout::rawSize());
    const float c = static_cast<float>(size - 1) * 0.5f;
    for (int face = 0; face < 6; ++face) {
        for (std::int32_t i = 0; i < n; ++i) {
            for (std::int32_t j = 0; j < n; ++j) {
                Layout::rawWriteAt(buffer.data(), static_cast<std::ptrdiff_t>(i) * n + j,
                                   HasPixelFormat<P>::toPixel(colour(detail::cubeDirection(face, i, j, c))));
            }
        }
        texImage2DPacked(detail::kCubeFaces[face], HasPixelFormat<P>::pixelInternalFormat(), size, size,
                         HasPixelFormat<P>::pixelFormat(), HasPixelFormat<P>::pixelDataType(), buffer.data());
    }
    return name;
}

// The normal map's RGB bytes (PixelRGB8S encoding), rows top first: at each
// texel the six-texel central differences of the heights, wrapped around the
// image's edges, with scale * 127 as the z component, normalised. Only the
// first of the `components` bytes of a pixel is read.
std::vector<std::uint8_t> normalMapPixels(float scale, std::int32_t width, std::int32_t height,
                                          std::int32_t components, const std::uint8_t* pixels);

// A GL_TEXTURE_2D GL_RGB8 texture with linear filters holding normalMapPixels.
GLuint normalMapTexture(float scale, std::int32_t width, std::int32_t height, std::int32_t components,
                        const std::uint8_t* pixels);

// The same from a decoded image (width(), height(), components(), pixels()).
template <typename Image>
GLuint normalMapTexture(float scale, const Image& image) {
    return normalMapTexture(scale, image.width(), image.height(), image.components(), image.pixels());
}

}  // namespace framework::opengl::texturing
