// Creates OpenGL textures from decoded archive images or as empty storage, and keeps the registry
// of named textures. Each creating path first obtains and binds a name with its filters through
// createTextureName, then uploads level 0 through the packed-row wrappers. componentFormats turns
// the component count into the pixel and internal formats. Image uploads are resampled to
// power-of-two sides when the capability flag reports no non-power-of-two support.
// loadTexturesIntoRegistry builds the whole map, then writes it in one step, and getTexture reads
// from it by name.
#define GL_GLEXT_PROTOTYPES 1
#include "framework/opengl/texturing.h"

#include <GL/glext.h>

#include <cmath>
#include <optional>
#include <vector>

#include "framework/opengl/base.h"
#include "framework/opengl/resize.h"

namespace framework::opengl::texturing {

namespace {

// Where each operation's failure to obtain a texture name is reported from.
constexpr const char* kName2D = "Pattern match failure in do expression at Framework\\OpenGL\\Texturing:181:2-6";
constexpr const char* kName1D = "Pattern match failure in do expression at Framework\\OpenGL\\Texturing:188:2-6";
constexpr const char* kNameCube = "Pattern match failure in do expression at Framework\\OpenGL\\Texturing:146:2-6";

// Runs the upload with rows read one right after the other.
template <typename Upload>
void withPackedRows(Upload upload) {
    // 4 is OpenGL's initial unpack alignment and stays if the query writes nothing. At 1, rows are
    // read without padding: a 5-pixel RGB row is 15 bytes, which alignment 4 would read as 16. The
    // old value is put back after the upload.
    GLint previous = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previous);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    upload();
    glPixelStorei(GL_UNPACK_ALIGNMENT, previous);
}

}  // namespace

util::Cell<TextureMap>& textureRegistry() {
    static util::Cell<TextureMap> cell;
    return cell;
}

TextureMap readTextureRegistry() {
    return textureRegistry().read();
}

Tex getTexture(const std::string& name) {
    // The lookup runs inside withCell and copies out only the one Tex.
    const std::optional<Tex> tex = textureRegistry().withCell([&](const TextureMap& map) -> std::optional<Tex> {
        const auto found = map.find(name);
        if (found == map.end()) return std::nullopt;
        return found->second;
    });
    if (!tex) throw util::UserError("texture '" + name + "' not found!");
    return *tex;
}

// Luminance formats serve one and two components, RGB and RGBA serve three and four, all with 8
// bits per component.
std::pair<GLenum, GLint> componentFormats(std::int32_t components) {
    switch (components) {
        case 1: return {GL_LUMINANCE, GL_LUMINANCE8};
        case 2: return {GL_LUMINANCE_ALPHA, GL_LUMINANCE8_ALPHA8};
        case 3: return {GL_RGB, GL_RGB8};
        case 4: return {GL_RGBA, GL_RGBA8};
        default: throw util::PatternFail("Framework\\OpenGL\\Texturing:(211,2)-(215,20)", "case");
    }
}

void texImage2DPacked(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format,
                      GLenum type, const void* pixels) {
    withPackedRows([&] { glTexImage2D(target, 0, internalFormat, width, height, 0, format, type, pixels); });
}

void texImage1DPacked(GLenum target, GLint internalFormat, GLsizei width, GLenum format, GLenum type,
                      const void* pixels) {
    withPackedRows([&] { glTexImage1D(target, 0, internalFormat, width, 0, format, type, pixels); });
}

// Example: n = 5 gives log2 of about 2.32, rounded up to 3, and 2 doubled three times is 8. n = 1
// gives exponent 0 and power 1.
std::int32_t nextPowerOfTwo(std::int32_t n) {
    const double quotient = std::log(static_cast<double>(n)) / std::log(2.0);
    const auto exponent = static_cast<std::int32_t>(std::ceil(quotient));
    std::int32_t power = 1;
    for (std::int32_t k = 0; k < exponent; ++k) power *= 2;
    return power;
}

GLuint newTexture2D() {
    return detail::createTextureName(GL_TEXTURE_2D, true, kName2D);
}

GLuint createTexture2D(std::int32_t width, std::int32_t height, std::int32_t components) {
    const GLuint name = detail::createTextureName(GL_TEXTURE_2D, true, kName2D);
    const auto [format, internal] = componentFormats(components);
    // A null pointer allocates width by height storage with undefined contents.
    texImage2DPacked(GL_TEXTURE_2D, internal, width, height, format, GL_UNSIGNED_BYTE, nullptr);
    return name;
}

GLuint createTexture2DFromSize(std::pair<std::int32_t, std::int32_t> size, std::int32_t components) {
    return createTexture2D(size.first, size.second, components);
}

