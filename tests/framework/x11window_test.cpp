/*
 * Checks which vertical-sync swap controls are found in a GLX extension string, and what
 * enableVSync prints when there is no current context.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/x11window.h"

namespace win = framework::x11window;
using win::SwapControl;

TEST(VSync, SwapControlsAreTriedInTheirFixedOrder) {
    using V = std::vector<SwapControl>;
    // The result order is Ext, Mesa, Sgi whatever order the string lists them in, and only whole
    // names match.
    EXPECT_EQ(win::availableSwapControls("GLX_SGI_swap_control GLX_MESA_swap_control GLX_EXT_swap_control"),
              (V{SwapControl::Ext, SwapControl::Mesa, SwapControl::Sgi}));
    EXPECT_EQ(win::availableSwapControls("GLX_ARB_multisample\nGLX_SGI_swap_control "), (V{SwapControl::Sgi}));
    EXPECT_EQ(win::availableSwapControls("GLX_EXT_swap_control_tear GLX_SGI_video_sync"), V{});
    EXPECT_EQ(win::availableSwapControls(""), V{});
}

TEST(VSync, WithoutACurrentContextOnlyTheWarningIsPrinted) {
    testing::internal::CaptureStdout();
    win::enableVSync();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "wglSwapInterval not supported :(\n");
}
