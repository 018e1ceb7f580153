#define GL_GLEXT_PROTOTYPES 1
#include "show_frames.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "../gl/gl_context.h"
#include "files/demo_path.h"
#include "files/packed.h"
#include "framework/noise.h"
#include "framework/opengl/base.h"
#include "recording/test_clock.h"
#include "show/frame.h"
#include "show/startup.h"

namespace showgl {

namespace {

float musicMs = 0.0f;
float heldClock() { return musicMs; }

}  // namespace

void holdShowTime(float t) { musicMs = t + show::musicOffsetMs; }

namespace {

// Sets ready as its last step; a failed assertion returns before it.
void prepareSteps(bool& ready) {
    testsupport::ensureGLContext();
    std::string dir = TARVELON_DEMO_DIR;
    if (dir.back() != '/') dir += '/';
    files::demo_path::demoPathVar().write(dir);
    ASSERT_EQ(files::packed::loadArchive(dir + files::packed::archiveFileName), std::nullopt) << dir;
    framework::opengl::base::checkExtensions(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
    framework::noise::initNoise();
    // The screen-copy texture is made at the window's size; every frame sizes its copy anew.
    framework::opengl::base::windowSizeVar().write({1920, 1080});
    show::prepareGraphics();
    recording::testing::setMusicClock(heldClock);
    ready = true;
}

}  // namespace

// Without the show prepared, a test going on would wait for an archive index
// that never comes; so the calling test ends here, and every later one at
// its first call, instead of each caller having to check.
void prepareShow() {
    static bool tried = false, ready = false;
    if (!tried) {
        tried = true;
        prepareSteps(ready);
    }
    if (!ready) throw std::runtime_error("the show could not be prepared");
}

void beginFrame(int width, int height) {
    static int bufferWidth = 0, bufferHeight = 0;
    static GLuint framebuffer = 0, colour = 0, depth = 0;
    if (width != bufferWidth || height != bufferHeight) {
        if (!framebuffer) {
            glGenFramebuffers(1, &framebuffer);
            glGenRenderbuffers(1, &colour);
            glGenRenderbuffers(1, &depth);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        bufferWidth = width;
        bufferHeight = height;
    }
    framework::opengl::base::windowSizeVar().write({width, height});
    framework::opengl::base::resetFrameState();
    glViewport(0, 0, width, height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

std::vector<std::uint8_t> readPixels(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

std::vector<std::uint8_t> showFrame(int width, int height, float t) {
    recording::testing::restartPlayback();
    holdShowTime(t);
    beginFrame(width, height);
    show::display();
    return readPixels(width, height);
}

}  // namespace showgl
