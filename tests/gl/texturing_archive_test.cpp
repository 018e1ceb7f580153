// Tests loading textures and shader sources from a packed archive. SetUp writes PNG images, a bad
// image and shader entries into an archive file in a temporary folder and loads it, so later loads
// by entry name read from it. Textures are checked by binding them and reading back level-0 size,
// internal format and filters. The non-power-of-two flag and the largest image side are shared
// settings that tests change; SetUp resets the flag, and the test that lowers the side restores
// it.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "archive_builder.h"
#include "child.h"
#include "files/packed.h"
#include "files/packed_image.h"
#include "framework/opengl/base.h"
#include "framework/opengl/shader_files.h"
#include "framework/opengl/shaders.h"
#include "framework/opengl/texturing.h"
#include "gl_context.h"
#include "texture_aids.h"
#include "util/failure.h"

namespace fp = files::packed;
namespace tx = framework::opengl::texturing;

using testsupport::level0;
using testsupport::param;

namespace {

// stb's write callback: context is the std::string that gathers the encoded bytes.
void append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

std::string png(int w, int h, int comp) {
    // Every byte is 0x55 and each row is w * comp bytes, so the stride passed below has no
    // padding.
    std::string out, px(static_cast<std::size_t>(w * h * comp), '\x55');
    stbi_write_png_to_func(append, &out, w, h, comp, px.data(), w * comp);
    return out;
}

}  // namespace

// Images and shader sources read from an archive in a temporary demo folder.
class FromArchive : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureGLContext();
        // Reset on each setup because some tests switch support off.
        framework::opengl::base::npotSupportedVar().write(true);
        std::vector<std::pair<std::string, std::string>> entries = {
            {"tex.png", png(300, 200, 3)},
            {"grey.png", png(7, 5, 1)},
            {"bad.png", "not an image"},
            {"Shaders/a.vsh", "void main() { gl_Position = ftransform(); }"},
            {"Shaders/b.vsh", "void main() { gl_Position = vec4(0.0); }"},
            {"Shaders/a.fsh", "void main() { gl_FragColor = vec4(1.0); }"},
            {"Shaders/high.fsh", "x\xc8"},
        };
        // cube0.png to cube5.png have sides 8 to 13, so each face's width shows which image it
        // got.
        for (int k = 0; k < 6; ++k) entries.emplace_back("cube" + std::to_string(k) + ".png", png(8 + k, 8 + k, 4));
        std::string archive;
        for (const auto& [name, data] : entries) archive += testsupport::archiveEntry(name, data);
        dir_.write("stuff.dat", archive);
        // loadArchive gives no value when it succeeds.
        ASSERT_EQ(fp::loadArchive(dir_.file("stuff.dat")), std::nullopt);
    }
    testsupport::TempDir dir_;
};

TEST_F(FromArchive, LoadTexturesKeepsOrderAndDecodedSizes) {
    const auto loaded = tx::loadTextures({"tex.png", "grey.png"});
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].first, "tex.png");
    EXPECT_EQ(loaded[1].first, "grey.png");
    EXPECT_EQ(loaded[0].second.texSize, (std::pair<std::int32_t, std::int32_t>{300, 200}));
    EXPECT_EQ(loaded[1].second.texSize, (std::pair<std::int32_t, std::int32_t>{7, 5}));
    glBindTexture(GL_TEXTURE_2D, loaded[0].second.texObject);
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 300);
    // Three components upload as GL_RGB8; the one-component image below uploads as GL_LUMINANCE8.
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB8);
    EXPECT_EQ(param(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, loaded[1].second.texObject);
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_INTERNAL_FORMAT), GL_LUMINANCE8);
    // An empty list loads nothing.
    EXPECT_TRUE(tx::loadTextures({}).empty());

    // Without non-power-of-two support: enlarged upload, same texSize.
    framework::opengl::base::npotSupportedVar().write(false);
    const tx::Tex enlarged = tx::loadTexture("tex.png");
    EXPECT_EQ(enlarged.texSize, (std::pair<std::int32_t, std::int32_t>{300, 200}));
    // 300 and 200 are enlarged to the next powers of two, 512 and 256, while texSize keeps the
    // decoded size.
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 512);
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_HEIGHT), 256);
}

TEST_F(FromArchive, UndecodableImageFailsAfterItsNameWasMade) {
    const GLuint before = tx::newTexture2D();
    EXPECT_THROW(tx::loadTexture("bad.png"), util::PatternFail);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // A bound name greater than `before` shows that loadTexture made and bound its own name before
    // the decode threw.
    EXPECT_GT(bound, static_cast<GLint>(before)) << "the failure comes after the new name is bound";
}

