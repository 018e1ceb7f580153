// The window as the X server and the driver report it, not as the framework
// records it: its size against the screen's, the cursor shown over it, and
// the alpha and depth bits of its visual; and the display mode the framework
// asked GLUT for, since a server may hand out alpha and depth unasked (Xvfb
// does). runFramework takes the process over, so each case runs in a
// death-test child and reports on standard error.
#include <gtest/gtest.h>
// After gtest: Xlib's macros clash with its names.
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "framework/opengl/base.h"

namespace fw = framework::opengl::base;

namespace {

// Pixels of the cursor image the server shows now that are not fully transparent.
int visibleCursorPixels(Display* dpy) {
    XFixesCursorImage* image = XFixesGetCursorImage(dpy);
    if (!image) return -1;
    int visible = 0;
    for (int i = 0; i < image->width * image->height; ++i) visible += (image->pixels[i] >> 24) != 0;
    XFree(image);
    return visible;
}

// The display mode asked for, by name; bits with no name here as a number.
std::string requestedMode() {
    int mode = glutGet(GLUT_INIT_DISPLAY_MODE);
    std::string names = (mode & GLUT_INDEX) ? "index" : "rgba";
    mode &= ~GLUT_INDEX;
    const std::pair<int, const char*> flags[] = {
        {GLUT_ALPHA, "alpha"},     {GLUT_DEPTH, "depth"},     {GLUT_DOUBLE, "double"},
        {GLUT_STENCIL, "stencil"}, {GLUT_ACCUM, "accum"},     {GLUT_MULTISAMPLE, "multisample"},
        {GLUT_STEREO, "stereo"},   {GLUT_LUMINANCE, "luminance"}, {GLUT_SRGB, "srgb"}};
    for (const auto& [bit, name] : flags) {
        if (mode & bit) names += std::string(" ") + name;
        mode &= ~bit;
    }
    if (mode != 0) names += " " + std::to_string(mode);
    return names;
}

// One line on the first frame: by then the window is mapped, and GLUT's own
// requests (full screen, cursor, pointer warp) went to the server before ours
// on the same connection, so the answers already show them.
void reportWindow() {
    Display* dpy = glXGetCurrentDisplay();
    const Window window = glXGetCurrentDrawable();
    XWindowAttributes a;
    XGetWindowAttributes(dpy, window, &a);
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    const bool pointerInside = XQueryPointer(dpy, window, &root, &child, &rootX, &rootY, &x, &y, &mask) &&
                               x >= 0 && y >= 0 && x < a.width && y < a.height;
    GLint alpha = 0, depth = 0;
    glGetIntegerv(GL_ALPHA_BITS, &alpha);
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    fprintf(stderr, "window %dx%d on a %dx%d screen, full screen %d, pointer inside %d, cursor pixels %d, alpha bits %d, depth bits %d, mode %s\n",
            a.width, a.height, WidthOfScreen(a.screen), HeightOfScreen(a.screen), glutGet(GLUT_FULL_SCREEN),
            int(pointerInside), visibleCursorPixels(dpy), alpha, depth, requestedMode().c_str());
}

}  // namespace

TEST(WindowSetUp, TheServerAndTheDriverShowTheWindowAsAskedFor) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    const std::string screen = std::to_string(DisplayWidth(dpy, DefaultScreen(dpy))) + "x" +
                               std::to_string(DisplayHeight(dpy, DefaultScreen(dpy)));
    XCloseDisplay(dpy);
    const std::string drawable = "pointer inside 1, cursor pixels 0, alpha bits [1-9][0-9]*, depth bits [1-9][0-9]*, mode rgba alpha depth double\n$";
    struct Case {
        std::optional<std::pair<int, int>> size;
        std::string expected;
    } cases[] = {
        {std::nullopt, "^window " + screen + " on a " + screen + " screen, full screen 1, " + drawable},
        {std::pair<int, int>{320, 240}, "^window 320x240 on a " + screen + " screen, full screen 0, " + drawable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size ? "320x240" : "no size");
        EXPECT_EXIT(
            {
                fw::runFramework(c.size, "set-up", [] {}, [] {
                    reportWindow();
                    fw::requestExit();
                });
                std::_Exit(3);
            },
            testing::ExitedWithCode(0), c.expected);
    }
}
