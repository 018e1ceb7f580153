/*
 * Brings up the show's resources in a fixed order. First come the sound library and device and the
 * looping music. Then come the textures, the private render targets, vertical sync and the shader
 * programs. The music starts only after all of these, so the clock runs once the graphics are
 * ready. Image decoding may start earlier and is consumed once by prepareGraphics. The three
 * GLuint cells hand results to the frames, and both shader name lists are derived from the one
 * program table.
 */
#include "show/startup.h"

#include <cstdio>
#include <iostream>
#include <optional>

#include "files/demo_path.h"
#include "files/packed_image.h"
#include "framework/noise.h"
#include "framework/opengl/base.h"
#include "framework/opengl/shader_files.h"
#include "framework/opengl/texturing.h"
#include "framework/x11window.h"
#include "show/frame.h"
#include "sound/native_sound.h"
#include "sound/sound.h"
#include "util/failure.h"

namespace show {

namespace tex = framework::opengl::texturing;
namespace shaders = framework::opengl::shaders;

const std::vector<std::string>& textureFiles() {
    static const std::vector<std::string> names = {
        "moire01.jpg", "moire02.jpg", "hatter16.png",   "hatter30.png",   "psy06.png",      "psy15.png",
        "nebula.jpg",  "psy02.png",   "newtitle01.png", "newtitle02.png", "newtitle03.png", "fak.jpg"};
    return names;
}

// Each entry maps a program name to its vertex and fragment shader lists; both programs here use a
// single shader of their own name.
const shaders::ProgramTable& shaderPrograms() {
    static const shaders::ProgramTable table = {
        {"blur", {{"blur"}, {"blur"}}},
        {"offset", {{"offset"}, {"offset"}}},
    };
    return table;
}

namespace {

template <typename Pick>
std::vector<std::string> shaderNames(Pick pick) {
    std::vector<std::string> names;
    for (const auto& [program, lists] : shaderPrograms()) {  // ascending program name
        for (const auto& name : pick(lists)) {
            bool seen = false;
            // The linear scan keeps the first occurrence of each name, so a shader shared by two
            // programs is listed once.
            for (const auto& n : names) seen = seen || n == name;
            if (!seen) names.push_back(name);
        }
    }
    return names;
}

}  // namespace

std::vector<std::string> vertexShaderNames() {
    return shaderNames([](const auto& lists) -> const std::vector<std::string>& { return lists.first; });
}

std::vector<std::string> fragmentShaderNames() {
    return shaderNames([](const auto& lists) -> const std::vector<std::string>& { return lists.second; });
}

util::Cell<GLuint>& screenTexture() {
    static util::Cell<GLuint> cell;
    return cell;
}

util::Cell<GLuint>& spareTarget() {
    static util::Cell<GLuint> cell;
    return cell;
}

util::Cell<GLuint>& noiseTexture() {
    static util::Cell<GLuint> cell;
    return cell;
}

namespace {
std::optional<files::packed::PackedImagesAhead>& imagesAhead() {
    static std::optional<files::packed::PackedImagesAhead> images;
    return images;
}
}  // namespace

// Started before the window, the sound and the driver come up, decoding
// overlaps them; all twelve may finish before the first is taken.
void startImageDecoding() { imagesAhead().emplace(textureFiles(), textureFiles().size()); }

void startup() {
    framework::noise::initNoise();
    demoInit();
}

void demoInit() {
    namespace native = sound::native;
    native::snd_startup();
    // Device 1 is the first device that snd_startup counts, so at least one must exist.
    if (sound::soundDeviceCount() < 1) throw util::MessageError("no audio device found");
    const int device = 1;
    const std::string description = native::snd_device_name(device);
    std::cout << "playing @ " << description << '\n';

    // The show goes on without sound or music (its clock then stands still);
    // the user still learns why.
    if (!native::snd_init_device(device)) {
        std::cerr << util::programName() << ": cannot initialise audio device " << device << " (" << description
                  << "): " << native::snd_error_text() << '\n';
    }
    const std::string music = files::demo_path::getDemoPath() + "zaj2.ogg";
    // A music file that cannot be opened is reported but does not stop the start-up.
    if (!sound::soundOpenFile(music.c_str())) {
        std::cerr << util::programName() << ": cannot open the music " << music << ": " << native::snd_error_text()
                  << '\n';
    } else if (const double needed = musicOffsetMs + demoEndMs, length = sound::soundLengthMs(); length < needed) {
        // The music loops back before show time reaches the end: the show
        // would run on and never end by itself.
        const auto seconds = [](double ms) {
            char text[32];
            // Formats seconds with three decimals, so 83456 ms prints as 83.456.
            std::snprintf(text, sizeof text, "%.3f", ms / 1000);
            return std::string(text);
        };
        std::cerr << util::programName() << ": the music " << music << " lasts " << seconds(length)
                  << " s, shorter than the " << seconds(needed) << " s the show needs\n";
    }

    // Graphics come before soundPlay, so the music, and the show time read from it, start only
    // once every texture and program is ready.
    prepareGraphics();
    sound::soundPlay();
}

void prepareGraphics() {
    auto& images = imagesAhead();
    // Decodes the images here when startImageDecoding was never called.
    if (!images) images.emplace(textureFiles());
    std::map<std::string, tex::Tex> registry;
    for (auto& [name, t] : tex::loadTextures(textureFiles(), *images)) registry.emplace(name, t);
    // The decoder's state is dropped once its images have been uploaded.
    images.reset();
    tex::textureRegistry().put(std::move(registry));

    auto [w, h] = framework::opengl::base::getWindowSize();
    // A window-sized texture with 4 components, stored as the screen copy.
    GLuint screen = tex::createTexture2D(w, h, 4);
    std::cout << "resolution = (" << w << ',' << h << ")\n";
    screenTexture().put(screen);

    // A 1D texture with one texel per row of the window.
    spareTarget().put(tex::createTexture1D(h, 4));

    GLuint noise = tex::newTexture2D();
    // A 256 by 256 single-byte luminance texture from the noise byte table; startup calls
    // initNoise before demoInit reaches this upload.
    tex::texImage2DPacked(GL_TEXTURE_2D, GL_LUMINANCE8, 256, 256, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                          framework::noise::noiseByteTable());
    noiseTexture().put(noise);

    framework::x11window::enableVSync();
    // Compiles every shader that the table names before linking the programs from that table.
    framework::opengl::shader_files::loadShaders(vertexShaderNames(), fragmentShaderNames());
    shaders::linkPrograms(shaderPrograms());
    std::cout << "shaders linked ok\n";
    std::cout.flush();
}

}  // namespace show
