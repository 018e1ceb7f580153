// Textures made from archive images and empty textures, the component-count
// formats, the packed-row upload every texture goes through, and the texture
// registry by which the show finds its images while drawing.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "files/packed_image.h"
#include "util/cell.h"
#include "util/failure.h"

namespace framework::opengl::texturing {

struct Tex {
    GLuint texObject;
    // The decoded image's own size, never the enlarged power-of-two one:
    // quads take their aspect ratio from it.
    std::pair<std::int32_t, std::int32_t> texSize;
};

using TextureMap = std::map<std::string, Tex>;

// Created empty; filled once at start-up. Reads wait until it is filled.
util::Cell<TextureMap>& textureRegistry();
TextureMap readTextureRegistry();
// The registered texture, or the user error "texture 'name' not found!".
Tex getTexture(const std::string& name);

// (pixel format, internal format) of a component count 1..4; any other
// count raises the non-exhaustive-case error.
std::pair<GLenum, GLint> componentFormats(std::int32_t components);
// The same for a count of any numeric type, compared with 1, 2, 3, 4 as that type.
template <typename N>
std::pair<GLenum, GLint> pixelFormatsFor(N count) {
    for (std::int32_t c = 1; c <= 4; ++c) {
        if (count == static_cast<N>(c)) return componentFormats(c);
    }
    return componentFormats(0);
}

// Uploads level 0 (border 0) from tightly packed rows: the unpack alignment
// is 1 for the call, whatever the row length, and restored afterwards.
// Every upload of the texturing code goes through these.
void texImage2DPacked(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format,
                      GLenum type, const void* pixels);
void texImage1DPacked(GLenum target, GLint internalFormat, GLsizei width, GLenum format, GLenum type,
                      const void* pixels);

// The power of two at or above n (n >= 1), worked out through logarithms.
std::int32_t nextPowerOfTwo(std::int32_t n);

// Each creating operation leaves its texture bound on the active unit, with
// linear filters unless said otherwise, and returns its name.
GLuint newTexture2D();
GLuint createTexture2D(std::int32_t width, std::int32_t height, std::int32_t components);
GLuint createTexture2DFromSize(std::pair<std::int32_t, std::int32_t> size, std::int32_t components);
GLuint createTexture1D(std::int32_t width, std::int32_t components);

namespace detail {
// One new texture name bound to target, with both filters linear (smooth)
// or nearest; raises the user error `failure` when no name is obtained.
GLuint createTextureName(GLenum target, bool smooth, const char* failure);
// The opening steps of an image texture: a bound name, its filters.
GLuint imageTextureName(bool smooth);
// The support flag the capability checks filled, read anew for each image.
bool npotSupported();
// Uploads the pixels into the bound 2-D texture, through the power-of-two
// resize when npot is false.
void uploadImagePixels(bool npot, std::int32_t width, std::int32_t height, std::int32_t components,
                       const std::uint8_t* pixels);
}  // namespace detail

// Without non-power-of-two support the image is resampled to power-of-two
// sides first (even when it already has them). smooth off: nearest filters.
// Image is a decoded image: width(), height(), components(), pixels(); it is
// first looked at after the texture name exists, so a failed decoding
// surfaces there. An image without pixels (null: too large for the driver to
// take) leaves the texture with no image, as the driver's refusal of its
// upload would, and the show goes on.
template <typename Image>
GLuint textureFromImage(const Image& image, bool smooth) {
    const GLuint name = detail::imageTextureName(smooth);
    const bool npot = detail::npotSupported();
    const std::int32_t width = image.width(), height = image.height(), components = image.components();
    const std::uint8_t* pixels = image.pixels();
    if (pixels != nullptr) detail::uploadImagePixels(npot, width, height, components, pixels);
    return name;
}
template <typename Image>
GLuint smoothTextureFromImage(const Image& image) {
    return textureFromImage(image, true);
}

// Archive images to textures, one after the other, in list order.
std::vector<std::pair<std::string, Tex>> loadTextures(const std::vector<std::string>& names);
// The same from images already being read and decoded for these names.
std::vector<std::pair<std::string, Tex>> loadTextures(const std::vector<std::string>& names,
                                                      files::packed::PackedImagesAhead& images);
Tex loadTexture(const std::string& name);
Tex loadTextureWith(const std::string& name, std::int32_t components, bool smooth);
void loadTexturesIntoRegistry(const std::vector<std::string>& names);

// Faces +X, -X, +Y, -Y, +Z, -Z from the archive images base + "0" + "." + ext
// to base + "5" + "." + ext, each at its own size.
GLuint cubeMapFromImages(const std::string& base, const std::string& extension);

}  // namespace framework::opengl::texturing