TEST_F(FromArchive, AnImageBeyondTheDriversLargestTextureGetsAnEmptyTextureOfItsSize) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    const std::string huge = png(largest + 1, 8, 1);
    // Appends the oversized entry to the existing archive and loads it again, so the other entries
    // stay available.
    std::string archive = dir_.read("stuff.dat") + testsupport::archiveEntry("huge.png", huge);
    dir_.write("stuff.dat", archive);
    ASSERT_EQ(fp::loadArchive(dir_.file("stuff.dat")), std::nullopt);
    // Lowered so that huge.png, one pixel wider than the driver's limit, exceeds it.
    fp::setLargestImageSide(largest);

    for (const bool npot : {true, false}) {
        SCOPED_TRACE(npot);
        framework::opengl::base::npotSupportedVar().write(npot);
        const auto loaded = tx::loadTextures({"huge.png", "grey.png"});
        ASSERT_EQ(loaded.size(), 2u);
        const tx::Tex t = loaded[0].second;
        EXPECT_EQ(t.texSize, (std::pair<std::int32_t, std::int32_t>{largest + 1, 8}));
        glBindTexture(GL_TEXTURE_2D, t.texObject);
        EXPECT_EQ(glIsTexture(t.texObject), GL_TRUE);
        // Width 0 means the texture has a name and filters but no image stored.
        EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 0) << "no image, as after a refused upload";
        EXPECT_EQ(param(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
        EXPECT_EQ(param(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        // The images after it load as ever.
        glBindTexture(GL_TEXTURE_2D, loaded[1].second.texObject);
        // grey.png is 7 wide; without non-power-of-two support it is enlarged to 8.
        EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), npot ? 7 : 8);
    }
    // Restores the side limit so later tests load images of any size.
    fp::setLargestImageSide(std::numeric_limits<std::int32_t>::max());
}

TEST_F(FromArchive, LoadTextureWithConvertsAndPassesTheSmoothFlag) {
    // Asking for 4 components turns the RGB image into GL_RGBA8, and false selects nearest
    // filtering.
    const tx::Tex t = tx::loadTextureWith("tex.png", 4, false);
    EXPECT_EQ(t.texSize, (std::pair<std::int32_t, std::int32_t>{300, 200}));
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
    EXPECT_EQ(param(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(param(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
}

TEST_F(FromArchive, RegistryFilledFromTheArchive) {
    // The repeated grey.png gives a single entry, so the map holds 2.
    tx::loadTexturesIntoRegistry({"grey.png", "tex.png", "grey.png"});
    const tx::TextureMap map = tx::readTextureRegistry();
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(tx::getTexture("tex.png").texSize, (std::pair<std::int32_t, std::int32_t>{300, 200}));
}

TEST_F(FromArchive, CubeMapFacesInOrderAtTheirOwnSize) {
    // The prefix and extension name cube0.png to cube5.png, and the faces take them in order from
    // positive X.
    const GLuint cube = tx::cubeMapFromImages("cube", "png");
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(cube));
    for (int k = 0; k < 6; ++k) {
        // The six cube-face enums are consecutive, starting at positive X.
        const GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(k);
        EXPECT_EQ(level0(face, GL_TEXTURE_WIDTH), 8 + k) << "face " << k;
        EXPECT_EQ(level0(face, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8) << "face " << k;
    }
    EXPECT_EQ(param(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
}

TEST_F(FromArchive, ShaderSourcesAreTheEntriesBelowShadersByteForCharacter) {
    namespace sf = framework::opengl::shader_files;
    // A bare name resolves to its entry under "Shaders/" with the extension for its stage.
    EXPECT_EQ(sf::readShaderFile(sf::vertexShaderFileName("b")), "void main() { gl_Position = vec4(0.0); }");
    EXPECT_EQ(sf::readShaderFile(sf::fragmentShaderFileName("a")), "void main() { gl_FragColor = vec4(1.0); }");
    const std::string high = sf::readShaderFile(sf::fragmentShaderFileName("high"));
    ASSERT_EQ(high.size(), 2u);
    // Byte 200 comes back unchanged as one character.
    EXPECT_EQ(static_cast<unsigned char>(high[1]), 200u);
}

TEST_F(FromArchive, LoadShadersRegistersBothKindsByBareName) {
    namespace sh = framework::opengl::shaders;
    framework::opengl::shader_files::loadShaders({"b", "a"}, {"a"});
    const auto vertex = sh::vertexShaderRegistry().read();
    const auto fragment = sh::fragmentShaderRegistry().read();
    ASSERT_EQ(vertex.count("a"), 1u);
    ASSERT_EQ(vertex.count("b"), 1u);
    EXPECT_EQ(fragment.count("a"), 1u);
    // "a" gets the smaller object although it is listed after "b".
    EXPECT_LT(vertex.at("a"), vertex.at("b")) << "objects are made in name order";
    GLint type = 0;
    glGetShaderiv(fragment.at("a"), GL_SHADER_TYPE, &type);
    EXPECT_EQ(type, GL_FRAGMENT_SHADER);
    // With empty lists nothing is read or created, and the vertex registry is unchanged.
    framework::opengl::shader_files::loadShaders({}, {});  // reads and creates nothing
    EXPECT_EQ(sh::vertexShaderRegistry().read(), vertex);
}
