#define GL_GLEXT_PROTOTYPES 1
// The blur at the strongest settings the recorded track reaches draws a
// smooth streak: a sharp edge across it turns into one even ramp, without the
// steps that separate, too widely spaced taps leave (bright dots as rows of
// beads), and the ramp reaches exactly as far as the multiplier says.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include <GL/gl.h>
#include <GL/glext.h>

#include "recording/recording.h"
#include "recording/test_clock.h"
#include "show/blur.h"
#include "show_frames.h"

namespace {

constexpr int width = 1920, height = 1080;

struct Setting {
    float t;
    std::vector<float> values;  // blur controllers 0, 21, 29
    double dx, dy;              // the multiplier in pixels
    double reach() const { return std::hypot(dx, dy); }
};

Setting settingAt(float t) {
    showgl::holdShowTime(t);
    std::vector<float> v = recording::trackValues("blur", {0, 21, 29});
    const float m = v[0] > 0.0f ? v[0] * v[0] * v[0] : 0.0f;
    return {t, v, 0.2 * m * v[1] * width, -(0.2 * m * v[2]) * height};
}

// The frames of the show (60 a second) with the longest streak across and
// the longest up and down.
std::vector<Setting> strongestSettings() {
    recording::testing::restartPlayback();
    Setting across{}, upDown{};
    for (int frame = 0; frame * (1000.0 / 60.0) < 153000.0; ++frame) {
        const Setting s = settingAt(static_cast<float>(frame * (1000.0 / 60.0)));
        if (std::fabs(s.dx) > std::fabs(across.dx)) across = s;
        if (std::fabs(s.dy) > std::fabs(upDown.dy)) upDown = s;
    }
    return {across, upDown};
}

TEST(BlurStreak, StrongestSettingsRampEvenlyAcrossAnEdgeAndNoFurther) {
    showgl::prepareShow();
    const std::vector<Setting> settings = strongestSettings();
    ASSERT_GT(settings[0].reach(), 0.1 * width);  // the track does reach strong settings
    for (const Setting& s : settings) {
        SCOPED_TRACE("show time " + std::to_string(s.t));
        const double ux = s.dx / s.reach(), uy = s.dy / s.reach();
        const double cx = width / 2.0, cy = height / 2.0;
        // White where the streak's direction points from the centre, black behind.
        std::vector<std::uint8_t> edge(static_cast<std::size_t>(width) * height * 4, 0);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const bool ahead = (x + 0.5 - cx) * ux + (y + 0.5 - cy) * uy > 0.0;
                std::uint8_t* p = &edge[(static_cast<std::size_t>(y) * width + x) * 4];
                p[0] = p[1] = p[2] = p[3] = ahead ? 255 : 0;
            }
        }
        showgl::beginFrame(width, height);
        glWindowPos2i(0, 0);
        glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, edge.data());
        show::blurPass(s.values);
        const std::vector<std::uint8_t> picture = showgl::readPixels(width, height);

        // The green channel along the streak through the centre, a pixel a
        // step, each averaged over a stretch across the streak where the edge
        // is the same: the blur may leave a fine grain from pixel to pixel,
        // which is not a step of the ramp.
        const int reach = static_cast<int>(s.reach());
        auto along = [&](int k) {
            constexpr int across = 24;
            double sum = 0.0;
            for (int j = -across; j <= across; ++j) {
                const int x = static_cast<int>(std::floor(cx + k * ux - j * uy));
                const int y = static_cast<int>(std::floor(cy + k * uy + j * ux));
                sum += picture[(static_cast<std::size_t>(y) * width + x) * 4 + 1];
            }
            return sum / (2 * across + 1);
        };
        // Untouched beyond the multiplier's reach, blurred well inside it.
        EXPECT_LE(along(-reach - 3), 1);
        EXPECT_GE(along(reach + 3), 254);
        EXPECT_GT(along(-reach / 3), 3);
        EXPECT_LT(along(reach / 3), 252);
        // Never falling back, and rising all through the ramp's middle: every
        // eight pixels between 15 % and 85 % of full.
        for (int k = -reach; k < reach; ++k) EXPECT_GE(along(k + 1), along(k) - 1) << "at " << k;
        for (int k = -reach; k + 8 <= reach; ++k) {
            if (along(k) < 38 || along(k + 8) > 217) continue;
            EXPECT_GT(along(k + 8), along(k)) << "flat from " << k;
        }
    }
}

}  // namespace
