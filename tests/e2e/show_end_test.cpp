// The show ends by itself once show time passes 153000 ms: the whole show
// against the audio library's double running its clock fast, and the exact
// end time against a clock that stands still.
#include "show_demo.h"

namespace {

using showtest::Audio;
using showtest::Show;

const std::string size = "(320,240)";

std::string normalStartup() { return showtest::startupLines(size, "double audio device", showtest::vsyncLineOnThisDisplay()); }

}  // namespace

TEST(ShowEnd, RunsTheWholeShowToItsEndWithStatusZero) {
    constexpr double speed = 25;  // the music clock runs 25 times real time
    Show show(Audio::Double);
    SHOW_REQUIRE(show);
    show.start({size}, {{"TV_BASS_SPEED", "25"}, {"TV_BASS_UPDATE_MS", "0"}});
    ASSERT_TRUE(show.waitUntilPlaying()) << show.finish(10).out;
    const auto playing = showtest::Clock::now();

    // Half way through, the layers are on screen. The double's clock runs on
    // wall time from play, so half way is a moment of wall time; a picture
    // taken then proves nothing until frames have been drawn since, which the
    // double's count of position reads shows (a few hundred: several frames).
    showtest::sleepSeconds(75000 / 1000.0 / speed);
    const showtest::Picture middle = show.drawnPicture(300);
    testsupport::RunResult r = show.finish(120);
    const double seconds = std::chrono::duration<double>(showtest::Clock::now() - playing).count();

    EXPECT_EQ(r.out, normalStartup());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.timedOut);
    // Not before the music reached 153000 + 1412 ms.
    EXPECT_GE(seconds, (153000 + 1412) / 1000.0 / speed - 0.1);
    ASSERT_FALSE(middle.empty());
    EXPECT_GT(middle.maxChannel(), 64);
}

// Show time exactly 153000 ms does not end the show; the next frame position,
// a sixtieth of a millisecond later, does.
TEST(ShowEnd, EndsOnlyOnceShowTimeIsAbove153000) {
    // 6809569 frames: the music clock rounds to 154412.0 exactly; 6809570: 154412.015625.
    {
        Show show(Audio::Double);
        SHOW_REQUIRE(show);
        show.start({size}, {{"TV_BASS_POSITION_BYTES", showtest::framesAsBytes(6809569)}, {"TV_BASS_UPDATE_MS", "0"}});
        // A frame reads the position a few dozen times and the show ends at the
        // start of the frame after the one that passed the end: 2000 reads are
        // dozens of frames at show time 153000 that did not end it.
        ASSERT_TRUE(show.waitForPositionReads(2000)) << "the show ended at show time 153000\n" << show.finish(10).out;
        ASSERT_TRUE(show.pressEscape());
        testsupport::RunResult r = show.finish(60);
        EXPECT_EQ(r.out.rfind(normalStartup() + "ESC pressed\n", 0), 0u) << r.out;
        EXPECT_EQ(r.status, 0);
    }
    {
        Show show(Audio::Double);
        SHOW_REQUIRE(show);
        testsupport::RunResult r = show.run(
            {size}, {{"TV_BASS_POSITION_BYTES", showtest::framesAsBytes(6809570)}, {"TV_BASS_UPDATE_MS", "0"}}, 60);
        EXPECT_EQ(r.out, normalStartup());
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_FALSE(r.timedOut);
    }
}
