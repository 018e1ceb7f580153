#include <gtest/gtest.h>
// After gtest: Xlib's macros clash with its names.
#include <GL/glx.h>
#include <dlfcn.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "framework/win32.h"
#include "gl_context.h"

namespace win = framework::win32;

// Mesa's software driver under Xvfb offers no swap-interval extension (its
// client library knows them, the screen does not), so there the line is
// expected; a driver that offers one gets interval 1 and no line.
TEST(VSync, TheDriversOfferDecides) {
    testsupport::ensureGLContext();
    Display* dpy = glXGetCurrentDisplay();
    ASSERT_NE(dpy, nullptr);
    const auto offered = win::availableSwapControls(glXQueryExtensionsString(dpy, DefaultScreen(dpy)));
    testing::internal::CaptureStdout();
    win::enableVSync();
    win::enableVSync();
    const std::string out = testing::internal::GetCapturedStdout();
    if (offered.empty()) {
        EXPECT_EQ(out, "wglSwapInterval not supported :(\nwglSwapInterval not supported :(\n");
    } else {
        EXPECT_EQ(out, "");
    }
    if (!offered.empty() && offered.front() == win::SwapControl::Ext) {
        unsigned int interval = 0;
        glXQueryDrawable(dpy, glXGetCurrentDrawable(), GLX_SWAP_INTERVAL_EXT, &interval);
        EXPECT_EQ(interval, 1u);
    }
}

// A stand-in driver for the swap-interval paths Xvfb never offers. This
// executable's own glXQueryExtensionsString and glXGetProcAddressARB come
// before libGL's; while a fake is set they answer from it and log the
// swap-interval calls, otherwise they hand every call on to libGL.
namespace {

struct FakeDriver {
    std::string extensions;
    std::vector<std::string> entryPoints;  // the names glXGetProcAddressARB knows
};
std::optional<FakeDriver> fake;
std::vector<std::string> calls;

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

std::string drawableNote(Display* dpy, GLXDrawable drawable) {
    return dpy == glXGetCurrentDisplay() && drawable == glXGetCurrentDrawable() ? "current" : "other";
}

void fakeSwapIntervalEXT(Display* dpy, GLXDrawable drawable, int interval) {
    calls.push_back("EXT " + std::to_string(interval) + " on " + drawableNote(dpy, drawable));
}
int fakeSwapIntervalMESA(unsigned int interval) {
    calls.push_back("MESA " + std::to_string(interval));
    return 0;
}
int fakeSwapIntervalSGI(int interval) {
    calls.push_back("SGI " + std::to_string(interval));
    return 0;
}

}  // namespace

extern "C" const char* glXQueryExtensionsString(Display* dpy, int screen) {
    if (fake) return fake->extensions.c_str();
    return next<const char* (*)(Display*, int)>("glXQueryExtensionsString")(dpy, screen);
}

extern "C" __GLXextFuncPtr glXGetProcAddressARB(const GLubyte* name) {
    if (!fake) return next<__GLXextFuncPtr (*)(const GLubyte*)>("glXGetProcAddressARB")(name);
    const std::string n = reinterpret_cast<const char*>(name);
    if (std::find(fake->entryPoints.begin(), fake->entryPoints.end(), n) == fake->entryPoints.end()) return nullptr;
    if (n == "glXSwapIntervalEXT") return reinterpret_cast<__GLXextFuncPtr>(fakeSwapIntervalEXT);
    if (n == "glXSwapIntervalMESA") return reinterpret_cast<__GLXextFuncPtr>(fakeSwapIntervalMESA);
    if (n == "glXSwapIntervalSGI") return reinterpret_cast<__GLXextFuncPtr>(fakeSwapIntervalSGI);
    return nullptr;
}

TEST(VSync, EachSwapControlPathSetsIntervalOne) {
    testsupport::ensureGLContext();
    const std::vector<std::string> all = {"glXSwapIntervalEXT", "glXSwapIntervalMESA", "glXSwapIntervalSGI"};
    const std::string none = "wglSwapInterval not supported :(\n";
    struct Case {
        const char* extensions;
        std::vector<std::string> entryPoints;
        std::vector<std::string> calls;
        std::string out;
    } cases[] = {
        {"GLX_ARB_multisample GLX_EXT_swap_control", all, {"EXT 1 on current"}, ""},
        {"GLX_MESA_swap_control", all, {"MESA 1"}, ""},
        {"GLX_SGI_swap_control GLX_SGI_video_sync", all, {"SGI 1"}, ""},
        // Named in the string but without an entry point: the next path is used.
        {"GLX_EXT_swap_control GLX_MESA_swap_control GLX_SGI_swap_control", {"glXSwapIntervalSGI"}, {"SGI 1"}, ""},
        {"GLX_EXT_swap_control_tear GLX_SGI_video_sync", all, {}, none},
        {"GLX_MESA_swap_control", {}, {}, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extensions);
        calls.clear();
        fake = FakeDriver{c.extensions, c.entryPoints};
        testing::internal::CaptureStdout();
        win::enableVSync();
        const std::string out = testing::internal::GetCapturedStdout();
        fake.reset();
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(out, c.out);
    }
}

TEST(Retitle, TheWindowFoundByItsTitleGetsTheFixedNewOne) {
    testsupport::ensureGLContext();
    const std::string newTitle = "this is the new title. oh, go and fuck yourself.";
    ASSERT_TRUE(win::findWindowByTitle("gltest").has_value());
    testing::internal::CaptureStdout();
    win::retitleMainWindow("gltest");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(win::findWindowByTitle("gltest").has_value());
    EXPECT_TRUE(win::findWindowByTitle(newTitle).has_value());

    testing::internal::CaptureStdout();
    win::retitleMainWindow("no window has this title");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "finding our top-level window failed :(\n");
}
