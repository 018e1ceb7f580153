#include <gtest/gtest.h>
// After gtest: Xlib's macros clash with its names.
#include <GL/glx.h>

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