GLuint createTexture1D(std::int32_t width, std::int32_t components) {
    const GLuint name = detail::createTextureName(GL_TEXTURE_1D, true, kName1D);
    const auto [format, internal] = componentFormats(components);
    texImage1DPacked(GL_TEXTURE_1D, internal, width, format, GL_UNSIGNED_BYTE, nullptr);
    return name;
}

namespace detail {

GLuint createTextureName(GLenum target, bool smooth, const char* failure) {
    // OpenGL never hands out 0, so 0 means no name was obtained (no current context).
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == 0) throw util::UserError(failure);
    // Binding here makes the glTexParameteri calls and the later upload act on this texture.
    glBindTexture(target, name);
    const GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
    return name;
}

GLuint imageTextureName(bool smooth) {
    return createTextureName(GL_TEXTURE_2D, smooth, kName2D);
}

bool npotSupported() {
    return base::npotSupportedVar().read();
}

void uploadImagePixels(bool npot, std::int32_t width, std::int32_t height, std::int32_t components,
                       const std::uint8_t* pixels) {
    if (npot) {
        const auto [format, internal] = componentFormats(components);
        texImage2DPacked(GL_TEXTURE_2D, internal, width, height, format, GL_UNSIGNED_BYTE, pixels);
        return;
    }
    // Example: a 300 by 200 image with 3 components is resampled into a 512 by 256 buffer of
    // 393216 bytes before the upload. A non-positive component count sizes the buffer at zero.
    const std::int32_t w = nextPowerOfTwo(width), h = nextPowerOfTwo(height);
    std::vector<std::uint8_t> enlarged(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) *
                                       static_cast<std::size_t>(components > 0 ? components : 0));
    native::resize_bilinear(pixels, width, height, enlarged.data(), w, h, components);
    const auto [format, internal] = componentFormats(components);
    texImage2DPacked(GL_TEXTURE_2D, internal, w, h, format, GL_UNSIGNED_BYTE, enlarged.data());
}

}  // namespace detail

namespace {
// The Tex keeps the image's own width and height even when the upload was enlarged.
Tex textureOf(const files::packed::DecodedImage& image, bool smooth) {
    const GLuint name = textureFromImage(image, smooth);
    return Tex{name, {image.width(), image.height()}};
}
}  // namespace

std::vector<std::pair<std::string, Tex>> loadTextures(const std::vector<std::string>& names) {
    // Reading and decoding need no OpenGL context and are most of the work:
    // they run on other threads while this one uploads in list order, so an
    // image that fails still ends the start-up at its own turn.
    files::packed::PackedImagesAhead images(names);
    return loadTextures(names, images);
}

std::vector<std::pair<std::string, Tex>> loadTextures(const std::vector<std::string>& names,
                                                      files::packed::PackedImagesAhead& images) {
    std::vector<std::pair<std::string, Tex>> loaded;
    // Uploads happen here on this thread in list order, with i picking the matching decoded image
    // from images.
    for (std::size_t i = 0; i < names.size(); ++i) loaded.emplace_back(names[i], textureOf(images.take(i), true));
    return loaded;
}

Tex loadTexture(const std::string& name) {
    return textureOf(files::packed::loadPackedImage(name), true);
}

// smooth false gives nearest filters; components is passed on to the image loader.
Tex loadTextureWith(const std::string& name, std::int32_t components, bool smooth) {
    return textureOf(files::packed::loadPackedImageWith(name, components), smooth);
}

void loadTexturesIntoRegistry(const std::vector<std::string>& names) {
    TextureMap map;
    for (auto& [name, tex] : loadTextures(names)) map[name] = tex;
    // Replaces rather than waits: a second fill would otherwise hang for good.
    textureRegistry().write(std::move(map));
}

GLuint cubeMapFromImages(const std::string& base, const std::string& extension) {
    static const GLenum faces[6] = {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                                    GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                                    GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z};
    const GLuint name = detail::createTextureName(GL_TEXTURE_CUBE_MAP, true, kNameCube);
    // Each face is read and decoded on this thread just before its upload, and all six go to the
    // one cube map bound by createTextureName.
    for (int k = 0; k < 6; ++k) {
        const files::packed::DecodedImage image =
            files::packed::loadPackedImage(base + std::to_string(k) + "." + extension);
        const auto [format, internal] = componentFormats(image.components());
        texImage2DPacked(faces[k], internal, image.width(), image.height(), format, GL_UNSIGNED_BYTE,
                         image.pixels());
    }
    return name;
}

}  // namespace framework::opengl::texturing
