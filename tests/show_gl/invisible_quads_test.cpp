// Quads left out because they would draw nothing leave the frames exactly as
// drawing them does.
#include <gtest/gtest.h>

#include "framework/drawing.h"
#include "show_frames.h"

namespace {

TEST(InvisibleQuads, FramesAreIdenticalWithAndWithoutThem) {
    showgl::prepareShow();
    constexpr int width = 480, height = 270;
    // Every 3.1 s through the show: layers at alpha 0 (tajak until 94.3 s, the
    // pitch-bend layers at rest, the final fade at rest) beside drawn ones,
    // flashes, blurred frames, the end screen.
    int frames = 0;
    for (float t = 400.0f; t < 153000.0f; t += 3100.0f, ++frames) {
        framework::drawing::setSkipInvisible(true);
        const auto skipped = showgl::showFrame(width, height, t);
        framework::drawing::setSkipInvisible(false);
        const auto drawn = showgl::showFrame(width, height, t);
        ASSERT_TRUE(skipped == drawn) << "show time " << t;
    }
    framework::drawing::setSkipInvisible(true);
    EXPECT_EQ(frames, 50);
}

}  // namespace
